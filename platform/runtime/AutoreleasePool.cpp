/*
 * Pools nest per thread: a new pool becomes the innermost, and its destructor restores the outer
 * one and drops the references autorelease handed it.
 */
#include "platform/runtime/AutoreleasePool.h"

namespace {
thread_local AutoreleasePool* innermost = nullptr;
}

AutoreleasePool::AutoreleasePool() : outer_(innermost) { innermost = this; }

AutoreleasePool::~AutoreleasePool() {
  innermost = outer_;
  objects_.clear();
}

void AutoreleasePool::autorelease(Id object) {
  if (innermost) innermost->objects_.push_back(std::move(object));
}

size_t AutoreleasePool::pendingCount() { return innermost ? innermost->objects_.size() : 0; }
