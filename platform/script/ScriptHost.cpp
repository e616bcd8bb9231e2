/*
 * Runs the script side of the app: start and reload read the bundle, create one instance per
 * registered module and trace the text-size state, and callMethod turns a script call into a
 * queued native call. Instances live in modules_, keyed by script name and guarded by mutex_. Most
 * are created on the serial script queue, so an instance can be missing for a while after start,
 * reload or recreateModule. A call is checked on the caller's thread, hops to the script queue to
 * find its instance, then runs on the module's method queue, and a promise's answer is traced back
 * on the script queue.
 */
#include "platform/script/ScriptHost.h"

#include <optional>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/ValueJson.h"
#include "platform/runtime/NSException.h"
#include "platform/script/NativeLog.h"
#include "platform/uikit/UIKit.h"

namespace {
std::mutex& currentMutex() {
  static auto* m = new std::mutex();
  return *m;
}
// Weak, so being current does not keep a host alive; once it is gone, current() answers null.
std::weak_ptr<ScriptHost>& currentHost() {
  static auto* host = new std::weak_ptr<ScriptHost>();
  return *host;
}

// Falls back to the system's category when there is no shared application.
std::string applicationCategory() {
  auto application = UIApplication::sharedApplication();
  return application ? application->preferredContentSizeCategory() : UIApplication::systemContentSizeCategory();
}

void traceMultiplier() {
  std::string category = applicationCategory();
  Trace::record("script", "text-multiplier", Json{{"category", category}, {"multiplier", textSizeMultiplier(category)}});
}

void traceFontScale(const std::string& category) {
  Trace::record("script", "font-scale", Json{{"category", category}, {"value", textSizeMultiplier(category)}});
}

// The queue a module's methods run on: its own, or the shared serial module queue when it names none.
std::shared_ptr<DispatchQueue> queueOf(const std::shared_ptr<BridgeModule>& instance) {
  auto own = instance->methodQueue();
  return own ? own : sharedModuleQueue();
}

// Invalidates `instance` on its method queue; the queued task holds it until then.
void invalidateOnItsQueue(const std::shared_ptr<BridgeModule>& instance) {
  queueOf(instance)->async([instance] { instance->invalidate(); });
}

[[noreturn]] void badCall(const std::string& what) { NSException::raise(NSInvalidArgumentException, what); }

// The script's argument converted for a parameter of `type`, or a raised NSException.
Id convertArgument(const std::string& type, const Json& value, const std::string& where) {
  if (type == "BOOL") {
    if (value.is_boolean()) return NSNumber::make(value.get<bool>());
    if (value.is_number()) return NSNumber::make(value.get<double>() != 0);
    badCall(where + " expects a boolean");
  }
  if (type == "double") {
    if (value.is_number()) return NSNumber::make(value.get<double>());
    badCall(where + " expects a number");
  }
  if (type == "NSString *") {
    if (value.is_string()) return fromJson(value);
    badCall(where + " expects a string");
  }
  if (type == "NSDictionary *") {
    if (value.is_object()) return fromJson(value);
    badCall(where + " expects an object");
  }
  if (type == "NSArray *") {
    if (value.is_array()) return fromJson(value);
    badCall(where + " expects an array");
  }
  if (type == "id") return fromJson(value);
  badCall(where + " has a parameter type the framework cannot convert: " + type);
}
}  // namespace

ScriptHost::ScriptHost(BundleURLProvider bundleURL)
    : bundleURL_(std::move(bundleURL)), scriptQueue_(DispatchQueue::serial("script.js")) {}

// The host whose start() ran last, while that host still exists.
std::shared_ptr<ScriptHost> ScriptHost::current() {
  std::lock_guard<std::mutex> lock(currentMutex());
  return currentHost().lock();
}

// Becomes the current host first, then reads the bundle, makes or queues the modules and traces
// the layout. shared_from_this needs the host to be owned by a shared_ptr already.
void ScriptHost::start() {
  {
    std::lock_guard<std::mutex> lock(currentMutex());
    currentHost() = std::static_pointer_cast<ScriptHost>(shared_from_this());
  }
  loadBundle();
  createModules();
  layOutSurface();
  std::weak_ptr<ScriptHost> weak = std::static_pointer_cast<ScriptHost>(shared_from_this());
  // The observer holds the host weakly, so it neither keeps the host alive nor traces after the
  // host is gone.
  addContentSizeCategoryObserver([weak](const std::string& newCategory) {
    if (!weak.lock()) return;
    traceMultiplier();  // the renderer looks the multiplier up again by the application's category
    traceFontScale(newCategory);  // the accessibility support takes the category the system reports
  });
}

void ScriptHost::layOutSurface() {
  traceMultiplier();
  traceFontScale(applicationCategory());
}

// Only reads the file. Every outcome is traced as load-bundle, with null bytes when there is no
// URL or the file cannot be read.
void ScriptHost::loadBundle() {
  std::shared_ptr<NSURL> url = bundleURL_();
  if (!url) {
    nativeLog(LogLevel::Error, "ScriptHost", __LINE__, "No script bundle URL: nothing to load");
    Trace::record("script", "load-bundle", Json{{"url", nullptr}, {"bytes", nullptr}});
    return;
  }
  std::optional<std::vector<uint8_t>> bytes = contentsOfRegularFile(url->path());
  if (!bytes) {
    nativeLog(LogLevel::Error, "ScriptHost", __LINE__, "Could not read the script bundle at " + url->absoluteString());
    Trace::record("script", "load-bundle", Json{{"url", url->absoluteString()}, {"bytes", nullptr}});
    return;
  }
  Trace::record("script", "load-bundle", Json{{"url", url->absoluteString()}, {"bytes", bytes->size()}});
}

void ScriptHost::createModule(const ModuleDescription& description) {
  // The task holds the host and its own copy of the description, so both outlive a creation that
  // is queued.
  auto self = std::static_pointer_cast<ScriptHost>(shared_from_this());
  auto create = [self, description] {
    std::shared_ptr<BridgeModule> instance = description.create();
    instance->attachToHost(description.scriptName(), self->scriptQueue_);
    std::lock_guard<std::mutex> lock(self->mutex_);
    // Two descriptions with one script name share this slot, and whichever creation runs last
    // keeps it.
    self->modules_[description.scriptName()] = instance;
  };
  // Modules that need the main thread for set-up are made here; the others on the script thread.
  if (description.requiresMainQueueSetup) {
    create();
  } else {
    // Queued behind earlier work on the serial script queue, so moduleInstance answers null until
    // this runs.
    scriptQueue_->async(create);
  }
}

void ScriptHost::createModules() {
  for (const ModuleDescription& description : ModuleRegistry::shared().modules()) createModule(description);
}

void ScriptHost::recreateModule(const std::string& scriptName) {
  // An unknown name raises before anything is changed.
  auto description = ModuleRegistry::shared().find(scriptName);
  if (!description) badCall("no module named " + quotedForMessage(scriptName));
  std::shared_ptr<BridgeModule> instance;
  {
    // The instance leaves the map under the lock, so calls that run from now until the replacement
    // is stored find no instance and are dropped.
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = modules_.find(scriptName);
    if (found != modules_.end()) {
      instance = found->second;
      modules_.erase(found);
    }
  }
  if (instance) {
    invalidateOnItsQueue(instance);
    // Drops this function's reference; the queued invalidation task keeps the instance until
    // invalidate has run.
    instance.reset();
  }
  DispatchQueue::runMainUntilIdle();
  createModule(*description);
}

void ScriptHost::invalidateModules() {
  std::map<std::string, std::shared_ptr<BridgeModule>> modules;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties modules_ at once and lets the invalidations run outside the lock.
    modules.swap(modules_);
  }
  for (auto& [name, instance] : modules) {
    invalidateOnItsQueue(instance);
  }
}

void ScriptHost::reload() {
  Trace::record("script", "reload");
  invalidateModules();
  DispatchQueue::runMainUntilIdle();  // invalidation finishes before the new bundle runs
  loadBundle();
  createModules();
  layOutSurface();
}

std::shared_ptr<BridgeModule> ScriptHost::moduleInstance(const std::string& scriptName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = modules_.find(scriptName);
  return found == modules_.end() ? nullptr : found->second;
}

void ScriptHost::callMethod(const std::string& module, const std::string& method, const Json& arguments) {
  auto description = ModuleRegistry::shared().find(module);
  // Everything up to the queueing runs on the caller's thread, so an unknown module or method, a
  // wrong count or an unconvertible argument raises to the caller and nothing is queued.
  if (!description) badCall("no module named " + quotedForMessage(module));
  const ExportedMethod* exported = nullptr;
  for (const ExportedMethod& candidate : description->methods) {
    // There is no break, so when two exported methods share a script name, the last one in the
    // list is called.
    if (scriptNameOf(candidate) == method) exported = &candidate;
  }
  if (!exported) badCall("module " + module + " has no method " + quotedForMessage(method));
  MethodSignature signature = parseMethodSignature(exported->signature);
  // Anything but an array counts as no arguments. For example,
  // setInAppMessagesEnabled:(BOOL)enabled called with [] raises "takes 1 argument(s), got 0".
  const Json list = arguments.is_array() ? arguments : Json::array();
  if (list.size() != signature.scriptArgumentCount()) {
    badCall(module + "." + method + " takes " + std::to_string(signature.scriptArgumentCount()) +
            " argument(s), got " + std::to_string(list.size()));
  }
  std::vector<Id> converted;
  for (size_t i = 0; i < list.size(); ++i) {
    // The promise callbacks come last, so the first scriptArgumentCount parameter types are
    // exactly those of the script's arguments.
    converted.push_back(convertArgument(signature.parameterTypes[i], list[i],
                                        module + "." + method + " argument " + std::to_string(i + 1)));
  }

  PromiseResolveBlock resolve;
  PromiseRejectBlock reject;
  if (signature.isPromise()) {
    // Shared by both callbacks: whichever of resolve or reject runs first answers the promise, and
    // any later call of either is dropped.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto queue = scriptQueue_;
    Json where{{"module", module}, {"method", method}};
    resolve = [answered, queue, where](Id result) {
      // A repeated answer is logged as a warning here, while reject drops a repeat without logging
      // it.
      if (answered->exchange(true)) {
        nativeLog(LogLevel::Warning, "ScriptHost", __LINE__,
                  "Promise of " + where["module"].get<std::string>() + "." + where["method"].get<std::string>() +
                      " answered more than once; the later answer is dropped");
        return;
      }
      Json line = where;
      // The result is converted on the answering thread before the hop, and a value that
      // scriptValue cannot convert becomes null.
      line["value"] = scriptValue(result, "The answer of " + where["module"].get<std::string>() + "." +
                                              where["method"].get<std::string>());
      queue->async([line = std::move(line)]() mutable { Trace::record("script", "resolve", std::move(line)); });
    };
    // The error object is ignored; only the code and the message are traced.
    reject = [answered, queue, where](const std::string& code, const std::string& message, Id) {
      if (answered->exchange(true)) return;
      Json line = where;
      line["code"] = code;
      line["message"] = message;
      queue->async([line] { Trace::record("script", "reject", line); });
    };
  }

  auto self = std::static_pointer_cast<ScriptHost>(shared_from_this());
  auto invoke = exported->invoke;
  // The lookup goes through the serial script queue, so it runs after any module creation queued
  // there earlier, such as the ones made at start.
  scriptQueue_->async([self, module, invoke, converted, resolve, reject] {
    auto instance = self->moduleInstance(module);
    if (!instance) return;  // the host let the module go (a reload) before the call ran
    // The task holds the instance, so it stays alive for the call even if a reload lets it go in
    // the meantime.
    queueOf(instance)->async([instance, module, invoke, converted, resolve, reject] {
      try {
        invoke(*instance, converted, resolve, reject);
      } catch (const NSException& exception) {
        // What a native module raises does not cross into the script: it is reported, as the framework
        // does in development builds.
        nativeLog(LogLevel::Error, "ScriptHost", __LINE__,
                  "Exception in a method of " + module + ": " + exception.name() + ": " + exception.reason());
      } catch (const std::exception& exception) {
        // Nor does anything else a method lets escape; on this queue it would end the process.
        nativeLog(LogLevel::Error, "ScriptHost", __LINE__, "Error in a method of " + module + ": " + exception.what());
      }
    });
  });
}
