/*
 * Points the install root, the configuration folder and the scripted desktop's temporary path into
 * one folder that is deleted after the test. A derived fixture that overrides SetUp must call this
 * one before using them.
 */
#pragma once
// A private install root and configuration folder for one test, and scripted desktop services.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/ScriptedDesktopServices.h"

class IsolatedEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    qputenv("BRIVEL_ROOT", (root_.path() + QStringLiteral("/root")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root_.path() + QStringLiteral("/config")).toUtf8());
    desktop_->SetTempPath(root_.path() + QStringLiteral("/tmp"));
  }
  QString Root() const { return root_.path() + QStringLiteral("/root"); }
  QString TempDir() const { return root_.path() + QStringLiteral("/tmp"); }

  // Declared before desktop_, so the folder outlives the desktop services that point into it.
  QTemporaryDir root_;
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop_;
};
