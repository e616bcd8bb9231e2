#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/SimulatorRun.h"

namespace {

namespace fs = std::filesystem;

class SimulatorTest : public ::testing::Test {
 protected:
  Simulator simulator;
};

std::vector<std::string> inAppOutcomes(const SimulatorRun& run) {
  std::vector<std::string> outcomes;
  for (const Json& line : run.trace) {
    if (line["to"] == "engagement" && line["op"] == "in-app") {
      outcomes.push_back(line["id"].get<std::string>() + ":" + line["outcome"].get<std::string>());
    }
  }
  return outcomes;
}

TEST_F(SimulatorTest, LaunchesFromTheBuiltBundleIntoANewContainer) {
  SimulatorRun run = simulator.run("");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(run.errors.empty());
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.ops().front(), "analytics/configure");
  EXPECT_EQ(run.ops().back(), "os/did-finish-launching");
  EXPECT_EQ(run.trace.back()["result"], true);
  EXPECT_TRUE(fs::is_directory(simulator.container() / "Documents")) << "the container is created on first run";
  // The shipped bundle lies inside the app bundle the build made.
  for (const Json& line : run.trace) {
    if (line["op"] == "load-bundle") {
      EXPECT_NE(line["bytes"], nullptr);
      EXPECT_NE(line["url"].get<std::string>().find("Tallyfold.app/main.jsbundle"), std::string::npos);
    }
  }
}

TEST_F(SimulatorTest, HeldMessagesAndOneEnablingCallPresentTheTopOne) {
  SimulatorRun run = simulator.run(
      "in-app A\nin-app B\nin-app C\n"
      "call BrazeInAppMessageGate setInAppMessagesEnabled true\n"
      "in-app D\n"
      "call BrazeInAppMessageGate setInAppMessagesEnabled false\n"
      "in-app E\n");
  EXPECT_TRUE(run.errors.empty());
  EXPECT_EQ(inAppOutcomes(run), (std::vector<std::string>{"A:held", "B:held", "C:held", "C:shown", "D:shown", "E:held"}));
}

TEST_F(SimulatorTest, UnlistenAndReloadDetachTheGate) {
  static const struct {
    const char* name;
    const char* detach;
  } kCases[] = {
      {"last listener removed", "listen engagement\nunlisten engagement\n"},
      {"reload while listened to", "listen engagement\nreload\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SimulatorRun run = simulator.run(std::string("in-app A\n") + c.detach + "in-app B\n");
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(inAppOutcomes(run), (std::vector<std::string>{"A:held", "B:shown"}));
  }
}

TEST_F(SimulatorTest, TextSizeChangesKeepTheRendererAtLarge) {
  SimulatorRun run = simulator.run("text-size AccessibilityExtraExtraExtraLarge\ntext-size ExtraSmall\n");
  EXPECT_TRUE(run.errors.empty());
  int layouts = 0;
  for (const Json& line : run.trace) {
    if (line["op"] == "text-multiplier") {
      ++layouts;
      EXPECT_EQ(line["multiplier"], 1.0);
    }
  }
  EXPECT_EQ(layouts, 3) << "at launch and at each change";
}

TEST_F(SimulatorTest, BadInputGetsOneErrorLineEachAndTheRunGoesOn) {
  static const char* const kBad[] = {
      "frobnicate",
      "call",
      "call NoSuchModule method",
      "call BrazeInAppMessageGate noSuchMethod true",
      "call BrazeInAppMessageGate setInAppMessagesEnabled {not json",
      "call BrazeInAppMessageGate setInAppMessagesEnabled \"yes\"",
      "call BrazeInAppMessageGate setInAppMessagesEnabled",
      "in-app",
      "listen nothing",
      "text-size Enormous",
      "reload now",
  };
  std::string commands = "# a comment and a blank line are skipped\n\n";
  for (const char* bad : kBad) commands += std::string(bad) + "\n";
  commands += "in-app last\n";
  SimulatorRun run = simulator.run(commands);
  EXPECT_EQ(run.exitStatus, 0);
  ASSERT_EQ(run.errors.size(), std::size(kBad));
  for (size_t i = 0; i < std::size(kBad); ++i) {
    EXPECT_NE(run.errors[i].find("line " + std::to_string(i + 3) + ":"), std::string::npos) << run.errors[i];
  }
  EXPECT_EQ(inAppOutcomes(run), std::vector<std::string>{"last:held"}) << "the run went on after the errors";
}

TEST_F(SimulatorTest, RefusesUnknownOptions) {
  SimulatorRun run = simulator.run("", {"--verbose"});
  EXPECT_NE(run.exitStatus, 0);
  ASSERT_FALSE(run.errors.empty());
  EXPECT_NE(run.errors[0].find("unknown option --verbose"), std::string::npos);
}

}  // namespace
