#include "platform/runtime/DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/runtime/Trace.h"

namespace {
// Every queue reports here, so the main thread can wait until the whole process is idle.
struct Scheduler {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<DispatchQueue::Task> mainTasks;
  long outstanding = 0;  // tasks queued or running on any queue
  std::thread::id mainThread;  // set once, when the main queue is made
};
Scheduler& scheduler() {
  static auto* s = new Scheduler();
  return *s;
}

void finishedOne() {
  Scheduler& s = scheduler();
  std::lock_guard<std::mutex> lock(s.mutex);
  --s.outstanding;
  s.changed.notify_all();
}
}  // namespace

struct DispatchQueue::Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> tasks;

  void loop() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return !tasks.empty(); });
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
      task = nullptr;  // its captured state goes before the task counts as finished: a destructor may queue work
      finishedOne();
    }
  }
};

DispatchQueue::DispatchQueue(std::string label, bool isMain) : label_(std::move(label)), isMain_(isMain) {}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
  static auto* queue = new std::shared_ptr<DispatchQueue>([] {
    Scheduler& s = scheduler();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mainThread = std::this_thread::get_id();
    return std::make_shared<DispatchQueue>("main", true);
  }());
  return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
  auto queue = std::make_shared<DispatchQueue>(std::move(label), false);
  auto worker = std::make_shared<Worker>();
  queue->worker_ = worker;
  // Queues live for the process; the thread keeps its worker alive and is never joined.
  std::thread([worker] { worker->loop(); }).detach();
  return queue;
}

void DispatchQueue::async(Task task) {
  Scheduler& s = scheduler();
  if (isMain_) {
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.outstanding;
    s.mainTasks.push_back(std::move(task));
    s.changed.notify_all();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.outstanding;
  }
  std::lock_guard<std::mutex> lock(worker_->mutex);
  worker_->tasks.push_back(std::move(task));
  worker_->wake.notify_one();
}

bool DispatchQueue::isMainThread() {
  main();  // sets mainThread once, before any caller gets past this line
  return scheduler().mainThread == std::this_thread::get_id();
}

void DispatchQueue::runMainUntilIdle() {
  main();
  Scheduler& s = scheduler();
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    while (!s.mainTasks.empty()) {
      Task task = std::move(s.mainTasks.front());
      s.mainTasks.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // its captured state goes outside the lock: a destructor may record or queue work
      lock.lock();
      --s.outstanding;
    }
    if (s.outstanding == 0) {
      lock.unlock();
      Trace::flushHeld();
      return;
    }
    s.changed.wait(lock, [&s] { return !s.mainTasks.empty() || s.outstanding == 0; });
  }
}
