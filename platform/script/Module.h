// The script framework's module protocol and module registry.
//
// A module is a class that conforms to BridgeModule and registers itself when its file is loaded, with a
// static RegisterModule<T> in its own .cpp file. T provides, as static members:
//   std::string moduleName();                   // "" means: the module is named after its class
//   bool requiresMainQueueSetup();              // optional (default false): instances made on the main thread
//   std::vector<ExportedMethod> exportedMethods();
// The framework creates one instance of each module for a script host and runs every exported method on
// the module's method queue: the queue the instance names, or the framework's one shared serial module
// queue when it names none.
//
// Not modelled: exported constants, synchronous (blocking) calls, callbacks other than promises.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/DispatchQueue.h"
#include "platform/runtime/Trace.h"

// A promise's two callbacks. The framework's own callbacks answer the script once; they may be called
// on any thread.
using PromiseResolveBlock = std::function<void(Id result)>;
using PromiseRejectBlock = std::function<void(const std::string& code, const std::string& message, Id error)>;

class BridgeModule : public Object {
 public:
  // The queue that this module's exported methods run on; null: the shared serial module queue.
  virtual std::shared_ptr<DispatchQueue> methodQueue() const { return nullptr; }
  // Called on the method queue when the script host that made this instance lets it go (a reload of
  // the script bundle).
  virtual void invalidate() {}

  // Set by the script host that creates the instance: the name the script knows it by, and the queue
  // on which the script side runs (where events and answers are delivered).
  void attachToHost(std::string scriptName, std::shared_ptr<DispatchQueue> scriptQueue) {
    scriptName_ = std::move(scriptName);
    scriptQueue_ = std::move(scriptQueue);
  }
  const std::string& scriptName() const { return scriptName_; }
  std::shared_ptr<DispatchQueue> scriptQueue() const { return scriptQueue_; }

 private:
  std::string scriptName_;
  std::shared_ptr<DispatchQueue> scriptQueue_;
};

// One exported method. The signature text declares the native method in the object framework's form,
// keyword by keyword with parameter types in parentheses:
//   "setInAppMessagesEnabled:(BOOL)enabled"
//   "getSessionTokenWithResolver:(PromiseResolveBlock)resolve rejecter:(PromiseRejectBlock)reject"
// Parameter types the framework knows: BOOL, double, NSString *, NSDictionary *, NSArray *, id, and the
// two promise callbacks, which must come last, resolve first.
struct ExportedMethod {
  std::string jsName;  // "" means: derived from the signature (the text before its first colon)
  std::string signature;
  bool isSync = false;
  // Calls the method. `arguments` holds the script's arguments, already checked against the signature's
  // parameter types (a BOOL arrives as an NSNumber); the two callbacks are null unless it is a promise method.
  std::function<void(BridgeModule& module, const std::vector<Id>& arguments, PromiseResolveBlock resolve,
                     PromiseRejectBlock reject)>
      invoke;
};

// A parsed signature.
struct MethodSignature {
  std::string selector;                 // "getSessionTokenWithResolver:rejecter:"
  std::vector<std::string> parameterTypes;  // "BOOL", "PromiseResolveBlock", ...
  bool isPromise() const;               // ends with a resolve and a reject callback
  size_t scriptArgumentCount() const;   // parameters other than the promise callbacks
};
// Parses `signature`; raises NSException when it is not a well-formed method declaration.
MethodSignature parseMethodSignature(const std::string& signature);
// The script name of `method`: its own, or the derived one.
std::string scriptNameOf(const ExportedMethod& method);

struct ModuleDescription {
  std::string className;
  std::string moduleNameAnswer;  // what the class answers as its module name
  bool requiresMainQueueSetup = false;
  std::vector<ExportedMethod> methods;
  std::function<std::shared_ptr<BridgeModule>()> create;

  // The name the script reaches the module by: the class's answer, or the class name when that is empty.
  std::string scriptName() const { return moduleNameAnswer.empty() ? className : moduleNameAnswer; }
};

class ModuleRegistry {
 public:
  static ModuleRegistry& shared();
  void registerModule(ModuleDescription module);
  // Every module registered so far, in registration order.
  std::vector<ModuleDescription> modules() const;
  // The module that the script reaches under `scriptName`, or null.
  std::shared_ptr<const ModuleDescription> find(const std::string& scriptName) const;

 private:
  ModuleRegistry() = default;
  struct State;
  State& state() const;
};

// The framework's one shared serial module queue, for every module that names no queue of its own.
std::shared_ptr<DispatchQueue> sharedModuleQueue();

template <class T>
struct RegisterModule {
  explicit RegisterModule(const std::string& className) {
    RegisterClass<T> registerClass(className);
    bool mainQueueSetup = false;
    if constexpr (requires { T::requiresMainQueueSetup(); }) mainQueueSetup = T::requiresMainQueueSetup();
    ModuleRegistry::shared().registerModule(ModuleDescription{
        className, T::moduleName(), mainQueueSetup, T::exportedMethods(),
        [] { return std::shared_ptr<BridgeModule>(std::make_shared<T>()); }});
  }
};

// The script's form of a value that a module hands over: a promise's answer or an event's body. A value
// over the conversion's budget (JsonBudget in ValueJson.h) is not handed on: the native log says why and
// what it was (`what`), and the script gets null in its place.
Json scriptValue(const Id& value, const std::string& what);

// The values of BOOL, NSString * and double arguments (of the class the framework checked; a null
// string argument gives "").
bool boolArgument(const Id& argument);
std::string stringArgument(const Id& argument);
double doubleArgument(const Id& argument);

// Adapters from a member function to an ExportedMethod's invoke.
template <class T>
auto promiseMethod(void (T::*method)(PromiseResolveBlock, PromiseRejectBlock)) {
  return [method](BridgeModule& module, const std::vector<Id>&, PromiseResolveBlock resolve,
                  PromiseRejectBlock reject) { (static_cast<T&>(module).*method)(std::move(resolve), std::move(reject)); };
}
template <class T>
auto boolMethod(void (T::*method)(bool)) {
  return [method](BridgeModule& module, const std::vector<Id>& arguments, PromiseResolveBlock, PromiseRejectBlock) {
    (static_cast<T&>(module).*method)(boolArgument(arguments.at(0)));
  };
}
