/*
 * Tests how the host's application delegate launches. Each test writes service keys into the plist
 * with writeInfoPlist, launches through the fixture or calls
 * applicationDidFinishLaunchingWithOptions on a fresh AppDelegate, and then reads what the
 * receivers recorded: ops() gives the "receiver/op" names in order and line() gives the fields of
 * one entry. The cases cover the order of the launch steps, which key each service gets, the
 * launch options, the engagement instance the delegate holds and the presenter it carries, the
 * window and factory, the bundle URL, the weak flow-delegate property, the fixed text size and
 * registration by name.
 */
#include <gtest/gtest.h>

#include "ios/host/AppDelegate.h"
#include "ios/host/TFApplication.h"
#include "ios/modules/BrazeInAppMessageGate.h"
#include "platform/runtime/NSException.h"
#include "platform/script/ScriptHost.h"
#include "platform/sdk/engagement/EngagementBridge.h"
#include "platform/sdk/ota/UpdateClient.h"
#include "tests/support/AppFixture.h"

namespace {

using LaunchTest = AppFixture;

// Downcasts the application's delegate to AppDelegate. The result is null when the delegate is of
// another class, so callers assert on it before use.
std::shared_ptr<AppDelegate> appDelegateOf(const std::shared_ptr<UIApplication>& application) {
  return std::dynamic_pointer_cast<AppDelegate>(application->delegate());
}

// Every key is written first, so no step is skipped for a missing value and the whole sequence
// shows.
TEST_F(LaunchTest, RunsEveryStepOnceInOrder) {
  writeInfoPlist(allServiceKeys());
  launch();
  const std::vector<std::string> expected = {
      "analytics/configure",
      "script/set-module-name",
      "script/set-dependency-provider",
      "script/set-initial-properties",
      "engagement/create-instance",
      "engagement/set-presenter",           // the bridge's default presenter
      "engagement/set-presenter-delegate",  // the gate's delegate on the gate's presenter
      "engagement/set-presenter",           // the gate's presenter replaces the default
      "support-chat/initialize",
      "notification-center/set-delegate",
      "date-picker/set-preferred-style",
      "ota/set-app-version",
      "script/create-factory",
      "script/set-factory",
      "script/root-view",
      "ota/bundle-url",
      "script/load-bundle",
      "script/text-multiplier",
      "script/font-scale",
      "window/create",
      "window/set-root-view-controller",
      "window/make-key-and-visible",
      "os/did-finish-launching",
  };
  // Whole-vector equality means a missing, repeated or reordered step each fails here, not just a
  // wrong first or last step.
  EXPECT_EQ(ops(), expected);
  // The launch handler's return value is traced as well, and it must be true.
  EXPECT_EQ(line("os", "did-finish-launching")["result"], true);
}

// Each case removes at most one of the five keys. For example, "no IntercomAppId" erases that key,
// so the support-chat initialize entry must carry null as its appId while the other four fields
// keep their plist strings.
TEST_F(LaunchTest, EachReceiverGetsTheValueUnderItsKeyOrNull) {
  static const struct {
    const char* name;
    const char* missingKey;  // nullptr: all five present
  } kCases[] = {
      {"all keys", nullptr},         {"no BrazeApiKey", "BrazeApiKey"},     {"no BrazeEndpoint", "BrazeEndpoint"},
      {"no IntercomApiKey", "IntercomApiKey"}, {"no IntercomAppId", "IntercomAppId"},
      {"no CodePushAppVersion", "CodePushAppVersion"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto keys = allServiceKeys();
    if (c.missingKey) keys.erase(c.missingKey);
    writeInfoPlist(keys);
    // The trace is emptied so that line() reads only the entries of this case's launch.
    trace.clear();
    // The services are process-wide, so each case checks what one launch handler hands them.
    auto delegate = std::make_shared<AppDelegate>();
    delegate->applicationDidFinishLaunchingWithOptions(nullptr, nullptr);
    // A key still in the map gives its plist string as JSON. An erased key gives JSON null, which
    // is what the receiver must have been handed.
    auto expect = [&](const char* key) { return keys.count(key) ? Json(keys[key]) : Json(nullptr); };
    EXPECT_EQ(line("engagement", "create-instance")["apiKey"], expect("BrazeApiKey"));
    EXPECT_EQ(line("engagement", "create-instance")["endpoint"], expect("BrazeEndpoint"));
    EXPECT_EQ(line("support-chat", "initialize")["apiKey"], expect("IntercomApiKey"));
    EXPECT_EQ(line("support-chat", "initialize")["appId"], expect("IntercomAppId"));
    EXPECT_EQ(line("ota", "set-app-version")["version"], expect("CodePushAppVersion"));
    // Calling the handler directly, without the fixture's launch(), leaves out the
    // os/did-finish-launching entry, so the window step is the last one. Reaching it shows that a
    // missing key does not cut the launch short.
    EXPECT_EQ(ops().back(), "window/make-key-and-visible") << "the launch went on to the end";
  }
}

// The first launch passes no options and must reach the root view as null. The second passes a
// one-entry dictionary, which must arrive with the same key and value.
TEST_F(LaunchTest, PassesLaunchOptionsToTheRootViewUnchanged) {
  launch();
  EXPECT_EQ(line("script", "root-view")["launchOptions"], nullptr);
  EXPECT_EQ(line("script", "root-view")["module"], "Tallyfold");
  EXPECT_EQ(line("script", "root-view")["initialProperties"], Json::object());

  trace.clear();
  auto options = NSDictionary::make({{NSString::make("UIApplicationLaunchOptionsURLKey"), NSString::make("tallyfold://x")}});
  std::make_shared<AppDelegate>()->applicationDidFinishLaunchingWithOptions(nullptr, options);
  EXPECT_EQ(line("script", "root-view")["launchOptions"], (Json{{"UIApplicationLaunchOptionsURLKey", "tallyfold://x"}}));
}

// The delegate must hold the very instance the engagement bridge created, not a second one. Its
// in-app message presenter must be the gate's presenter, and that presenter's delegate must be the
// gate's delegate.
TEST_F(LaunchTest, LeavesBrazeHoldingTheBridgesInstanceWithTheGatesPresenter) {
  EXPECT_EQ(AppDelegate::braze(), nullptr) << "before the launch";
  launch();
  auto braze = AppDelegate::braze();
  ASSERT_TRUE(braze);
  EXPECT_EQ(braze, EngagementBridge::engagementInstance());
  // The level shows both on the instance and in the create-instance entry, so it was in place when
  // the instance was built and not applied afterwards.
  EXPECT_EQ(braze->loggerLevel(), 1) << "the level was set before the instance was created";
  EXPECT_EQ(line("engagement", "create-instance")["loggerLevel"], 1);
  ASSERT_TRUE(BrazeInAppMessageGate::gatePresenter());
  EXPECT_EQ(braze->inAppMessagePresenter(), BrazeInAppMessageGate::gatePresenter());
  EXPECT_EQ(braze->inAppMessagePresenter()->delegate(),
            std::static_pointer_cast<InAppMessagePresenterDelegate>(BrazeInAppMessageGate::gateDelegate()));
}

// The weak_ptr observes the first instance without keeping it alive. After the local reset, the
// delegate's slot is its only owner. Storing the same instance twice must not drop it, replacing
// it must release it, and storing null must empty the slot.
TEST_F(LaunchTest, BrazeSetterReplacesAndEmpties) {
  auto first = std::make_shared<Engagement>(EngagementConfiguration(nullptr, nullptr));
  std::weak_ptr<Engagement> firstWeak = first;
  AppDelegate::setBraze(first);
  AppDelegate::setBraze(first);  // storing the instance already held keeps it
  first.reset();
  EXPECT_TRUE(firstWeak.lock());
  AppDelegate::setBraze(std::make_shared<Engagement>(EngagementConfiguration(nullptr, nullptr)));
  EXPECT_FALSE(firstWeak.lock()) << "the first instance was let go";
  AppDelegate::setBraze(nullptr);
  EXPECT_EQ(AppDelegate::braze(), nullptr);
}

// Only one create-factory entry may appear, and that factory must be an ExtensionFactory. A second
// entry would be a plain factory built by the base class's own launch.
TEST_F(LaunchTest, BuildsOneExtensionFactoryAndAKeyWindowShowingTheRootView) {
  auto application = launch();
  auto delegate = appDelegateOf(application);
  ASSERT_TRUE(delegate);
  ASSERT_TRUE(as<ExtensionFactory>(delegate->factory()));
  int factories = 0;
  // Each comparison yields a bool, which adds 1 for every create-factory entry.
  for (const Json& entry : trace.linesTo("script")) factories += entry["op"] == "create-factory";
  EXPECT_EQ(factories, 1) << "no plain factory of the base class's own launch";
  auto window = delegate->window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_FALSE(window->isHidden());
  // The window covers the whole main screen.
  EXPECT_EQ(window->frame(), UIScreen::mainScreen()->bounds());
  ASSERT_TRUE(window->rootViewController());
  auto rootView = as<RootView>(window->rootViewController()->view());
  ASSERT_TRUE(rootView);
  EXPECT_EQ(rootView->moduleName(), "Tallyfold");
  EXPECT_EQ(delegate->moduleName(), "Tallyfold");
  EXPECT_TRUE(delegate->dependencyProvider());
  EXPECT_EQ(delegate->initialProperties()->count(), 0u);
}

// After launch, the app delegate is also the notification centre's delegate, and the date picker's
// preferred style is the one the launch set.
TEST_F(LaunchTest, MakesTheDelegateTheNotificationCentresAndPickersUseWheels) {
  auto application = launch();
  EXPECT_EQ(UNUserNotificationCenter::currentNotificationCenter()->delegate(),
            std::dynamic_pointer_cast<UNUserNotificationCenterDelegate>(application->delegate()));
  EXPECT_EQ(UIDatePicker().preferredDatePickerStyle(), 1);
}

// The delegate asks the update client afresh on each call. First it answers the shipped bundle.
// After an update for 3.2.1 is installed it answers that update, and after an update for 4.0.0 it
// falls back to the shipped bundle.
TEST_F(LaunchTest, BundleURLIsTheUpdateClientsAnswerEachTimeItIsAsked) {
  writeInfoPlist(allServiceKeys());
  auto delegate = appDelegateOf(launch());
  auto shipped = delegate->bundleURL();
  ASSERT_TRUE(shipped);
  EXPECT_EQ(shipped->path(), (bundle / "main.jsbundle").string());
  UpdateClient::installUpdate("/updates/7/main.jsbundle", "3.2.1");
  auto updated = delegate->bundleURL();
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->path(), "/updates/7/main.jsbundle");
  // An update made for another app version is not loaded.
  UpdateClient::installUpdate("/updates/8/main.jsbundle", "4.0.0");
  EXPECT_EQ(delegate->bundleURL()->path(), (bundle / "main.jsbundle").string());
}

// The base class raises instead of answering, so every subclass has to supply its own bundleURL.
TEST_F(LaunchTest, BaseClassAnswersNoBundleURL) {
  ScriptAppDelegate base;
  EXPECT_THROW(base.bundleURL(), NSException);
}

// The flow delegate is owned only by the local shared_ptr. Once that pointer is reset, the
// property must read null, which shows the delegate held it weakly.
TEST_F(LaunchTest, FlowDelegatePropertyIsWeak) {
  class FlowDelegate : public Object, public AuthorizationFlowManagerDelegate {
   public:
    bool resumeExternalUserAgentFlowWithURL(const std::shared_ptr<NSURL>&) override { return true; }
  };
  AppDelegate delegate;
  EXPECT_EQ(delegate.authorizationFlowManagerDelegate(), nullptr);
  auto flow = std::make_shared<FlowDelegate>();
  delegate.setAuthorizationFlowManagerDelegate(flow);
  EXPECT_EQ(delegate.authorizationFlowManagerDelegate(), flow);
  flow.reset();
  EXPECT_EQ(delegate.authorizationFlowManagerDelegate(), nullptr) << "the property did not keep it alive";
}

// For every system category, the app reports Large and traces a multiplier of 1.0. The font-scale
// entry, by contrast, carries the category the system set.
TEST_F(LaunchTest, TextSizeStaysLargeWhateverTheSystemSetting) {
  launch();
  auto application = UIApplication::sharedApplication();
  ASSERT_TRUE(as<TFApplication>(application));
  for (const std::string& category : kContentSizeCategories) {
    SCOPED_TRACE(category);
    trace.clear();
    UIApplication::setSystemContentSizeCategory(category);
    EXPECT_EQ(application->preferredContentSizeCategory(), UIContentSizeCategoryLarge);
    Json multiplier = line("script", "text-multiplier");
    ASSERT_FALSE(multiplier.is_null());
    EXPECT_EQ(multiplier["multiplier"], 1.0);
    // The accessibility support follows what the system reports.
    EXPECT_EQ(line("script", "font-scale")["category"], category);
  }
  // A category that gives a multiplier other than 1.0 shows that the fixed 1.0 above is not simply
  // what every category yields.
  EXPECT_NE(textSizeMultiplier("UIContentSizeCategoryExtraSmall"), 1.0) << "the categories do differ";
}

}  // namespace

namespace {
// Classes and modules are looked up by name at run time, so each name here must be found in its
// registry. A registration that is missing shows up as a failure on that name.
TEST(Registration, EveryClassAndModuleOfTheAppIsKnownByName) {
  for (const char* name : {"TFApplication", "AppDelegate", "BrazeInAppMessageGate", "BrazeInAppMessageGateDelegate",
                           "Identity", "Migration"}) {
    EXPECT_NE(ClassRegistry::shared().byName(name), nullptr) << name;
  }
  for (const char* name : {"BrazeInAppMessageGate", "Migration", "EngagementBridge", "PushBridge", "OAuthBridge",
                           "OrientationLock"}) {
    EXPECT_NE(ModuleRegistry::shared().find(name), nullptr) << name;
  }
}
}  // namespace
