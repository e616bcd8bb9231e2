/*
 * Tests a module that holds in-app messages offered to an engagement instance until a script
 * enables display, and then presents the most recently held one for each enabling call. GateTest
 * builds an instance with a presenter, installs the gate on it, offers messages through whatever
 * presenter the instance then holds, and reads the outcomes back from trace lines addressed to the
 * engagement. The gate's presenter and delegate are reached through static accessors, so the
 * fixture's separate gate object controls whatever the last install set up. GateThroughScriptTest
 * launches the app instead and drives the same module and the engagement bridge through script
 * calls.
 */
#include <gtest/gtest.h>

#include "ios/host/AppDelegate.h"
#include "ios/modules/BrazeInAppMessageGate.h"
#include "platform/script/ScriptHost.h"
#include "tests/support/AppFixture.h"

namespace {

class GateTest : public AppFixture {
 protected:
  // An engagement instance with the gate installed, as the launch leaves it.
  std::shared_ptr<Engagement> installed() {
    // Null configuration arguments are enough here; after the install, the instance's presenter is
    // the gate's own, as the first check of the hold test shows.
    auto instance = std::make_shared<Engagement>(EngagementConfiguration(nullptr, nullptr));
    instance->setInAppMessagePresenter(std::make_shared<InAppMessagePresenter>());
    BrazeInAppMessageGate::installOnBraze(instance);
    return instance;
  }
  // Goes through the presenter the instance holds at call time, so after installation each offer
  // passes through the gate and its outcome lands in the trace.
  void offer(const std::shared_ptr<Engagement>& instance, const std::string& id) {
    instance->inAppMessagePresenter()->present(std::make_shared<InAppMessage>(id));
  }
  // The in-app outcomes traced so far, as "ID:outcome", and forgets them.
  std::vector<std::string> takeOutcomes() {
    std::vector<std::string> outcomes;
    // Only lines whose op is in-app are kept, but every engagement line is cleared below.
    for (const Json& entry : trace.linesTo("engagement")) {
      if (entry["op"] == "in-app") outcomes.push_back(entry["id"].get<std::string>() + ":" + entry["outcome"].get<std::string>());
    }
    // Clearing makes each call return only the outcomes since the previous call; tests also call
    // it and discard the result to drop whatever came before.
    trace.clear();
    return outcomes;
  }
  using Outcomes = std::vector<std::string>;
  // Made apart from any install; its calls act on the statically shared presenter and delegate, so
  // it steers the instance installed last.
  BrazeInAppMessageGate gate;
};

// With nothing installed there is no delegate, so each call only logs a single warning, whether it
// enables or disables.
TEST_F(GateTest, BeforeInstallEachCallWarnsOnceAndChangesNothing) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    logs.clear();
    gate.setInAppMessagesEnabled(enabled);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, LogLevel::Warning);
    EXPECT_EQ(static_cast<int>(logs[0].level), 2);
    EXPECT_EQ(logs[0].file, "BrazeInAppMessageGate");
    EXPECT_EQ(logs[0].line, 60);
    EXPECT_EQ(logs[0].message, "BrazeInAppMessageGate: setInAppMessagesEnabled called before install");
    EXPECT_EQ(BrazeInAppMessageGate::gateDelegate(), nullptr);
  }
  // The value was not remembered: an installation starts holding.
  auto instance = installed();
  takeOutcomes();
  offer(instance, "A");
  EXPECT_EQ(takeOutcomes(), Outcomes{"A:held"});
}

// Offers A, B, C are all held; enabling shows only C and leaves A, B held; D then passes straight
// through; enabling again shows the then-top B; disabling makes E held again.
TEST_F(GateTest, HoldsUntilEnabledThenPresentsOnlyTheTopHeldMessage) {
  auto instance = installed();
  EXPECT_EQ(instance->inAppMessagePresenter(), BrazeInAppMessageGate::gatePresenter());
  takeOutcomes();
  for (const char* id : {"A", "B", "C"}) offer(instance, id);
  EXPECT_EQ(takeOutcomes(), (Outcomes{"A:held", "B:held", "C:held"}));

  gate.setInAppMessagesEnabled(true);
  EXPECT_EQ(takeOutcomes(), Outcomes{"C:shown"});
  EXPECT_EQ(instance->inAppMessagePresenter()->heldMessages(), (std::vector<std::string>{"A", "B"}));

  offer(instance, "D");
  EXPECT_EQ(takeOutcomes(), Outcomes{"D:shown"}) << "passing: shown as it arrives";

  gate.setInAppMessagesEnabled(true);  // again: asks for the top held message of this moment
  EXPECT_EQ(takeOutcomes(), Outcomes{"B:shown"});

  gate.setInAppMessagesEnabled(false);
  offer(instance, "E");
  EXPECT_EQ(takeOutcomes(), Outcomes{"E:held"});
  EXPECT_TRUE(logs.empty());
}

// Holding a message that is already held moves it to the top instead of adding a second entry: A,
// B, A leaves B, A.
TEST_F(GateTest, AMessageHeldAgainMovesToTheTopOnce) {
  auto instance = installed();
  for (const char* id : {"A", "B", "A"}) offer(instance, id);
  EXPECT_EQ(instance->inAppMessagePresenter()->heldMessages(), (std::vector<std::string>{"B", "A"}));
}

// With nothing held, enabling presents nothing but still switches the gate to passing, so the next
// offer is shown at once.
TEST_F(GateTest, EnablingWithNothingHeldPresentsNothingAndLetsTheNextOneThrough) {
  auto instance = installed();
  takeOutcomes();
  gate.setInAppMessagesEnabled(true);
  EXPECT_TRUE(takeOutcomes().empty());
  offer(instance, "A");
  EXPECT_EQ(takeOutcomes(), Outcomes{"A:shown"});
}

// With A and B held, clearing the presenter's delegate makes every later offer show whatever the
// flag says; enabling still pops the top held B, and the gate's delegate keeps following the flag.
TEST_F(GateTest, DetachedDelegateNoLongerHoldsButEnablingStillPresentsTheTop) {
  auto instance = installed();
  offer(instance, "A");
  offer(instance, "B");
  instance->inAppMessagePresenter()->setDelegate(nullptr);  // what the script bridge does when it stops observing
  takeOutcomes();
  offer(instance, "C");
  EXPECT_EQ(takeOutcomes(), Outcomes{"C:shown"});
  gate.setInAppMessagesEnabled(false);
  offer(instance, "D");
  EXPECT_EQ(takeOutcomes(), Outcomes{"D:shown"}) << "false holds nothing back any more";
  gate.setInAppMessagesEnabled(true);
  EXPECT_EQ(takeOutcomes(), Outcomes{"B:shown"});
  EXPECT_TRUE(BrazeInAppMessageGate::gateDelegate()->displayEnabled()) << "the detached delegate still changes";
}

// Even without an instance the install creates the presenter and the delegate, the latter starting
// disabled, so a later call finds them and logs no warning.
TEST_F(GateTest, InstallingOnNoInstanceStillMakesTheGatesObjects) {
  BrazeInAppMessageGate::installOnBraze(nullptr);
  ASSERT_TRUE(BrazeInAppMessageGate::gatePresenter());
  ASSERT_TRUE(BrazeInAppMessageGate::gateDelegate());
  EXPECT_FALSE(BrazeInAppMessageGate::gateDelegate()->displayEnabled());
  gate.setInAppMessagesEnabled(true);
  EXPECT_TRUE(logs.empty());
  EXPECT_TRUE(BrazeInAppMessageGate::gateDelegate()->displayEnabled());
}

// The registry finds the module by class name with an empty exported name and a single
// asynchronous method taking one BOOL; its calls are dispatched on the main queue.
TEST_F(GateTest, RegistersAsAMainQueueModuleNamedAfterItsClass) {
  auto module = ModuleRegistry::shared().find("BrazeInAppMessageGate");
  ASSERT_TRUE(module);
  EXPECT_EQ(module->moduleNameAnswer, "");
  EXPECT_FALSE(module->requiresMainQueueSetup);
  ASSERT_EQ(module->methods.size(), 1u);
  EXPECT_EQ(module->methods[0].jsName, "");
  EXPECT_EQ(scriptNameOf(module->methods[0]), "setInAppMessagesEnabled");
  EXPECT_FALSE(module->methods[0].isSync);
  EXPECT_EQ(parseMethodSignature(module->methods[0].signature).parameterTypes, std::vector<std::string>{"BOOL"});
  EXPECT_TRUE(gate.methodQueue()->isMain());
}

// The script calls through the framework, on the main queue; the engagement bridge may detach the gate.
class GateThroughScriptTest : public GateTest {
 protected:
  void SetUp() override {
    // Launching builds the script host and the engagement instance with the gate installed;
    // clearing the trace afterwards drops launch output so outcome checks start empty.
    launch();
    host = ScriptHost::current();
    ASSERT_TRUE(host);
    trace.clear();
  }
  // Uses the instance the app delegate made at launch rather than one built by the fixture.
  void offer(const std::string& id) { GateTest::offer(AppDelegate::braze(), id); }
  std::shared_ptr<ScriptHost> host;
};

TEST_F(GateThroughScriptTest, EnablingFromTheScriptRunsOnTheMainQueue) {
  // The message offered first is held, then shown by the script's call, and the method sends no
  // resolve line back.
  offer("A");
  script("BrazeInAppMessageGate", "setInAppMessagesEnabled", Json::array({true}));
  EXPECT_EQ(takeOutcomes(), (Outcomes{"A:held", "A:shown"}));
  EXPECT_EQ(line("script", "resolve"), Json()) << "the method answers nothing";
}

TEST_F(GateThroughScriptTest, BridgeListeningLeavesTheGateAndUnlisteningDetachesIt) {
  // Subscribing with a listener leaves the gate as the presenter's delegate, so offers stay held
  // and nothing reaches the script.
  script("EngagementBridge", "addListener", Json::array({"inAppMessageReceived"}));
  script("EngagementBridge", "subscribeToInAppMessages", Json::array({true}));
  offer("A");
  EXPECT_EQ(takeOutcomes(), Outcomes{"A:held"});
  EXPECT_TRUE(trace.linesTo("script").empty()) << "no message reached the script through the bridge";

  // Removing the listeners clears the presenter's delegate, after which offers are shown as they
  // come.
  script("EngagementBridge", "removeListeners", Json::array({1}));
  EXPECT_EQ(AppDelegate::braze()->inAppMessagePresenter()->delegate(), nullptr);
  takeOutcomes();
  offer("B");
  EXPECT_EQ(takeOutcomes(), Outcomes{"B:shown"});

  // Listening again installs the bridge's own delegate, which forwards to the script.
  script("EngagementBridge", "addListener", Json::array({"inAppMessageReceived"}));
  offer("C");
  // The event to the script is delivered through the main queue, so the queue is drained before
  // its line is read.
  DispatchQueue::runMainUntilIdle();
  EXPECT_EQ(line("script", "event")["body"], (Json{{"id", "C"}}));
  EXPECT_EQ(takeOutcomes(), Outcomes{"C:shown"});
}

// A reload while a listener exists clears the delegate but keeps the gate's presenter on the
// instance, so offers are shown.
TEST_F(GateThroughScriptTest, ReloadWhileListenedToDetachesTheGate) {
  script("EngagementBridge", "addListener", Json::array({"inAppMessageReceived"}));
  host->reload();
  EXPECT_EQ(AppDelegate::braze()->inAppMessagePresenter()->delegate(), nullptr);
  EXPECT_EQ(AppDelegate::braze()->inAppMessagePresenter(), BrazeInAppMessageGate::gatePresenter());
  takeOutcomes();
  offer("A");
  EXPECT_EQ(takeOutcomes(), Outcomes{"A:shown"});
}

// Without a listener, a reload leaves the gate's delegate in place and offers are still held.
TEST_F(GateThroughScriptTest, ReloadWithoutListenersKeepsTheGate) {
  host->reload();
  offer("A");
  EXPECT_EQ(takeOutcomes(), Outcomes{"A:held"});
}

}  // namespace
