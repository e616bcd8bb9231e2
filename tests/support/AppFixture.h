// A fresh app environment for in-process tests: a temporary container (the app's home) and app bundle,
// the trace and the native log captured. Each test case runs in its own process, so the app's
// process-wide state starts empty.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime/Trace.h"
#include "platform/script/NativeLog.h"
#include "platform/uikit/UIKit.h"

class AppFixture : public ::testing::Test {
 protected:
  AppFixture();
  ~AppFixture() override;

  // Writes the bundle's Info.plist (XML) with CFBundleIdentifier and `keys`.
  void writeInfoPlist(const std::map<std::string, std::string>& keys);
  // The five service keys with distinct values.
  static std::map<std::string, std::string> allServiceKeys();

  // Launches as the operating system would: TFApplication and AppDelegate by name.
  std::shared_ptr<UIApplication> launch(const std::shared_ptr<NSDictionary>& launchOptions = nullptr);

  // Calls a module's method as the script does, through the current script host, then runs the main
  // queue until the process is idle. After launch().
  void script(const std::string& module, const std::string& method, const Json& arguments);

  // "to/op" of the trace lines, in order.
  std::vector<std::string> ops() const { return trace.ops(); }
  // The first trace line to `to` with operation `op` (a null JSON value when there is none).
  Json line(const std::string& to, const std::string& op) const;

  std::filesystem::path container;
  std::filesystem::path bundle;
  TraceCapture trace;
  std::vector<LogEntry> logs;

 private:
  LogSink previousLogSink_;
};
