/*
 * Implements the shared class table: add() appends under the mutex unless the name is taken, and
 * lookups scan linearly by name or by C++ type. instantiateClass and Object::className turn names
 * into instances and instances back into names.
 */
#include "platform/runtime/ClassRegistry.h"

ClassRegistry& ClassRegistry::shared() {
  static auto* registry = new ClassRegistry();
  return *registry;
}

void ClassRegistry::add(ClassInfo info) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const ClassInfo& known : classes_) {
    // The first registration of a name wins; a later one is dropped even when it is for another
    // C++ type.
    if (known.name == info.name) return;
  }
  classes_.push_back(std::move(info));
}

const ClassInfo* ClassRegistry::byName(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const ClassInfo& known : classes_) {
    if (known.name == name) return &known;
  }
  return nullptr;
}

const ClassInfo* ClassRegistry::byType(std::type_index type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const ClassInfo& known : classes_) {
    if (known.type == type) return &known;
  }
  return nullptr;
}

std::vector<std::string> ClassRegistry::names() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> result;
  for (const ClassInfo& known : classes_) result.push_back(known.name);
  return result;
}

Id instantiateClass(std::string_view name) {
  const ClassInfo* info = ClassRegistry::shared().byName(name);
  return info ? info->create() : nullptr;
}

std::string Object::className() const {
  // typeid of *this gives the dynamic type, so a subclass reports its own registered name.
  const ClassInfo* info = ClassRegistry::shared().byType(std::type_index(typeid(*this)));
  return info ? info->name : std::string();
}
