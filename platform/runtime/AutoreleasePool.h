// The object framework's scope for deferred releases: objects handed to autorelease() stay alive until
// the innermost pool of their thread closes. Pools nest per thread.
#pragma once

#include <vector>

#include "platform/runtime/Object.h"

class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

  // Keeps `object` alive until the innermost open pool of this thread closes. With no pool open the
  // object is released at once, as the device does after logging a leak warning.
  static void autorelease(Id object);

  // How many objects the innermost open pool holds (0 with none open).
  static size_t pendingCount();

 private:
  std::vector<Id> objects_;
  AutoreleasePool* outer_;
};
