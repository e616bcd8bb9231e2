/*
 * Sets up a scratch app for each test process. A temporary root, named with the pid, holds a
 * container (the home directory, with Documents and Library/Preferences) and a bundle (a one-line
 * script file and an Info.plist). The home directory and main bundle point at these, and native
 * log entries go into logs; the destructor restores the old sink and deletes the root. launch()
 * starts the app by class names, and script() needs the ScriptHost that launch creates.
 */
#include "tests/support/AppFixture.h"

#include <unistd.h>

#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/runtime/DispatchQueue.h"
#include "platform/script/ScriptHost.h"

namespace fs = std::filesystem;

AppFixture::AppFixture() {
  // The pid keeps processes apart; remove_all clears anything left by an earlier process with the
  // same pid.
  fs::path root = fs::temp_directory_path() / ("tallyfold-test-" + std::to_string(::getpid()));
  fs::remove_all(root);
  container = root / "container";
  bundle = root / "Tallyfold.app";
  fs::create_directories(container / "Documents");
  fs::create_directories(container / "Library" / "Preferences");
  fs::create_directories(bundle);
  std::ofstream(bundle / "main.jsbundle") << "AppRegistry.registerComponent(\"Tallyfold\", () => null);\n";
  // The default plist holds only the identifier, so no service keys are present until a test
  // writes them.
  writeInfoPlist({});
  setHomeDirectory(container.string());
  NSBundle::setMainBundlePath(bundle.string());
  previousLogSink_ = setLogSink([this](const LogEntry& entry) { logs.push_back(entry); });
}

AppFixture::~AppFixture() {
  setLogSink(std::move(previousLogSink_));
  // The container's parent is the root, so the bundle is removed with it.
  fs::remove_all(container.parent_path());
}

void AppFixture::writeInfoPlist(const std::map<std::string, std::string>& keys) {
  std::ofstream plist(bundle / "Info.plist");
  plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "\t<key>CFBundleIdentifier</key>\n\t<string>com.tallyfold.test</string>\n";
  // Keys come out in std::map order, sorted by key.
  for (const auto& [key, value] : keys) plist << "\t<key>" << key << "</key>\n\t<string>" << value << "</string>\n";
  plist << "</dict>\n</plist>\n";
  plist.close();
  NSBundle::setMainBundlePath(bundle.string());  // the bundle reads its Info.plist once
}

std::map<std::string, std::string> AppFixture::allServiceKeys() {
  return {{"BrazeApiKey", "braze-key"},
          {"BrazeEndpoint", "sdk.example.com"},
          {"IntercomApiKey", "ios_sdk-intercom"},
          {"IntercomAppId", "intercom-app"},
          {"CodePushAppVersion", "3.2.1"}};
}

std::shared_ptr<UIApplication> AppFixture::launch(const std::shared_ptr<NSDictionary>& launchOptions) {
  return UIApplicationLaunch("TFApplication", "AppDelegate", launchOptions);
}

// Scans in capture order and returns the first match; the default Json is null, which tests can
// compare against.
Json AppFixture::line(const std::string& to, const std::string& op) const {
  for (const Json& entry : trace.lines()) {
    if (entry["to"] == to && entry["op"] == op) return entry;
  }
  return Json();
}

void AppFixture::script(const std::string& module, const std::string& method, const Json& arguments) {
  std::shared_ptr<ScriptHost> host = ScriptHost::current();
  // An assertion failure here returns from this helper only; the calling test carries on.
  ASSERT_TRUE(host) << "no script host: launch first";
  host->callMethod(module, method, arguments);
  // Draining the queues lets the call's async work and its trace lines land before the caller
  // checks them.
  DispatchQueue::runMainUntilIdle();
}
