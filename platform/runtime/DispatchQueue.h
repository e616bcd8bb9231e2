// Queues of work, as the device's dispatch library offers them.
//
// The main queue runs on the main thread: whoever runs the application loop calls runMainUntilIdle(),
// which runs its tasks there. Every other queue is serial and runs its tasks in order on a thread of its
// own. Queues live for the whole process.
//
// Not modelled: concurrent queues, priorities, timers, groups, barriers, sync dispatch.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/Object.h"

class DispatchQueue : public Object {
 public:
  using Task = std::function<void()>;

  // The main queue. The first call marks the calling thread as the main thread.
  static std::shared_ptr<DispatchQueue> main();
  // A new serial queue with a worker thread of its own.
  static std::shared_ptr<DispatchQueue> serial(std::string label);

  // Queues `task` to run after everything queued before it. Never runs it inline. Once it has run, its
  // captured state is destroyed on the same thread, holding no lock of the queues and before the task
  // counts as finished, so a destructor may record or queue work that runMainUntilIdle() then waits for.
  void async(Task task);

  const std::string& label() const { return label_; }
  bool isMain() const { return isMain_; }

  static bool isMainThread();

  // Main thread only: runs main-queue tasks until no task is queued or running anywhere, on any queue.
  // This is how a driver finishes one step (a command, a test action) before it takes the next.
  static void runMainUntilIdle();

  struct Worker;  // a serial queue's thread and its tasks

  DispatchQueue(std::string label, bool isMain);

 private:
  std::string label_;
  bool isMain_;
  std::shared_ptr<Worker> worker_;  // null for the main queue
};
