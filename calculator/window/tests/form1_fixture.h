// The real Form1 for tests: Framique registered by the real regsvr into a private configuration
// folder, the window built from its embedded design data as Ampelor builds it, shown on the
// offscreen platform and driven by real input through Qt's test functions.
#pragma once

#include "form1.h"

#include <platform/forms.h>

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QWidget;
class QWindow;

namespace ampelor::testing {

// One message box the window asked for.
struct AskedBox {
  QString text;
  int buttons;
  QString title;
};

// The three linked boxes: section, current, load.
struct Boxes {
  const char* combo;
  const char* current;
  const char* load;
};

// Sets the process up once: private XDG_CONFIG_HOME (the registry) and XDG_RUNTIME_DIR (the
// single-instance lock), the forms runtime, and Framique registered by the real regsvr.
// Returns the configuration folder.
QString PrepareProcess();

// Runs a program to its end; returns its exit status (-1 when it could not run or timed out).
int RunProgram(const QString& program, const QStringList& args, QString* output = nullptr,
               int timeoutMs = 30000);

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the window from its design data and shows it (which runs Load); waits until it is
  // the active window, as a user's window would be.
  void StartWindow();

  template <class T>
  T& C(const char* name) {
    T* c = form->Get<T>(QString::fromLatin1(name));
    if (!c) throw std::runtime_error(std::string("no control ") + name);
    return *c;
  }
  QWidget* W(const char* name);
  QWindow* Window();
  QString Text(const char* name);

  // What a user does, through real input events.
  void ClickInto(const char* box);                      // a left click into a box: it gets the focus
  void TypeInto(const char* box, const QString& text);  // click, select everything, type
  void PressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
  void ChooseFromList(const QString& item);             // open Combo1's list and click the item
  void ClickOption(const char* option);                 // a click on the button's circle
  // A mouse drag on the window's surface through points in twips of the client area.
  void Drag(const std::vector<QPointF>& twips, Qt::MouseButton button = Qt::LeftButton);
  void ExpectBoxes(const Boxes& want);
  // Window pixels of a point in twips of the client area, at the screen's twips per pixel.
  QPoint PixelOf(QPointF twips) const;

  std::unique_ptr<Form1> form;
  std::vector<AskedBox> asked;
  // How the second-copy prompt is answered.
  platform::forms::MsgBoxResult promptAnswer = platform::forms::vbYes;
};

}  // namespace ampelor::testing
