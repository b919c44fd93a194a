// A private registry for each test: XDG_CONFIG_HOME points into a fresh temporary folder.
#pragma once

#include <platform/com.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// The test framework builds a new object for each test, so no test sees another's registry file.
// The folder lasts as long as the object, past TearDown.
class PrivateRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    setenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()).constData(), 1);
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  QString Dir() const { return dir_.path(); }
  QByteArray FileBytes() const {
    QFile f(platform::com::Registry::FilePath());
    // A file that cannot be opened and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void WriteFileBytes(const QByteArray& data) const {
    QDir().mkpath(Dir() + "/ampelor");
    QFile f(platform::com::Registry::FilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
  }

 private:
  QTemporaryDir dir_;
};

// Only a platform Error becomes a code; other exceptions pass through. On success message keeps
// its earlier contents.
template <class F>
platform::HRESULT CodeOf(F f, std::string* message = nullptr) {
  try {
    f();
  } catch (const platform::Error& e) {
    if (message) *message = e.what();
    return e.code();
  }
  return platform::S_OK;
}
