/*
 * Turns each command line into a call on the app's delegate, its notification-centre delegate or a
 * script-host module, and reports every problem on standard error. When this file's statics are
 * initialized, it registers makeSimulator as the input-source factory. That factory parses the
 * options, opens the script, prepares the container and main bundle, and points the trace sink at
 * a TraceOutput it shares with the Simulator. The application loop then calls runOnce once per
 * step. Each call reads one line through LineReader and hands it to runCommand, which looks the
 * first word up in kCommands and calls that handler with the rest of the line.
 */
#include "platform/sim/Simulator.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Trace.h"
#include "platform/foundation/ValueJson.h"
#include "platform/script/ScriptHost.h"
#include "platform/sim/CommandJson.h"
#include "platform/sim/LineReader.h"
#include "platform/sdk/engagement/EngagementBridge.h"
#include "platform/uikit/UIKit.h"
#include "platform/usernotifications/UserNotifications.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

// Printed under the message whenever parseOptions refuses the command line.
const char* const kUsage = "usage: tallyfold [--container DIR] [--bundle DIR] [--script FILE]";

// What the script's "listen NAME" reaches: a module and the event it listens to.
struct Listenable {
  const char* module;
  const char* event;
};
// Keyed by the word after listen or unlisten. Listen calls the module's addListener with the
// event; unlisten calls its removeListeners.
const std::map<std::string, Listenable> kListenables = {
    {"engagement", {"EngagementBridge", "inAppMessageReceived"}},
    {"push", {"PushBridge", "notification"}},
};

// Strips spaces, tabs and carriage returns at both ends, so a line ending in CRLF loses its CR.
// All-blank text gives an empty view. For example, two spaces, push {}, then a carriage return
// gives push {}.
std::string_view trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return std::string_view();
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Splits off the first word of `rest`.
std::string nextWord(std::string_view& rest) {
  // Trimming first means leading blanks never produce an empty word; only an empty rest does. For
  // example, rest "open  x:y " gives the word "open" and leaves rest "x:y".
  rest = trim(rest);
  size_t space = rest.find_first_of(" \t");
  std::string word(rest.substr(0, space));
  // With no space, the whole rest is the word and rest becomes empty. Handlers test rest.empty()
  // to refuse extra words.
  rest = space == std::string_view::npos ? std::string_view() : trim(rest.substr(space));
  return word;
}

// Raises instead of returning null, so callers can chain callMethod directly. runCommand turns the
// exception into this command's error message.
std::shared_ptr<ScriptHost> requireHost() {
  auto host = ScriptHost::current();
  if (!host) NSException::raise(NSInternalInconsistencyException, "the script host is not running");
  return host;
}

// Accepts a category's full name or the name without its UIContentSizeCategory prefix. So Large
// and UIContentSizeCategoryLarge both give UIContentSizeCategoryLarge. The empty string means no
// match.
std::string contentSizeCategory(const std::string& name) {
  for (const std::string& category : kContentSizeCategories) {
    if (category == name || category == "UIContentSizeCategory" + name) return category;
  }
  return std::string();
}

using Handler = std::string (*)(std::string_view& rest);

// A missing delegate is refused too, because every caller sends it a callback. The raised message
// ends the command, not the run.
std::shared_ptr<UIApplication> requireApplication() {
  auto application = UIApplication::sharedApplication();
  if (!application || !application->delegate()) {
    NSException::raise(NSInternalInconsistencyException, "the app is not running");
  }
  return application;
}

std::shared_ptr<UNUserNotificationCenterDelegate> requireCenterDelegate() {
  auto delegate = UNUserNotificationCenter::currentNotificationCenter()->delegate();
  if (!delegate) NSException::raise(NSInternalInconsistencyException, "the notification centre has no delegate");
  return delegate;
}

// What the operating system receives back from the app.
void traceToOs(const char* op, Json result) { Trace::record("os", op, Json{{"result", std::move(result)}}); }

// A JSON object argument as a payload dictionary, or an error message.
std::string parsePayload(std::string_view text, std::shared_ptr<NSDictionary>& payload) {
  Json json;
  if (std::string why = parseCommandJson(text, json); !why.empty()) return "the payload is refused: " + why;
  // Error texts come from parseCommandJson. A valid value that is not an object, such as an array
  // or a number, is refused here because the payload becomes a dictionary.
  if (!json.is_object()) return "the payload must be a JSON object: " + quotedForMessage(text);
  payload = as<NSDictionary>(fromJson(json));
  return std::string();
}

std::shared_ptr<UNNotification> notificationWith(const std::shared_ptr<NSDictionary>& payload) {
  // Counts across the whole run, so each notification made gets a distinct request identifier:
  // notification-1, notification-2 and so on.
  static int counter = 0;
  auto content = std::make_shared<UNNotificationContent>(payload);
  return std::make_shared<UNNotification>(
      std::make_shared<UNNotificationRequest>("notification-" + std::to_string(++counter), content));
}

std::string token(std::string_view& rest) {
  std::string hex = nextWord(rest);
  // The token must be the only word, with an even count of hex digits in either case. For example,
  // 0aFF gives two bytes.
  if (hex.empty() || !rest.empty() || hex.size() % 2 != 0 ||
      hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return "token takes the device token as an even number of hex digits";
  }
  // Every recipient traces the token converted to JSON: its hex text, two bytes of the budget per byte.
  if (hex.size() > JsonBudget{}.bytes) {
    return "the device token is refused: its hex text is larger than the app converts";
  }
  // Maps a checked hex digit to its value. OR with 0x20 lowers an uppercase letter, so A and a
  // both give 10.
  auto digit = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); };
  std::vector<uint8_t> bytes(hex.size() / 2);
  // Each byte joins two digits, high digit first. For example, "3f" gives 3 << 4 | 15 = 63.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
  auto application = requireApplication();
  application->delegate()->applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, NSData::make(bytes));
  return std::string();
}

std::string tokenError(std::string_view& rest) {
  // Everything after the command word, inner spaces included, is the error's text.
  if (rest.empty()) return "token-error takes the error's text";
  auto application = requireApplication();
  auto error = std::make_shared<NSError>("NSCocoaErrorDomain", 3000, std::string(rest));
  application->delegate()->applicationDidFailToRegisterForRemoteNotificationsWithError(application, error);
  return std::string();
}

std::string push(std::string_view& rest) {
  std::shared_ptr<NSDictionary> payload;
  if (std::string error = parsePayload(rest, payload); !error.empty()) return error;
  auto application = requireApplication();
  // The delegate owes the handler one call, and each call is traced as the fetch result the
  // operating system got back.
  application->delegate()->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
      application, payload, [](UIBackgroundFetchResult result) { traceToOs("fetch-completion", result); });
  return std::string();
}

std::string tap(std::string_view& rest) {
  std::shared_ptr<NSDictionary> payload;
  if (std::string error = parsePayload(rest, payload); !error.empty()) return error;
  auto delegate = requireCenterDelegate();
  // A tap is modelled as a response with the default action on a fresh notification built from the
  // payload.
  auto response = std::make_shared<UNNotificationResponse>(notificationWith(payload), UNNotificationDefaultActionIdentifier);
  delegate->userNotificationCenterDidReceiveNotificationResponseWithCompletionHandler(
      UNUserNotificationCenter::currentNotificationCenter(), response, [] { traceToOs("response-completion", nullptr); });
  return std::string();
}

std::string foreground(std::string_view& rest) {
  std::shared_ptr<NSDictionary> payload;
  if (std::string error = parsePayload(rest, payload); !error.empty()) return error;
  auto delegate = requireCenterDelegate();
  // The presentation options the delegate answers with are traced through the completion handler.
  delegate->userNotificationCenterWillPresentNotificationWithCompletionHandler(
      UNUserNotificationCenter::currentNotificationCenter(), notificationWith(payload),
      [](UNNotificationPresentationOptions options) { traceToOs("presentation-completion", options); });
  return std::string();
}

std::string open(std::string_view& rest) {
  std::string text = nextWord(rest);
  auto url = NSURL::URLWithString(text);
  // A word that URLWithString refuses and an extra word after the URL both give this same message.
  if (!url || !rest.empty()) return "open takes one URL with a scheme";
  auto application = requireApplication();
  bool handled = application->delegate()->applicationOpenURLOptions(application, url, std::make_shared<NSDictionary>());
  // The delegate's boolean answer is traced as what the operating system received.
  traceToOs("open-url", handled);
  return std::string();
}

std::string activity(std::string_view& rest) {
  // TYPE is required and URL is optional; a third word is refused. With no second word, url stays
  // null and the activity carries no webpage URL.
  std::string type = nextWord(rest);
  std::string text = nextWord(rest);
  if (type.empty() || !rest.empty()) return "activity takes TYPE [URL]";
  std::shared_ptr<NSURL> url;
  if (!text.empty()) {
    url = NSURL::URLWithString(text);
    if (!url) return "not a URL: " + quotedForMessage(text);
  }
  auto application = requireApplication();
  bool handled = application->delegate()->applicationContinueUserActivityRestorationHandler(
      application, std::make_shared<NSUserActivity>(type, url),
      [](const std::vector<Id>& objects) { traceToOs("restoration-handler", objects.size()); });
  traceToOs("continue-user-activity", handled);
  return std::string();
}

std::string orientations(std::string_view& rest) {
  if (!rest.empty()) return "orientations takes no argument";
  auto application = requireApplication();
  auto delegate = application->delegate();
  traceToOs("supported-interface-orientations",
            delegate->applicationSupportedInterfaceOrientationsForWindow(application, delegate->window()));
  return std::string();
}

std::string oauthStart(std::string_view& rest) {
  std::string redirect = nextWord(rest);
  // The redirect must parse as a URL, but it is passed on as the text given.
  if (redirect.empty() || !rest.empty() || !NSURL::URLWithString(redirect)) return "oauth-start takes one redirect URL";
  requireHost()->callMethod("OAuthBridge", "authorize", Json::array({redirect}));
  return std::string();
}

std::string oauthRelease(std::string_view& rest) {
  if (!rest.empty()) return "oauth-release takes no argument";
  requireHost()->recreateModule("OAuthBridge");
  return std::string();
}

std::string lockOrientation(std::string_view& rest) {
  std::string mask = nextWord(rest);
  // At most nine decimal digits keep the value below 1,000,000,000. So std::stol can neither throw
  // out of range nor return a negative value. Signs and spaces already fail the digit check.
  if (mask.empty() || !rest.empty() || mask.size() > 9 || mask.find_first_not_of("0123456789") != std::string::npos) {
    return "lock-orientation takes a mask, a whole number";
  }
  requireHost()->callMethod("OrientationLock", "lockToOrientations", Json::array({std::stol(mask)}));
  return std::string();
}

std::string inApp(std::string_view& rest) {
  std::string id = nextWord(rest);
  if (id.empty() || !rest.empty()) return "in-app takes one message id";
  auto instance = EngagementBridge::engagementInstance();
  // A missing instance or a missing presenter is reported as an input error, not raised.
  if (!instance || !instance->inAppMessagePresenter()) return "the engagement service has no in-app message presenter";
  instance->inAppMessagePresenter()->present(std::make_shared<InAppMessage>(id));
  return std::string();
}

std::string call(std::string_view& rest) {
  std::string module = nextWord(rest);
  std::string method = nextWord(rest);
  if (module.empty() || method.empty()) return "call takes MODULE METHOD [ARG]";
  Json arguments = Json::array();
  // Whatever follows METHOD, inner spaces included, is parsed as one JSON value and becomes the
  // single argument. With nothing after METHOD, the method gets an empty argument list.
  if (!rest.empty()) {
    Json argument;
    if (std::string why = parseCommandJson(rest, argument); !why.empty()) return "the argument is refused: " + why;
    arguments.push_back(argument);
  }
  requireHost()->callMethod(module, method, arguments);
  return std::string();
}

std::string listen(std::string_view& rest, bool on) {
  std::string name = nextWord(rest);
  auto found = kListenables.find(name);
  // An unknown name and a trailing word give the same message, which quotes the name.
  if (found == kListenables.end() || !rest.empty()) return "nothing to listen to under " + quotedForMessage(name);
  const Listenable& target = found->second;
  if (on) {
    requireHost()->callMethod(target.module, "addListener", Json::array({target.event}));
  } else {
    requireHost()->callMethod(target.module, "removeListeners", Json::array({1}));
  }
  return std::string();
}
std::string listenOn(std::string_view& rest) { return listen(rest, true); }
std::string listenOff(std::string_view& rest) { return listen(rest, false); }

std::string subscribeInApp(std::string_view& rest) {
  if (!rest.empty()) return "subscribe-in-app takes no argument";
  requireHost()->callMethod("EngagementBridge", "subscribeToInAppMessages", Json::array({true}));
  return std::string();
}

std::string reload(std::string_view& rest) {
  if (!rest.empty()) return "reload takes no argument";
  requireHost()->reload();
  return std::string();
}

std::string textSize(std::string_view& rest) {
  std::string name = nextWord(rest);
  std::string category = contentSizeCategory(name);
  if (category.empty() || !rest.empty()) return "unknown text size " + quotedForMessage(name);
  // Setting the system category calls every content-size observer synchronously, before the
  // command returns.
  UIApplication::setSystemContentSizeCategory(category);
  return std::string();
}

// runCommand looks this up with the first word of a line. Each handler gets the rest of the line,
// trimmed, and returns an error message or an empty string.
const std::map<std::string, Handler> kCommands = {
    {"in-app", inApp},
    {"call", call},
    {"listen", listenOn},
    {"unlisten", listenOff},
    {"subscribe-in-app", subscribeInApp},
    {"reload", reload},
    {"text-size", textSize},
    {"token", token},
    {"token-error", tokenError},
    {"push", push},
    {"tap", tap},
    {"foreground", foreground},
    {"open", open},
    {"activity", activity},
    {"orientations", orientations},
    {"oauth-start", oauthStart},
    {"oauth-release", oauthRelease},
    {"lock-orientation", lockOrientation},
};

// Where the trace goes: standard output, one JSON line each. The first write that fails is remembered and
// every later line is dropped, so the run can end at once with the reason.
class TraceOutput {
 public:
  void write(const Json& line) {
    if (failure_ != 0) return;
    // Dumps compactly with no indent, keeps non-ASCII bytes as they are, and replaces invalid
    // UTF-8 instead of throwing. So each record is exactly one line.
    std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Flushed after every line, so a reader sees each record as soon as it is made. A failing
    // output also shows up at the very write that failed.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fputc('\n', stdout) == EOF ||
        std::fflush(stdout) != 0) {
      // A failure that leaves errno at 0 is recorded as EIO, so failure() is non-zero once any
      // write has failed.
      failure_ = errno != 0 ? errno : EIO;
    }
  }
  // The errno of the write that failed, or 0.
  int failure() const { return failure_; }

 private:
  int failure_ = 0;  // the sink is called on the main thread alone, where the run reads it
};

// An error line on standard error, with every control byte that is still in `message` escaped.
void reportError(const std::string& where, const std::string& message) {
  // `where` is empty or "line N: ".
  std::string line = "tallyfold: " + where + message;
  std::string shown;
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  shown += '\n';
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

// A failed read of the commands or write of the trace ends the run with this status (sysexits' EX_IOERR).
constexpr int kInputOutputError = 74;

// Handles one command line per runOnce. The loop runs the main queue until idle after each call,
// so a command's effects finish before the next line is read. The exit status stays 0 unless a
// read of the commands or a write of the trace fails.
class Simulator : public UIApplicationInputSource {
 public:
  // Reads the commands from `fd`, which it closes unless it is standard input.
  Simulator(int fd, std::shared_ptr<TraceOutput> output) : fd_(fd), lines_(fd), output_(std::move(output)) {}
  ~Simulator() override {
    // Standard input stays open for the process. A script file that makeSimulator opened is closed
    // here.
    if (fd_ != STDIN_FILENO) ::close(fd_);
  }

  bool runOnce() override {
    // Checked before reading, so no line is run after a trace write has failed.
    if (traceFailed()) return false;
    std::string line;
    LineReader::Status status = lines_.next(line);
    if (status == LineReader::Status::kEnd) {
      traceFailed();  // a failure in the last command's lines still sets the exit status
      return false;
    }
    if (status == LineReader::Status::kError) {
      // A read error ends the run with the I/O error status, unlike a normal end of input, which
      // leaves it at 0.
      reportError("", std::string("cannot read the commands: ") + std::strerror(lines_.readError()));
      exitStatus_ = kInputOutputError;
      return false;
    }
    // Every line read is counted, blank, comment and too-long lines included, so the number
    // matches the line's place in the input.
    ++lineNumber_;
    std::string error = status == LineReader::Status::kTooLong
                            ? "the line is longer than " + std::to_string(kMaxLineBytes >> 20) +
                                  " MiB, the most a command line may hold"
                            : runCommand(line);
    // An error in the input never ends the run; runOnce still answers true.
    if (!error.empty()) reportError("line " + std::to_string(lineNumber_) + ": ", error);
    return true;
  }

  int exitStatus() const override { return exitStatus_; }

 private:
  // Once a write of the trace has failed, says so and sets the exit status; the run then ends.
  bool traceFailed() {
    // Reports only once: the exitStatus_ set here keeps later calls silent, though they still
    // answer true.
    if (output_->failure() == 0) return false;
    if (exitStatus_ == 0) {
      reportError("", std::string("cannot write the trace: ") + std::strerror(output_->failure()));
      exitStatus_ = kInputOutputError;
    }
    return true;
  }

  int fd_;
  LineReader lines_;
  std::shared_ptr<TraceOutput> output_;
  int lineNumber_ = 0;
  int exitStatus_ = 0;
};

void prepareContainer(const std::string& container) {
  std::error_code ignored;
  // Creation errors are dropped, so a directory that already exists, or one that cannot be made,
  // does not stop the start.
  fs::create_directories(fs::path(container) / "Documents", ignored);
  fs::create_directories(fs::path(container) / "Library" / "Preferences", ignored);
}

// UIApplicationMain calls this before the application launches, so the home directory and main
// bundle are set before the delegate's launch handler runs. A bad option or a script that cannot
// be opened exits the process at once, with a message.
std::unique_ptr<UIApplicationInputSource> makeSimulator(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tallyfold: %s\n%s\n", error.c_str(), kUsage);
    std::exit(64);
  }
  int script = STDIN_FILENO;
  if (!options.script.empty()) {
    // O_CLOEXEC keeps the script descriptor out of any program this process executes.
    script = ::open(options.script.c_str(), O_RDONLY | O_CLOEXEC);
    if (script < 0) {
      std::fprintf(stderr, "tallyfold: cannot read the script %s\n", options.script.c_str());
      std::exit(66);
    }
  }
#ifdef __GLIBC__
  // Buffers of 128 KiB and more (a long line, its copies) are mapped on their own and go back to the
  // system when freed. Setting the threshold keeps glibc from raising it after the first such buffer is
  // freed, which would put the next long line's buffers on the heap and keep them there.
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
  prepareContainer(options.container);
  // Stored as absolute paths, so a later change of working directory does not move the home or the
  // bundle.
  setHomeDirectory(fs::absolute(options.container).string());
  NSBundle::setMainBundlePath(fs::absolute(options.bundle).string());
  // The trace sink and the Simulator share one TraceOutput, so the failure the sink records is the
  // one that runOnce checks.
  auto output = std::make_shared<TraceOutput>();
  Trace::setSink([output](const Json& line) { output->write(line); });
  return std::make_unique<Simulator>(script, output);
}

// Runs while this file's statics are initialized, so linking the file in is enough to make the
// simulator the input source. UIApplicationMain reads the factory later.
const bool registered = [] {
  setInputSourceFactory(makeSimulator);
  return true;
}();

}  // namespace

std::string defaultContainer() {
  // When HOME is unset or empty, the working directory is the base instead.
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.tallyfold/container";
}

std::string defaultBundle() {
  std::error_code error;
  // Reads the executable's own path on Linux. When that cannot be read, the bundle is looked for
  // under the current directory.
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return ((error ? fs::current_path() : exe.parent_path()) / "Tallyfold.app").string();
}

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
  // Defaults are set on every call, so values never carry over from an earlier call. A repeated
  // flag keeps its last value.
  options.container = defaultContainer();
  options.bundle = defaultBundle();
  options.script.clear();
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    std::string* target = flag == "--container" ? &options.container
                          : flag == "--bundle"  ? &options.bundle
                          : flag == "--script"  ? &options.script
                                                : nullptr;
    if (!target) {
      error = "unknown option " + quotedForMessage(flag);
      return false;
    }
    // Every flag takes the next argument as its value, which must be non-empty. An argument that
    // itself looks like a flag is still taken as the value.
    if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
      error = flag + " needs a value";
      return false;
    }
    *target = argv[++i];
  }
  return true;
}

std::string runCommand(const std::string& line) {
  // Lines that are blank after trimming, or that start with #, are skipped without error.
  std::string_view rest = trim(line);
  if (rest.empty() || rest[0] == '#') return std::string();
  // UTF-8 is checked on the whole untrimmed line before any handler sees it.
  if (!isValidUtf8(line)) return "the command is not UTF-8 text";
  std::string word = nextWord(rest);
  auto found = kCommands.find(word);
  if (found == kCommands.end()) return "unknown command " + quotedForMessage(word);
  // Both kinds of exception become this command's error message, so a raise inside a handler or
  // the app ends only this command.
  try {
    return found->second(rest);
  } catch (const NSException& exception) {
    return exception.reason();
  } catch (const std::exception& exception) {
    return exception.what();
  }
}

}  // namespace sim
