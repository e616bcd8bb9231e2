/*
 * Tests how the launched app delegate routes what the system hands it. Each RoutingTest launches
 * through the fixture, keeps the delegate and the script host, and empties the trace, so ops()
 * shows only what the call under test caused. The cases cover device tokens and registration
 * failures, remote notifications, taps and foreground presentation, opened URLs and user
 * activities, and supported orientations. When the engagement instance is held it is offered
 * notifications before the push bridge. When a flow delegate is set, URLs and web activities go to
 * it before the linking manager. Cases that call setBraze(nullptr) leave the instance empty for
 * every later case in the same test.
 */
#include <gtest/gtest.h>

#include "ios/host/AppDelegate.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/foundation/ValueJson.h"
#include "platform/runtime/NSException.h"
#include "platform/script/ScriptHost.h"
#include "platform/sdk/oauth/OAuthBridge.h"
#include "platform/sim/Simulator.h"
#include "tests/support/AppFixture.h"

namespace {

// Parses the JSON text, converts it to a platform value and casts the result to a dictionary to
// use as a notification payload.
std::shared_ptr<NSDictionary> payload(const char* json) { return as<NSDictionary>(fromJson(Json::parse(json))); }

class RoutingTest : public AppFixture {
 protected:
  // The launch's own entries are cleared here, so every test starts from an empty trace.
  void SetUp() override {
    application = launch();
    delegate = std::dynamic_pointer_cast<AppDelegate>(application->delegate());
    ASSERT_TRUE(delegate);
    host = ScriptHost::current();
    trace.clear();
  }
  // Wraps the payload in content, a request with the identifier n1, a notification, and a response
  // carrying the default action.
  std::shared_ptr<UNNotificationResponse> responseWith(const char* json) {
    auto content = std::make_shared<UNNotificationContent>(payload(json));
    auto notification = std::make_shared<UNNotification>(std::make_shared<UNNotificationRequest>("n1", content));
    return std::make_shared<UNNotificationResponse>(notification, UNNotificationDefaultActionIdentifier);
  }
  // A flow started from the script, as the OAuth bridge does it.
  void startFlow(const std::string& redirect) {
    // The bridge is expected to make itself the delegate's flow delegate when it authorizes, and
    // the assertion checks that. Clearing the trace afterwards hides the start's own entries.
    script("OAuthBridge", "authorize", Json::array({redirect}));
    ASSERT_TRUE(delegate->authorizationFlowManagerDelegate());
    trace.clear();
  }
  // Defaults to an empty options dictionary, not null.
  bool openURL(const std::string& url, std::shared_ptr<NSDictionary> options = std::make_shared<NSDictionary>()) {
    return delegate->applicationOpenURLOptions(application, NSURL::URLWithString(url), options);
  }

  std::shared_ptr<UIApplication> application;
  std::shared_ptr<AppDelegate> delegate;
  std::shared_ptr<ScriptHost> host;
};

// --- Device tokens

TEST_F(RoutingTest, DeviceTokenReachesFourRecipientsInOrderAsTheSameObject) {
  // The second case drops the engagement instance, so its recipient must be skipped while the
  // other three keep their order.
  static const struct {
    const char* name;
    bool brazeHeld;
    std::vector<std::string> recipients;
  } kCases[] = {
      {"with the engagement instance", true,
       {"support-chat/device-token", "engagement/register-device-token", "attribution/register-uninstall",
        "push-bridge/device-token"}},
      {"braze null", false, {"support-chat/device-token", "attribution/register-uninstall", "push-bridge/device-token"}},
  };
  // Each trace entry names the token object by a number. All four recipients must show the same
  // number, which means they were handed one object.
  std::vector<Json> tokenNumbers;  // how each case's trace names its token
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Once emptied, the slot stays empty for the rest of this test.
    if (!c.brazeHeld) AppDelegate::setBraze(nullptr);
    trace.clear();
    // Three bytes give six hex digits, and every recipient must trace those digits as lowercase
    // text.
    auto token = NSData::make({0xc0, 0xff, 0xee});
    delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, token);
    EXPECT_EQ(ops(), c.recipients);
    ASSERT_FALSE(trace.lines().empty());
    tokenNumbers.push_back(trace.lines()[0]["object"]);
    EXPECT_TRUE(tokenNumbers.back().is_number_unsigned()) << tokenNumbers.back();
    for (const Json& entry : trace.lines()) {
      EXPECT_EQ(entry["object"], tokenNumbers.back()) << entry.dump();
      EXPECT_EQ(entry["token"], "c0ffee");
    }
  }
  // The first case's token is gone, and the second may sit at its address: it is another object all the same.
  EXPECT_NE(tokenNumbers[0], tokenNumbers[1]);
}

// The simulator's `token` command: each recipient traces the device token's hex text, two bytes of the
// JSON budget per byte of the token. The largest token that fits reaches all four whole; one byte more is
// refused at the command, before any recipient.
TEST_F(RoutingTest, ATokenWhoseHexTextIsOverTheBudgetIsRefusedBeforeAnyRecipient) {
  // kLargest is counted in hex digits. Each byte of the token takes two digits, so kLargest + 2
  // digits is exactly one byte more than the largest accepted token.
  const size_t kLargest = JsonBudget{}.bytes;  // hex digits
  static const struct {
    const char* name;
    size_t digits;
    bool refused;
  } kCases[] = {
      {"largest accepted", kLargest, false},
      {"one byte more", kLargest + 2, true},
  };
  const std::vector<std::string> kRecipients = {"support-chat/device-token", "engagement/register-device-token",
                                                "attribution/register-uninstall", "push-bridge/device-token"};
  for (const auto& c : kCases) {
    trace.clear();
    const std::string hex(c.digits, 'a');
    // runCommand answers an empty string on success and the refusal text otherwise.
    std::string error = sim::runCommand("token " + hex);
    if (c.refused) {
      EXPECT_EQ(error, "the device token is refused: its hex text is larger than the app converts") << c.name;
      // A refused token must reach no recipient at all, not only some of them.
      EXPECT_EQ(ops(), std::vector<std::string>{}) << c.name;
      continue;
    }
    EXPECT_EQ(error, "") << c.name;
    EXPECT_EQ(ops(), kRecipients) << c.name;
    for (const Json& entry : trace.lines()) {
      // EXPECT_TRUE on the comparison means a failure prints the case and the recipient rather
      // than the budget-sized text.
      EXPECT_TRUE(entry["token"] == hex) << c.name << ": " << entry["to"];
    }
  }
}

// The main queue is drained first, so anything the handler posts there is also in the trace.
// Support chat, the engagement service and attribution must record nothing.
TEST_F(RoutingTest, RegistrationFailureReachesThePushBridgeAlone) {
  delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(application,
                                                                        std::make_shared<NSError>("d", 3010, "no aps"));
  DispatchQueue::runMainUntilIdle();
  EXPECT_EQ(ops(), std::vector<std::string>{"push-bridge/registration-error"});
}

// --- Remote notifications and taps

TEST_F(RoutingTest, RemoteNotificationIsClaimedByTheEngagementServiceOrGoesToThePushBridge) {
  // A payload with an "ab" key is claimed only while the engagement instance is held. With the
  // slot empty, the same payload goes to the push bridge.
  static const struct {
    const char* name;
    const char* payload;
    bool brazeHeld;
    bool claimed;
  } kCases[] = {
      {"the engagement service's own", R"({"ab":{"c":1},"aps":{}})", true, true},
      {"another sender's", R"({"aps":{"alert":"hi"}})", true, false},
      {"braze null", R"({"ab":{"c":1}})", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (!c.brazeHeld) AppDelegate::setBraze(nullptr);
    trace.clear();
    std::vector<UIBackgroundFetchResult> answers;
    delegate->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        application, payload(c.payload), [&](UIBackgroundFetchResult result) { answers.push_back(result); });
    // A claimed notification gets no answer during the call. The single NewData answer appears
    // only after the main queue drains, and the push bridge is never told.
    if (c.claimed) {
      EXPECT_TRUE(answers.empty()) << "the host does not answer a claimed fetch";
      EXPECT_TRUE(trace.linesTo("push-bridge").empty());
      DispatchQueue::runMainUntilIdle();
      EXPECT_EQ(answers, std::vector<UIBackgroundFetchResult>{UIBackgroundFetchResultNewData}) << "the SDK answers later";
    } else {
      // An unclaimed notification is answered NoData during the call, and its payload reaches the
      // push bridge unchanged. After draining there is still only one answer.
      EXPECT_EQ(answers, std::vector<UIBackgroundFetchResult>{UIBackgroundFetchResultNoData}) << "answered at once";
      ASSERT_EQ(trace.linesTo("push-bridge").size(), 1u);
      EXPECT_EQ(trace.linesTo("push-bridge")[0]["payload"], Json::parse(c.payload));
      DispatchQueue::runMainUntilIdle();
      EXPECT_EQ(answers.size(), 1u);
    }
    // Support chat and attribution see no remote notification in any case.
    EXPECT_TRUE(trace.linesTo("support-chat").empty());
    EXPECT_TRUE(trace.linesTo("attribution").empty());
  }
}

// While the engagement instance is held, it sees every tap first. When it declines another
// sender's tap, the push bridge gets it. The completion handler runs last in all three cases,
// after the main queue drains.
TEST_F(RoutingTest, TapIsClaimedByTheEngagementServiceOrGoesToThePushBridgeThenCompletes) {
  static const struct {
    const char* name;
    const char* payload;
    bool brazeHeld;
    std::vector<std::string> expected;  // what happens, in order, "completion" marking the callback's call
  } kCases[] = {
      {"the engagement service's own", R"({"ab":{}})", true, {"engagement/notification-response", "completion"}},
      {"another sender's", R"({"x":1})", true,
       {"engagement/notification-response", "push-bridge/notification-response", "completion"}},
      {"braze null", R"({"ab":{}})", false, {"push-bridge/notification-response", "completion"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (!c.brazeHeld) AppDelegate::setBraze(nullptr);
    trace.clear();
    delegate->userNotificationCenterDidReceiveNotificationResponseWithCompletionHandler(
        UNUserNotificationCenter::currentNotificationCenter(), responseWith(c.payload),
        [] { Trace::record("test", "completion"); });
    DispatchQueue::runMainUntilIdle();
    std::vector<std::string> happened;
    // Renames the test's own completion entry so the expected lists can write it as "completion".
    for (const std::string& op : ops()) happened.push_back(op == "test/completion" ? "completion" : op);
    EXPECT_EQ(happened, c.expected);
  }
}

// The push bridge forwards an event to the script only between addListener and removeListeners.
// Pushes before and after that window leave no script entry.
TEST_F(RoutingTest, PushBridgeEventsReachTheScriptOnlyWhileItListens) {
  auto push = [&] {
    delegate->applicationDidReceiveRemoteNotificationFetchCompletionHandler(application, payload(R"({"n":1})"),
                                                                            [](UIBackgroundFetchResult) {});
    DispatchQueue::runMainUntilIdle();
  };
  push();
  EXPECT_TRUE(trace.linesTo("script").empty());
  script("PushBridge", "addListener", Json::array({"notification"}));
  push();
  ASSERT_EQ(trace.linesTo("script").size(), 1u);
  EXPECT_EQ(trace.linesTo("script")[0]["body"], (Json{{"n", 1}}));
  script("PushBridge", "removeListeners", Json::array({1}));
  trace.clear();
  push();
  EXPECT_TRUE(trace.linesTo("script").empty());
}

// Both an engagement payload and an ordinary one get the same single answer of 27, during the call
// and without the alert option bit. No receiver records anything, even after draining.
TEST_F(RoutingTest, ForegroundNotificationIsPresentedWith27AtOnceAndNobodyIsTold) {
  for (const char* json : {R"({"ab":{}})", R"({"aps":{"alert":"x"}})"}) {
    SCOPED_TRACE(json);
    trace.clear();
    std::vector<UNNotificationPresentationOptions> answers;
    auto notification = responseWith(json)->notification();
    delegate->userNotificationCenterWillPresentNotificationWithCompletionHandler(
        UNUserNotificationCenter::currentNotificationCenter(), notification,
        [&](UNNotificationPresentationOptions options) { answers.push_back(options); });
    EXPECT_EQ(answers, std::vector<UNNotificationPresentationOptions>{27});
    EXPECT_EQ(answers[0] & UNNotificationPresentationOptionAlert, 0u);
    DispatchQueue::runMainUntilIdle();
    EXPECT_TRUE(trace.lines().empty());
  }
}

// --- URLs and user activities

TEST_F(RoutingTest, OpenedURLGoesToTheFlowFirstAndToTheLinkingManagerOtherwise) {
  // With no flow started, the URL goes straight to the linking manager and the call returns true.
  EXPECT_TRUE(openURL("tallyfold://invoice/7"));
  EXPECT_EQ(ops(), (std::vector<std::string>{"linking/open-url", "linking/incoming-url"})) << "before any flow";

  startFlow("tallyfold://oauth");
  auto options = NSDictionary::make({{NSString::make("UIApplicationOpenURLOptionsSourceApplicationKey"), NSString::make("x")}});
  EXPECT_TRUE(openURL("tallyfold://invoice/8", options));
  // The flow is asked first and declines a URL that is not its redirect, so linking then gets the
  // same URL and options.
  EXPECT_EQ(ops(), (std::vector<std::string>{"oauth/resume", "linking/open-url", "linking/incoming-url"})) << "declined";
  EXPECT_EQ(line("linking", "open-url")["url"], "tallyfold://invoice/8");
  EXPECT_EQ(line("linking", "open-url")["options"], toJson(options)) << "the same options go on";

  trace.clear();
  // A URL matching the redirect is taken by the flow. The script's promise resolves with that URL
  // once the main queue drains, and linking never sees it.
  EXPECT_TRUE(openURL("tallyfold://oauth?code=abc"));
  DispatchQueue::runMainUntilIdle();
  EXPECT_EQ(ops(), (std::vector<std::string>{"oauth/resume", "script/resolve"})) << "taken: no linking";
  EXPECT_EQ(line("script", "resolve")["value"]["url"], "tallyfold://oauth?code=abc");

  // The flow has ended, but its bridge still decides first.
  ASSERT_TRUE(delegate->authorizationFlowManagerDelegate());
  trace.clear();
  EXPECT_TRUE(openURL("tallyfold://oauth?code=again"));
  // The ended flow's bridge still declines a further URL, so that URL goes on to linking.
  EXPECT_EQ(ops(), (std::vector<std::string>{"oauth/resume", "linking/open-url", "linking/incoming-url"}));
}

// The restoration handler only counts its calls. None of the four activities may trigger it.
TEST_F(RoutingTest, UserActivityIsOfferedToTheFlowOnlyWhenWebBrowsingAndADelegateIsSet) {
  int restorations = 0;
  auto activity = [&](const std::string& type, const std::string& url) {
    trace.clear();
    return delegate->applicationContinueUserActivityRestorationHandler(
        application, std::make_shared<NSUserActivity>(type, NSURL::URLWithString(url)),
        [&](const std::vector<Id>&) { ++restorations; });
  };
  EXPECT_TRUE(activity(NSUserActivityTypeBrowsingWeb, "https://tallyfold.app/q/1"));
  // Without a flow delegate, even a web-browsing activity goes only to linking.
  EXPECT_EQ(ops(), (std::vector<std::string>{"linking/continue-user-activity", "linking/incoming-url"}))
      << "no flow delegate: not offered";
  EXPECT_EQ(line("linking", "incoming-url")["url"], "https://tallyfold.app/q/1");

  startFlow("https://tallyfold.app/oauth");
  // An activity that is not web browsing is not offered to the flow, and linking records only
  // continue-user-activity for it.
  EXPECT_TRUE(activity("com.tallyfold.handoff", "https://tallyfold.app/oauth"));
  EXPECT_EQ(ops(), (std::vector<std::string>{"linking/continue-user-activity"})) << "other type: flow not asked";

  EXPECT_TRUE(activity(NSUserActivityTypeBrowsingWeb, "https://tallyfold.app/q/2"));
  EXPECT_EQ(ops(), (std::vector<std::string>{"oauth/resume", "linking/continue-user-activity", "linking/incoming-url"}));

  // A web-browsing activity matching the redirect is taken by the flow, so linking records nothing
  // for it.
  EXPECT_TRUE(activity(NSUserActivityTypeBrowsingWeb, "https://tallyfold.app/oauth?code=1"));
  EXPECT_EQ(ops().front(), "oauth/resume");
  EXPECT_TRUE(trace.linesTo("linking").empty()) << "taken by the flow";
  EXPECT_EQ(restorations, 0);
}

// The delegate holds the flow delegate weakly. Once the test's own reference is dropped and the
// module is recreated, the property reads null, and a URL then skips oauth/resume entirely.
TEST_F(RoutingTest, FlowDelegateReadsNullOnceTheBridgeIsGone) {
  startFlow("tallyfold://oauth");
  auto first = delegate->authorizationFlowManagerDelegate();
  startFlow("tallyfold://oauth2");  // a further start by the same object leaves it unchanged
  EXPECT_EQ(delegate->authorizationFlowManagerDelegate(), first);
  // Drops the test's strong reference so that it cannot be what keeps the bridge alive.
  first.reset();
  host->recreateModule("OAuthBridge");
  EXPECT_EQ(delegate->authorizationFlowManagerDelegate(), nullptr) << "nobody cleared it";
  trace.clear();
  EXPECT_TRUE(openURL("tallyfold://oauth"));
  EXPECT_EQ(ops(), (std::vector<std::string>{"linking/open-url", "linking/incoming-url"}));
}

// The answer is the lock bridge's mask whatever window is passed, including another window or
// null. It is 30 before any lock, and a locked mask such as 24 is returned unchanged.
TEST_F(RoutingTest, SupportedOrientationsAreTheLockBridgesMask) {
  auto other = std::make_shared<UIWindow>();
  for (const auto& window : {delegate->window(), other, std::shared_ptr<UIWindow>()}) {
    EXPECT_EQ(delegate->applicationSupportedInterfaceOrientationsForWindow(application, window), 30u);
  }
  script("OrientationLock", "lockToOrientations", Json::array({UIInterfaceOrientationMaskPortrait}));
  for (const auto& window : {delegate->window(), other, std::shared_ptr<UIWindow>()}) {
    EXPECT_EQ(delegate->applicationSupportedInterfaceOrientationsForWindow(application, window), 2u);
  }
  script("OrientationLock", "lockToOrientations", Json::array({24}));
  EXPECT_EQ(delegate->applicationSupportedInterfaceOrientationsForWindow(application, other), 24u);
}

// An application delegate without the authorization-flow-manager role.
class RolelessDelegate : public ScriptAppDelegate {
 public:
  // Overrides the base class, which raises instead of answering a bundle URL, so the launch of
  // this delegate can proceed.
  std::shared_ptr<NSURL> bundleURL() override { return nullptr; }
};
// Registers the class under this name so that UIApplicationLaunch can create it from the string.
const RegisterClass<RolelessDelegate> registerRoleless("RolelessDelegate");

// This test uses its own TraceCapture and a silent log sink in place of the fixture. The previous
// sink is restored at the end, which EXPECT failures still reach.
TEST(OAuthBridgeRole, RefusesToStartAFlowWhenTheDelegateDoesNotDeclareTheRole) {
  TraceCapture trace;
  auto restore = setLogSink([](const LogEntry&) {});
  UIApplicationLaunch("UIApplication", "RolelessDelegate", nullptr);
  auto bridge = std::make_shared<OAuthBridge>();
  // The launched delegate does not declare the authorization-flow role, so authorize raises and
  // records no oauth entry.
  EXPECT_THROW(bridge->authorize("tallyfold://oauth", [](Id) {}, nullptr), NSException);
  for (const Json& entry : trace.lines()) EXPECT_NE(entry["to"], "oauth") << "no flow started";
  setLogSink(restore);
}

}  // namespace
