/*
 * Tests the script bridge. Signature text is parsed into a selector and parameter types, and a
 * script name is taken from it. A ScriptHost dispatches a script call to a registered module's
 * promise method and relays its answer. An event emitter's listener count falls as listeners are
 * removed. Echo and Beacon are subclasses defined here; Echo is registered during static
 * initialisation, before any test starts a host.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/runtime/NSException.h"
#include "platform/script/EventEmitter.h"
#include "platform/script/Module.h"
#include "platform/script/NativeLog.h"
#include "platform/script/ScriptHost.h"

namespace {

// Each case gives signature text, the selector it must yield (each keyword with its colon,
// joined), the parenthesised types in order, and whether it takes a resolver and a rejecter. Text
// with no colon, such as "  reload  ", yields its trimmed name and no types.
TEST(MethodSignature, ParsesSelectorsAndParameterTypes) {
  static const struct {
    const char* signature;
    const char* selector;
    std::vector<std::string> types;
    bool promise;
  } kCases[] = {
      {"setInAppMessagesEnabled:(BOOL)enabled", "setInAppMessagesEnabled:", {"BOOL"}, false},
      {"getSessionTokenWithResolver:(PromiseResolveBlock)resolve rejecter:(PromiseRejectBlock)reject",
       "getSessionTokenWithResolver:rejecter:", {"PromiseResolveBlock", "PromiseRejectBlock"}, true},
      {"addListener:(NSString *)eventName", "addListener:", {"NSString *"}, false},
      {"  reload  ", "reload", {}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.signature);
    MethodSignature parsed = parseMethodSignature(c.signature);
    EXPECT_EQ(parsed.selector, c.selector);
    EXPECT_EQ(parsed.parameterTypes, c.types);
    EXPECT_EQ(parsed.isPromise(), c.promise);
  }
}

// Each text must throw NSException. The cases are: empty text, a keyword with no type or no
// parameter name, a type without parentheses, two words without a colon, a resolver followed by
// another parameter, and a rejecter placed before the resolver.
TEST(MethodSignature, RefusesMalformedText) {
  for (const char* bad : {"", "set:", "set:(BOOL)", "set:BOOL x", "a b", "x:(PromiseResolveBlock)r y:(BOOL)b",
                          "x:(PromiseRejectBlock)r y:(PromiseResolveBlock)s"}) {
    EXPECT_THROW(parseMethodSignature(bad), NSException) << bad;
  }
}

// An empty script name takes the selector's first part without its colon. A given name is kept
// even when the selector begins differently, as "getUserInfoWithResolver:" shows.
TEST(ExportedMethod, EmptyScriptNameIsDerivedFromTheSelector) {
  EXPECT_EQ(scriptNameOf({"", "setInAppMessagesEnabled:(BOOL)enabled", false, nullptr}), "setInAppMessagesEnabled");
  EXPECT_EQ(scriptNameOf({"getUserInfo", "getUserInfoWithResolver:(PromiseResolveBlock)a rejecter:(PromiseRejectBlock)b",
                          false, nullptr}),
            "getUserInfo");
}

// A module of the test's own, on the shared module queue, whose promise answers twice.
class Echo : public BridgeModule {
 public:
  static std::string moduleName() { return "EchoModule"; }
  static std::vector<ExportedMethod> exportedMethods() {
    // The handler resolves twice. The first value, the echoed argument, must be relayed, and the
    // second must be dropped.
    return {{"echo", "echo:(id)value resolver:(PromiseResolveBlock)resolve rejecter:(PromiseRejectBlock)reject", false,
             [](BridgeModule&, const std::vector<Id>& arguments, PromiseResolveBlock resolve, PromiseRejectBlock) {
               ranOffMain = !DispatchQueue::isMainThread();
               resolve(arguments.at(0));
               resolve(nullptr);
             }}};
  }
  // Static, so the capture-less handler can set it; it holds the result of the latest call only.
  static inline bool ranOffMain = false;
};
// The test calls reach the module by its moduleName(), "EchoModule", not by this registration
// name.
const RegisterModule<Echo> registerEcho("Echo");

TEST(ScriptHost, RunsPromiseMethodsOnTheModuleQueueAndAnswersOnce) {
  // Calling main() first makes this thread the main thread, so the handler's isMainThread check
  // can tell the module queue apart.
  DispatchQueue::main();
  TraceCapture trace;
  std::vector<LogEntry> logs;
  // The sink that was replaced is kept so it can be restored at the end.
  auto previous = setLogSink([&](const LogEntry& entry) { logs.push_back(entry); });
  auto host = std::make_shared<ScriptHost>([] { return nullptr; });
  host->start();
  // Start-up work is drained and its trace lines cleared, so only the echo call's lines are
  // compared.
  DispatchQueue::runMainUntilIdle();
  trace.clear();
  host->callMethod("EchoModule", "echo", Json::array({Json{{"a", 1}}}));
  DispatchQueue::runMainUntilIdle();
  EXPECT_TRUE(Echo::ranOffMain);
  // Exactly one resolve line is expected, carrying the first value; the second resolve(nullptr)
  // adds none.
  EXPECT_EQ(trace.lines(), std::vector<Json>{Json::parse(R"({"to":"script","op":"resolve","module":"EchoModule","method":"echo","value":{"a":1}})")});
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back().level, LogLevel::Warning) << "the second answer is dropped with a warning";

  // These calls throw straight from callMethod. echo takes one script argument, since its resolver
  // and rejecter are not counted, so an empty array is wrong. An unknown method or module also
  // throws.
  EXPECT_THROW(host->callMethod("EchoModule", "echo", Json::array()), NSException) << "wrong argument count";
  EXPECT_THROW(host->callMethod("EchoModule", "nope", Json::array()), NSException);
  EXPECT_THROW(host->callMethod("Nope", "echo", Json::array({1})), NSException);
  setLogSink(previous);
}

// An emitter of the test's own that notes when it stops observing its source.
class Beacon : public EventEmitter {
 public:
  bool stopped = false;

 protected:
  // Set when the last listener goes; the test expects it exactly when none are left.
  void stopObserving() override { stopped = true; }
};

// Of three listeners, 2.5 removes two and 0.5 removes none. Counts above three, including
// infinity, remove all. Zero, negative values and NaN remove none.
TEST(EventEmitter, RemoveListenersRemovesAPositiveCountAndAtMostAllThereAre) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  static const struct {
    const char* name;
    double count;
    int left;  // of three listeners
  } kCases[] = {
      {"one", 1, 2},          {"two and a half", 2.5, 1}, {"all", 3, 0},         {"more than there are", 4, 0},
      {"1e300", 1e300, 0},    {"inf", inf, 0},            {"zero", 0, 3},        {"a half", 0.5, 3},
      {"negative", -1, 3},    {"-1e300", -1e300, 3},      {"-inf", -inf, 3},     {"NaN", nan, 3},
  };
  for (const auto& c : kCases) {
    Beacon emitter;
    for (int i = 0; i < 3; ++i) emitter.addListener("event");
    emitter.removeListeners(c.count);
    EXPECT_EQ(emitter.listenerCount(), c.left) << c.name;
    EXPECT_EQ(emitter.stopped, c.left == 0) << c.name;
  }
}

}  // namespace
