// Shared by the forms tests: a shown form to put controls on, and an event log.
#pragma once

#include <platform/forms.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace formstest {

namespace forms = platform::forms;

// The events a test saw, in order, as "Name.Event".
struct EventLog {
  std::vector<std::string> events;
  forms::EventHandler on(const std::string& what) {
    return [this, what] { events.push_back(what); };
  }
  int count(const std::string& what) const {
    int n = 0;
    for (const auto& e : events) n += e == what;
    return n;
  }
  void clear() { events.clear(); }
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<forms::Form>("TestForm");
    form->setBorderless(true);
    form->setClientSize(6000, 6000);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()));
    form->widget()->activateWindow();
    QApplication::setActiveWindow(form->widget());
  }
  void TearDown() override { form.reset(); }

  std::unique_ptr<forms::Form> form;
  EventLog log;
};

}  // namespace formstest
