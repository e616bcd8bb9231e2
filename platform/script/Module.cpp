/*
 * Parses exported-method signatures, keeps the process-wide list of module descriptions, and gives
 * modules the shared method queue, argument readers and the conversion of answers for the script.
 * parseMethodSignature feeds both scriptNameOf and the host's argument checks, so a malformed
 * signature raises wherever either is used. The registry's list sits in one heap State behind a
 * mutex: registration appends to it, and find and modules read it.
 */
#include "platform/script/Module.h"

#include <cctype>
#include <mutex>

#include "platform/foundation/ValueJson.h"
#include "platform/foundation/Values.h"
#include "platform/runtime/NSException.h"
#include "platform/script/NativeLog.h"

namespace {
[[noreturn]] void badSignature(const std::string& signature) {
  NSException::raise(NSInvalidArgumentException, "malformed method signature: \"" + signature + "\"");
}

// Strips spaces and tabs at both ends; an all-blank text gives an empty string.
std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

bool MethodSignature::isPromise() const {
  size_t n = parameterTypes.size();
  return n >= 2 && parameterTypes[n - 2] == "PromiseResolveBlock" && parameterTypes[n - 1] == "PromiseRejectBlock";
}

size_t MethodSignature::scriptArgumentCount() const {
  return parameterTypes.size() - (isPromise() ? 2 : 0);
}

// Reads each part as keyword, colon, parenthesised type and parameter name. For
// "setInAppMessagesEnabled:(BOOL)enabled" it yields selector "setInAppMessagesEnabled:" and types
// ["BOOL"]. Parameter names are checked but not kept, and an empty signature raises.
MethodSignature parseMethodSignature(const std::string& signature) {
  MethodSignature parsed;
  size_t i = 0;
  const size_t n = signature.size();
  auto skipSpace = [&] {
    while (i < n && std::isspace(static_cast<unsigned char>(signature[i]))) ++i;
  };
  skipSpace();
  while (i < n) {
    size_t start = i;
    while (i < n && isIdentifierChar(signature[i])) ++i;
    std::string keyword = signature.substr(start, i - start);
    // A keyword followed by the end or a space, with no colon, is accepted only as the entire
    // signature.
    if (i == n || std::isspace(static_cast<unsigned char>(signature[i]))) {
      // A method without parameters is one bare keyword.
      skipSpace();
      if (keyword.empty() || !parsed.selector.empty() || i != n) badSignature(signature);
      parsed.selector = keyword;
      return parsed;
    }
    if (signature[i] != ':') badSignature(signature);
    ++i;
    skipSpace();
    if (i == n || signature[i] != '(') badSignature(signature);
    // The first ')' closes the type, so a type cannot itself contain one.
    size_t close = signature.find(')', i);
    if (close == std::string::npos) badSignature(signature);
    std::string type = trim(signature.substr(i + 1, close - i - 1));
    if (type.empty()) badSignature(signature);
    i = close + 1;
    skipSpace();
    size_t nameStart = i;
    while (i < n && isIdentifierChar(signature[i])) ++i;
    if (i == nameStart) badSignature(signature);
    parsed.selector += keyword + ":";
    parsed.parameterTypes.push_back(type);
    skipSpace();
  }
  if (parsed.selector.empty()) badSignature(signature);
  // The promise callbacks may only come last, resolve before reject.
  for (size_t k = 0; k < parsed.parameterTypes.size(); ++k) {
    const std::string& type = parsed.parameterTypes[k];
    bool callback = type == "PromiseResolveBlock" || type == "PromiseRejectBlock";
    // A callback type is allowed only as one of the final two of a promise, so a lone
    // PromiseResolveBlock, or reject before resolve, raises.
    if (callback && !(parsed.isPromise() && k + 2 >= parsed.parameterTypes.size())) badSignature(signature);
  }
  return parsed;
}

std::string scriptNameOf(const ExportedMethod& method) {
  if (!method.jsName.empty()) return method.jsName;
  const std::string selector = parseMethodSignature(method.signature).selector;
  // For "getSessionTokenWithResolver:rejecter:" this gives "getSessionTokenWithResolver"; a bare
  // keyword has no colon, so all of it is kept.
  return selector.substr(0, selector.find(':'));
}

struct ModuleRegistry::State {
  mutable std::mutex mutex;
  std::vector<std::shared_ptr<const ModuleDescription>> modules;
};

ModuleRegistry& ModuleRegistry::shared() {
  // Allocated once and never deleted, so it is never destroyed at exit.
  static auto* registry = new ModuleRegistry();
  return *registry;
}

ModuleRegistry::State& ModuleRegistry::state() const {
  static auto* s = new State();
  return *s;
}

void ModuleRegistry::registerModule(ModuleDescription module) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // Each description is stored once and is immutable, so pointers handed out by find stay valid as
  // more modules register.
  state().modules.push_back(std::make_shared<const ModuleDescription>(std::move(module)));
}

std::vector<ModuleDescription> ModuleRegistry::modules() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::vector<ModuleDescription> result;
  // Copies, so callers iterate without holding the lock.
  for (const auto& module : state().modules) result.push_back(*module);
  return result;
}

std::shared_ptr<const ModuleDescription> ModuleRegistry::find(const std::string& scriptName) const {
  std::lock_guard<std::mutex> lock(state().mutex);
  for (const auto& module : state().modules) {
    // The first match wins when two modules share a script name.
    if (module->scriptName() == scriptName) return module;
  }
  return nullptr;
}

std::shared_ptr<DispatchQueue> sharedModuleQueue() {
  // Created on first use; every caller gets the same queue.
  static auto* queue = new std::shared_ptr<DispatchQueue>(DispatchQueue::serial("script.modules"));
  return *queue;
}

// Anything but an NSNumber reads as false.
bool boolArgument(const Id& argument) {
  auto number = as<NSNumber>(argument);
  return number && number->boolValue();
}

std::string stringArgument(const Id& argument) {
  const std::string* text = stringValue(argument);
  return text ? *text : std::string();
}

// Anything but an NSNumber reads as 0.
double doubleArgument(const Id& argument) {
  auto number = as<NSNumber>(argument);
  return number ? number->doubleValue() : 0;
}

Json scriptValue(const Id& value, const std::string& what) {
  try {
    // Only an NSException from the conversion is caught; the value is then logged under `what` and
    // replaced by null.
    return toJson(value);
  } catch (const NSException& exception) {
    nativeLog(LogLevel::Error, "Module", __LINE__, what + " is not handed to the script: " + exception.reason());
    return nullptr;
  }
}
