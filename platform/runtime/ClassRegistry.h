// Classes by name, as the runtime knows them: `main` names the application and delegate classes as
// strings, the keyed unarchiver finds classes by their stored name, and the script framework finds its
// modules by class name.
//
// A class registers itself when its file is loaded, with a static RegisterClass<T> in its own .cpp file.
// The registry itself lives in a function-local static that is never destroyed.
//
// The registry records whether a class adopts keyed coding, so an unarchiver can refuse a class before it
// makes an instance of it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/runtime/Object.h"

class NSCoding;  // the keyed-coding protocol, declared by Foundation (platform/foundation/NSCoder.h)

struct ClassInfo {
  std::string name;
  std::type_index type;
  std::function<Id()> create;  // a new instance made with the class's plain initialiser
  bool adoptsCoding = false;  // derives from NSCoding
};

class ClassRegistry {
 public:
  static ClassRegistry& shared();

  // Registers a class; a second registration under the same name replaces nothing and is ignored.
  void add(ClassInfo info);
  // The class registered under `name` (or of C++ type `type`), or null when none is.
  const ClassInfo* byName(std::string_view name) const;
  const ClassInfo* byType(std::type_index type) const;
  std::vector<std::string> names() const;

 private:
  ClassRegistry() = default;
  mutable std::mutex mutex_;
  std::deque<ClassInfo> classes_;  // a deque never moves its elements, so returned pointers stay valid
};

// A new instance of the class registered under `name`, or null when no such class is registered.
Id instantiateClass(std::string_view name);

template <class T>
struct RegisterClass {
  explicit RegisterClass(std::string name) {
    ClassRegistry::shared().add(ClassInfo{std::move(name), std::type_index(typeid(T)),
                                          [] { return Id(std::make_shared<T>()); },
                                          std::is_base_of_v<NSCoding, T>});
  }
};

// The registered name of class T, taken from the class at run time ("" when T is not registered).
template <class T>
std::string NSStringFromClass() {
  const ClassInfo* info = ClassRegistry::shared().byType(std::type_index(typeid(T)));
  return info ? info->name : std::string();
}
