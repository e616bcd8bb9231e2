#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ValueJson.h"
#include "platform/sim/LineReader.h"
#include "tests/e2e/SimulatorRun.h"
#include "tests/foundation/BinaryLists.h"
#include "tests/foundation/TestFiles.h"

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
      "in-app \xFF\xFE",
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

// A line longer than any command may hold is not kept: it gets one error line, and the lines after it run.
// Where the limit lies, to the byte, is checked on the line reader itself (streams_test.cpp).
TEST_F(SimulatorTest, ALineOverTheLimitGetsOneErrorLineAndTheRunGoesOn) {
  using sim::kMaxLineBytes;
  static const struct {
    const char* name;
    const char* start;  // the line's first bytes; the rest is filler up to `bytes`
    size_t bytes;
    const char* after;  // the lines that follow
  } kCases[] = {
      {"message id one byte over the limit", "in-app ", kMaxLineBytes + 1, "frobnicate\nin-app next\n"},
      {"last line over the limit, no newline", "in-app ", kMaxLineBytes + (1 << 20), ""},
  };
  for (const auto& c : kCases) {
    std::string line = c.start;
    line.append(c.bytes - line.size(), 'x');
    SimulatorRun run = simulator.run(line + (*c.after ? "\n" : "") + c.after);
    line.clear();
    EXPECT_EQ(run.exitStatus, 0) << c.name;
    std::vector<std::string> expected = {"tallyfold: line 1: the line is longer than 64 MiB, the most a command line may hold"};
    if (*c.after) expected.push_back("tallyfold: line 2: unknown command \"frobnicate\"");
    EXPECT_EQ(run.errors, expected) << c.name;
    EXPECT_EQ(inAppOutcomes(run), *c.after ? std::vector<std::string>{"next:held"} : std::vector<std::string>{})
        << c.name;
  }
}

TEST_F(SimulatorTest, RefusesUnknownOptions) {
  SimulatorRun run = simulator.run("", {"--verbose"});
  EXPECT_NE(run.exitStatus, 0);
  ASSERT_FALSE(run.errors.empty());
  EXPECT_NE(run.errors[0].find("unknown option \"--verbose\""), std::string::npos);
}

// A trace as the simulator writes it, one line each, so that a failure shows the lines that differ.
std::string text(const std::vector<Json>& trace) {
  std::string result;
  for (const Json& line : trace) result += line.dump() + "\n";
  return result;
}

// At launch the main thread makes the window while the script thread makes the modules, and the script
// side makes values of its own later on; yet the same input gives the same trace, object numbers included.
// Runs at once interleave their threads in many ways. Numbered in the order in which objects were made, one
// run in seven to fifteen differed from the first, so 48 runs catch such numbers all but every time.
TEST_F(SimulatorTest, TheSameInputGivesTheSameTrace) {
  const std::string commands =
      "call BrazeInAppMessageGate setInAppMessagesEnabled true\n"
      "listen engagement\nlisten push\n"
      "push {\"n\":[1,{\"a\":\"b\"}]}\n"
      "in-app A\n"
      "oauth-start tallyfold://oauth\nopen tallyfold://oauth?code=1\n"
      "token 0a0b0c\n"
      "reload\n"
      "oauth-start tallyfold://oauth\n"
      "in-app B\n";
  const SimulatorRun first = simulator.run(commands);
  ASSERT_EQ(first.exitStatus, 0);
  EXPECT_TRUE(first.errors.empty()) << first.errors[0];
  constexpr size_t kAtOnce = 16;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    std::array<Simulator, kAtOnce> simulators;  // a fresh container each
    std::array<SimulatorRun, kAtOnce> runs;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kAtOnce; ++i) threads.emplace_back([&, i] { runs[i] = simulators[i].run(commands); });
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < kAtOnce; ++i) {
      EXPECT_EQ(text(runs[i].trace), text(first.trace)) << "round " << round << ", run " << i;
    }
  }
}

}  // namespace

namespace {

// The "to/op" of each line after the launch, with completion answers shown with their result.
std::vector<std::string> afterLaunch(const SimulatorRun& run) {
  std::vector<std::string> result;
  bool launched = false;
  for (const Json& line : run.trace) {
    std::string op = line["to"].get<std::string>() + "/" + line["op"].get<std::string>();
    if (launched) result.push_back(line["to"] == "os" ? op + "=" + line["result"].dump() : op);
    launched = launched || op == "os/did-finish-launching";
  }
  return result;
}

TEST_F(SimulatorTest, OperatingSystemEventsReachTheirRecipientsInOrder) {
  static const struct {
    const char* name;
    const char* commands;
    std::vector<std::string> expected;
  } kCases[] = {
      {"device token", "token 0a0b0c\n",
       {"support-chat/device-token", "engagement/register-device-token", "attribution/register-uninstall",
        "push-bridge/device-token"}},
      {"registration failure", "token-error no valid aps-environment\n", {"push-bridge/registration-error"}},
      {"engagement push", "push {\"ab\":{\"t\":1}}\n", {"engagement/background-notification", "os/fetch-completion=0"}},
      {"other push", "push {\"aps\":{}}\n",
       {"engagement/background-notification", "push-bridge/remote-notification", "os/fetch-completion=1"}},
      {"engagement tap", "tap {\"ab\":{}}\n", {"engagement/notification-response", "os/response-completion=null"}},
      {"other tap", "tap {\"x\":1}\n",
       {"engagement/notification-response", "push-bridge/notification-response", "os/response-completion=null"}},
      {"foreground", "foreground {\"ab\":{}}\n", {"os/presentation-completion=27"}},
      {"url before a flow", "open tallyfold://invoice/1\n",
       {"linking/open-url", "linking/incoming-url", "os/open-url=true"}},
      {"url taken by the flow", "oauth-start tallyfold://oauth\nopen tallyfold://oauth?code=1\n",
       {"oauth/start", "oauth/resume", "os/open-url=true", "script/resolve"}},
      {"url after the bridge is gone", "oauth-start tallyfold://oauth\noauth-release\nopen tallyfold://oauth\n",
       {"oauth/start", "linking/open-url", "linking/incoming-url", "os/open-url=true"}},
      {"web activity with a flow delegate",
       "oauth-start tallyfold://oauth\nactivity NSUserActivityTypeBrowsingWeb https://tallyfold.app/x\n",
       {"oauth/start", "oauth/resume", "linking/continue-user-activity", "linking/incoming-url",
        "os/continue-user-activity=true"}},
      {"orientations", "orientations\nlock-orientation 6\norientations\n",
       {"os/supported-interface-orientations=30", "orientation-lock/lock", "os/supported-interface-orientations=6"}},
      {"push bridge listened to", "listen push\npush {\"n\":1}\nunlisten push\npush {\"n\":2}\n",
       {"engagement/background-notification", "push-bridge/remote-notification", "os/fetch-completion=1",
        "script/event", "engagement/background-notification", "push-bridge/remote-notification",
        "os/fetch-completion=1"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SimulatorRun run = simulator.run(c.commands);
    EXPECT_TRUE(run.errors.empty()) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_EQ(afterLaunch(run), c.expected);
  }
}

TEST_F(SimulatorTest, BadPayloadsAndArgumentsGetAnErrorLineEach) {
  static const char* const kBad[] = {
      "push not json",   "push [1,2]",       "tap \"text\"",  "foreground 3", "token xyz",
      "token abc",       "token-error",      "open nourl",    "activity",     "lock-orientation -1",
      "oauth-start",     "orientations now",
  };
  std::string commands;
  for (const char* bad : kBad) commands += std::string(bad) + "\n";
  commands += "orientations\n";
  SimulatorRun run = simulator.run(commands);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors.size(), std::size(kBad));
  EXPECT_EQ(afterLaunch(run), std::vector<std::string>{"os/supported-interface-orientations=30"});
}

}  // namespace

namespace {

TEST_F(SimulatorTest, MigrationAnswersThroughPromisesFromTheContainer) {
  fs::path parse = simulator.container() / "Library" / "Private Documents" / "Parse";
  fs::create_directories(parse);
  std::ofstream(parse / "installationId") << "5b9f-installation\n";
  SimulatorRun run = simulator.run(
      "call Migration getInstallationId\ncall Migration getSessionToken\ncall Migration getUserInfo\n"
      "call Migration getDatabases\n");
  EXPECT_TRUE(run.errors.empty());
  std::vector<Json> answers;
  for (const Json& line : run.trace) {
    if (line["op"] == "resolve") answers.push_back(line);
  }
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], Json::parse(R"({"to":"script","op":"resolve","module":"Migration","method":"getInstallationId","value":"5b9f-installation\n"})"));
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(answers[i]["value"], nullptr) << answers[i].dump() << ": nothing to hand over";
}

}  // namespace

namespace {

// What stands in place of a file that the app reads whole, where it cannot be read whole.
enum class Unreadable { kFifo, kLinkToDevZero, kSparseTebibyte };
void makeUnreadable(const fs::path& path, Unreadable kind) {
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Unreadable::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
      break;
    case Unreadable::kLinkToDevZero:
      fs::create_symlink("/dev/zero", path);
      break;
    case Unreadable::kSparseTebibyte:
      std::ofstream{path};
      fs::resize_file(path, uintmax_t{1} << 40);
      break;
  }
}

// A bundle file that is no regular file, or too large to hold, reads as missing: the launch neither blocks
// on a FIFO nor reads /dev/zero without end nor gives up, and its trace is that of a launch without the file.
TEST_F(SimulatorTest, ABundleFileThatIsNoRegularFileLaunchesAsAMissingOne) {
  static const struct {
    const char* name;
    const char* file;
    Unreadable kind;
  } kCases[] = {
      {"Info.plist as a FIFO", "Info.plist", Unreadable::kFifo},
      {"Info.plist as a link to /dev/zero", "Info.plist", Unreadable::kLinkToDevZero},
      {"Info.plist of 1 TiB (sparse)", "Info.plist", Unreadable::kSparseTebibyte},
      {"main.jsbundle as a FIFO", "main.jsbundle", Unreadable::kFifo},
      {"main.jsbundle as a link to /dev/zero", "main.jsbundle", Unreadable::kLinkToDevZero},
      {"main.jsbundle of 1 TiB (sparse)", "main.jsbundle", Unreadable::kSparseTebibyte},
  };
  const fs::path scratch = testfiles::freshDirectory("bundles");
  for (const auto& c : kCases) {
    const fs::path bundle = scratch / "Tallyfold.app";
    fs::remove_all(bundle);
    fs::copy(fs::path(TALLYFOLD_EXECUTABLE).parent_path() / "Tallyfold.app", bundle, fs::copy_options::recursive);
    fs::remove(bundle / c.file);
    SimulatorRun missing = simulator.run("", {"--bundle", bundle.string()});
    ASSERT_FALSE(missing.trace.empty()) << c.name;
    EXPECT_EQ(missing.ops().back(), "os/did-finish-launching") << c.name;
    makeUnreadable(bundle / c.file, c.kind);
    SimulatorRun run = simulator.run("", {"--bundle", bundle.string()});
    EXPECT_EQ(run.exitStatus, 0) << c.name;
    EXPECT_EQ(run.trace, missing.trace) << c.name;
    EXPECT_EQ(run.errors, missing.errors) << c.name;
  }
  fs::remove_all(scratch);
}

}  // namespace

namespace {

// The built bundle's identifier, which names the preferences file.
std::string bundleIdentifier() {
  fs::path infoPlist = fs::path(TALLYFOLD_EXECUTABLE).parent_path() / "Tallyfold.app" / "Info.plist";
  auto info = as<NSDictionary>(PropertyList::read(testfiles::readBytes(infoPlist)));
  const std::string* identifier = info ? stringValue(info->objectForKey("CFBundleIdentifier")) : nullptr;
  return identifier ? *identifier : std::string();
}

// What the earlier app's identity record can hold: values that are small to read but would be huge to
// hand over whole, and text that is no UTF-8. Each call is answered and the run goes on.
TEST_F(SimulatorTest, HostileIdentityRecordsAreAnsweredAndTheRunGoesOn) {
  const Json token = {{"sessionToken", "r:4f1c"}, {"objectId", "u8XK2"}, {"accountId", "acct-17"}};
  static const struct {
    const char* fixture;
    Json sessionToken;
    Json userInfo;
    const char* logged;  // part of the native log's line, or null when nothing is logged
  } kCases[] = {
      {"identity-doubling-token.archive", nullptr, {{"email", "ada@example.com"}},
       "The answer of Migration.getSessionToken is not handed to the script"},
      {"identity-high-byte-key.archive", token, {{"email", {{"[\"K\xEF\xBF\xBD" "EY\"]", "v"}}}}, nullptr},
  };
  const fs::path prefs = simulator.container() / "Library" / "Preferences" / (bundleIdentifier() + ".plist");
  for (const auto& c : kCases) {
    auto archive = NSData::make(testfiles::fixture(c.fixture));
    testfiles::writeBytes(prefs, PropertyList::writeBinary(NSDictionary::make({{NSString::make("cached-identity"), archive}})));
    SimulatorRun run = simulator.run("call Migration getSessionToken\ncall Migration getUserInfo\n");
    EXPECT_EQ(run.exitStatus, 0) << c.fixture;
    std::vector<Json> values;
    for (const Json& line : run.trace) {
      if (line["op"] == "resolve") values.push_back(line["value"]);
    }
    EXPECT_EQ(values, (std::vector<Json>{c.sessionToken, c.userInfo})) << c.fixture;
    if (c.logged) {
      ASSERT_EQ(run.errors.size(), 1u) << c.fixture;
      EXPECT_NE(run.errors[0].find(c.logged), std::string::npos) << run.errors[0];
    } else {
      EXPECT_TRUE(run.errors.empty()) << c.fixture << ": " << (run.errors.empty() ? "" : run.errors[0]);
    }
  }
}

// Preferences that hold a valid identity and, beside it, a chain of `links` arrays, each holding the one
// before it, every link also listed in one flat array: met at depth 3 at most, yet `links` tall. Built byte
// by byte, as Python's plistlib lays it out: no writer here nests that deep.
std::vector<uint8_t> preferencesWithSharedChain(size_t links, const std::vector<uint8_t>& identity) {
  using testfiles::arrayObject;
  using testfiles::markerWithCount;
  auto withBytes = [](uint8_t marker, const std::string& bytes) {
    std::vector<uint8_t> object = markerWithCount(marker, bytes.size());
    object.insert(object.end(), bytes.begin(), bytes.end());
    return object;
  };
  constexpr uint64_t kFirstLink = 5;
  std::vector<uint64_t> all;
  for (uint64_t i = 0; i < links; ++i) all.push_back(kFirstLink + i);
  std::vector<uint8_t> root = markerWithCount(0xD0, 2);  // {"chain": the flat list, "cached-identity": the archive}
  for (uint64_t ref : {1, 2, 3, 4}) testfiles::appendBigEndian(root, ref, 4);
  std::vector<std::vector<uint8_t>> objects{root,
                                            withBytes(0x50, "chain"),
                                            withBytes(0x50, "cached-identity"),
                                            arrayObject(all, 4),
                                            withBytes(0x40, std::string(identity.begin(), identity.end())),
                                            arrayObject({}, 4)};
  for (uint64_t i = 1; i < links; ++i) objects.push_back(arrayObject({kFirstLink + i - 1}, 4));
  return testfiles::binaryList(objects, 0, 4);
}

// A value far taller than the readers take, reached through sharing: the preferences read as damaged, the
// identity methods answer null, and the run goes on.
TEST_F(SimulatorTest, ATallValueSharedInThePreferencesIsRefusedAndTheRunGoesOn) {
  const fs::path prefs = simulator.container() / "Library" / "Preferences" / (bundleIdentifier() + ".plist");
  testfiles::writeBytes(prefs, preferencesWithSharedChain(300'000, testfiles::fixture("identity-all.archive")));
  SimulatorRun run = simulator.run("call Migration getUserInfo\ncall Migration getSessionToken\nin-app last\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(run.errors.empty());
  std::vector<Json> values;
  for (const Json& line : run.trace) {
    if (line["op"] == "resolve") values.push_back(line["value"]);
  }
  EXPECT_EQ(values, (std::vector<Json>{nullptr, nullptr}));
  EXPECT_EQ(inAppOutcomes(run), std::vector<std::string>{"last:held"}) << "the run went on";
  // A short chain is no harm: the same file answers the identity.
  testfiles::writeBytes(prefs, preferencesWithSharedChain(100, testfiles::fixture("identity-all.archive")));
  run = simulator.run("call Migration getUserInfo\n");
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back()["value"], Json({{"email", "ada@example.com"}}));
}

// The preferences or the installation identifier in a form that cannot be read whole: every call is
// answered once, with null, and the run goes on.
TEST_F(SimulatorTest, AContainerFileThatCannotBeReadWholeAnswersNull) {
  static const struct {
    const char* name;
    bool preferences;  // otherwise the installation identifier
    Unreadable kind;
  } kCases[] = {
      {"preferences as a FIFO", true, Unreadable::kFifo},
      {"preferences as a link to /dev/zero", true, Unreadable::kLinkToDevZero},
      {"preferences of 1 TiB (sparse)", true, Unreadable::kSparseTebibyte},
      {"installation identifier as a FIFO", false, Unreadable::kFifo},
      {"installation identifier as a link to /dev/zero", false, Unreadable::kLinkToDevZero},
      {"installation identifier of 1 TiB (sparse)", false, Unreadable::kSparseTebibyte},
  };
  const fs::path prefs = simulator.container() / "Library" / "Preferences" / (bundleIdentifier() + ".plist");
  const fs::path installationId = simulator.container() / "Library" / "Private Documents" / "Parse" / "installationId";
  for (const auto& c : kCases) {
    const fs::path file = c.preferences ? prefs : installationId;
    makeUnreadable(file, c.kind);
    const std::string call = c.preferences ? "call Migration getSessionToken\n" : "call Migration getInstallationId\n";
    SimulatorRun run = simulator.run(call + call + "in-app last\n");
    fs::remove(file);
    EXPECT_EQ(run.exitStatus, 0) << c.name;
    EXPECT_TRUE(run.errors.empty()) << c.name << ": " << (run.errors.empty() ? "" : run.errors[0]);
    std::vector<Json> values;
    for (const Json& line : run.trace) {
      if (line["op"] == "resolve") values.push_back(line["value"]);
    }
    EXPECT_EQ(values, (std::vector<Json>{nullptr, nullptr})) << c.name;
    EXPECT_EQ(inAppOutcomes(run), std::vector<std::string>{"last:held"}) << c.name << ": the run went on";
  }
}

// Arguments nested far deeper than any notification or call needs: one error line each, and the run goes on.
TEST_F(SimulatorTest, DeeplyNestedArgumentsGetAnErrorLineEach) {
  constexpr size_t kDepth = 20'000;
  std::string object;
  std::string array;
  for (size_t i = 0; i < kDepth; ++i) object += "{\"a\":", array += "[";
  object += "1", array += "1";
  object += std::string(kDepth, '}');
  array += std::string(kDepth, ']');
  const std::string kBad[] = {
      "push " + object,
      "tap " + object,
      "foreground " + object,
      "call BrazeInAppMessageGate setInAppMessagesEnabled " + array,
      "call EngagementBridge subscribeToInAppMessages " + object,
  };
  std::string commands;
  for (const std::string& bad : kBad) commands += bad + "\n";
  commands += "in-app last\n";
  SimulatorRun run = simulator.run(commands);
  EXPECT_EQ(run.exitStatus, 0);
  ASSERT_EQ(run.errors.size(), std::size(kBad));
  for (const std::string& error : run.errors) EXPECT_NE(error.find("nested more than"), std::string::npos) << error;
  EXPECT_EQ(inAppOutcomes(run), std::vector<std::string>{"last:held"}) << "the run went on after the errors";
}

}  // namespace
