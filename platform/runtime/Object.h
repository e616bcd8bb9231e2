// The object model of the device's runtime, mapped onto C++.
//
// An object reference is a std::shared_ptr<Object>; a weak reference is a std::weak_ptr. Every class that
// the app or a stand-in looks up by name registers itself in ClassRegistry (see ClassRegistry.h).
//
// Not modelled: message forwarding, categories, method swizzling, retain counts as numbers.
#pragma once

#include <atomic>
#include <memory>
#include <string>

struct TraceName;

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  // The name under which this object's class is registered, or "" when it is not registered.
  std::string className() const;

  // Value equality where the class defines it (strings, numbers, data, collections); identity otherwise.
  virtual bool isEqual(const Object& other) const { return this == &other; }

 private:
  friend class Trace;
  // How the trace names this object, once a line has named it (see Trace.h). The trace makes it; the
  // destructor lets go of the object's hold on it.
  mutable std::atomic<TraceName*> traceName_{nullptr};
};

// Equality of two references: both null, or both set and equal.
inline bool isEqual(const std::shared_ptr<Object>& a, const std::shared_ptr<Object>& b) {
  if (!a || !b) return !a && !b;
  return a->isEqual(*b);
}

using Id = std::shared_ptr<Object>;
using WeakId = std::weak_ptr<Object>;

// Checked downcast of a reference: the object as a T, or null when it is null or not a T.
template <class T, class U>
std::shared_ptr<T> as(const std::shared_ptr<U>& object) {
  return std::dynamic_pointer_cast<T>(object);
}
