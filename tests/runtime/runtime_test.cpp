#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/DispatchQueue.h"
#include "platform/runtime/Trace.h"

namespace {
class Widget : public Object {};
class Unregistered : public Object {};
const RegisterClass<Widget> registerWidget("Widget");

TEST(ClassRegistry, FindsClassesByNameAndNamesThemFromTheClass) {
  EXPECT_EQ(NSStringFromClass<Widget>(), "Widget");
  EXPECT_EQ(NSStringFromClass<Unregistered>(), "");
  Id made = instantiateClass("Widget");
  ASSERT_TRUE(made);
  EXPECT_TRUE(as<Widget>(made));
  EXPECT_EQ(made->className(), "Widget");
  EXPECT_EQ(instantiateClass("Gadget"), nullptr);
  // A second registration under a taken name does not replace the first.
  RegisterClass<Unregistered> again("Widget");
  EXPECT_TRUE(as<Widget>(instantiateClass("Widget")));
}

TEST(WeakReference, ReadsNullOnceItsObjectIsGone) {
  auto object = std::make_shared<Widget>();
  WeakId weak = object;
  EXPECT_EQ(weak.lock(), object);
  object.reset();
  EXPECT_EQ(weak.lock(), nullptr);
}

TEST(AutoreleasePool, KeepsObjectsUntilTheInnermostPoolCloses) {
  WeakId weak;
  {
    AutoreleasePool outer;
    {
      AutoreleasePool inner;
      auto object = std::make_shared<Widget>();
      weak = object;
      AutoreleasePool::autorelease(object);
      EXPECT_EQ(AutoreleasePool::pendingCount(), 1u);
    }
    EXPECT_EQ(weak.lock(), nullptr);
    EXPECT_EQ(AutoreleasePool::pendingCount(), 0u);
  }
}

TEST(DispatchQueue, SerialQueueRunsInOrderOffTheMainThread) {
  ASSERT_TRUE(DispatchQueue::isMainThread());
  auto queue = DispatchQueue::serial("work");
  std::vector<int> order;
  std::atomic<bool> offMain{true};
  for (int i = 0; i < 50; ++i) {
    queue->async([&, i] {
      if (DispatchQueue::isMainThread()) offMain = false;
      order.push_back(i);
    });
  }
  DispatchQueue::runMainUntilIdle();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(offMain);
}

TEST(DispatchQueue, RunUntilIdleFollowsWorkHandedBetweenQueues) {
  DispatchQueue::main();  // this thread is the main thread, before the worker can ask for the main queue
  auto queue = DispatchQueue::serial("work");
  std::vector<std::string> steps;
  queue->async([&] {
    steps.push_back("worker");
    DispatchQueue::main()->async([&] {
      EXPECT_TRUE(DispatchQueue::isMainThread());
      steps.push_back("main");
      queue->async([&] { steps.push_back("worker again"); });
    });
  });
  DispatchQueue::runMainUntilIdle();
  EXPECT_EQ(steps, (std::vector<std::string>{"worker", "main", "worker again"}));
}

// Runs an action when the last task holding it lets it go.
class OnDestroy {
 public:
  explicit OnDestroy(std::function<void()> action) : action_(std::move(action)) {}
  ~OnDestroy() { action_(); }
  OnDestroy(const OnDestroy&) = delete;
  OnDestroy& operator=(const OnDestroy&) = delete;

 private:
  std::function<void()> action_;
};

// A destructor of a task's captured state may record and queue work, and that work is done before the
// queues are idle. A deadlock here shows as the test's timeout.
TEST(DispatchQueue, ATasksCapturedStateIsGoneBeforeTheTaskCountsAsFinished) {
  TraceCapture capture;
  auto worker = DispatchQueue::serial("work");
  std::vector<std::string> followUps;  // appended on the main thread only
  DispatchQueue::main()->async([last = std::make_shared<OnDestroy>([&] {
                                 Trace::record("test", "main task's state destroyed");
                                 DispatchQueue::main()->async([&] { followUps.push_back("main"); });
                               })] {});
  // This destructor hands the main thread turns and waits for each: had the worker already counted its
  // task finished, after one of them the main thread would find nothing outstanding and return without
  // the follow-up.
  std::promise<void> destroyed;
  worker->async([last = std::make_shared<OnDestroy>([&] {
                  for (int turn = 0; turn < 50; ++turn) {
                    auto taken = std::make_shared<std::promise<void>>();
                    DispatchQueue::main()->async([taken] { taken->set_value(); });
                    taken->get_future().wait();
                  }
                  Trace::record("test", "worker task's state destroyed");
                  DispatchQueue::main()->async([&] { followUps.push_back("worker"); });
                  destroyed.set_value();
                })] {});
  DispatchQueue::runMainUntilIdle();
  std::sort(followUps.begin(), followUps.end());
  EXPECT_EQ(followUps, (std::vector<std::string>{"main", "worker"}));
  EXPECT_EQ(capture.ops(), (std::vector<std::string>{"test/main task's state destroyed",
                                                     "test/worker task's state destroyed"}));
  // Should the worker's follow-up have been left behind, run it before this test's locals go.
  auto done = destroyed.get_future();
  while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) DispatchQueue::runMainUntilIdle();
  DispatchQueue::runMainUntilIdle();
}

TEST(Trace, CapturesLinesWithRecipientAndOperationFirst) {
  TraceCapture capture;
  Trace::record("engagement", "in-app", Json{{"id", "A"}, {"outcome", "held"}});
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].dump(), R"({"to":"engagement","op":"in-app","id":"A","outcome":"held"})");
  EXPECT_EQ(capture.ops(), std::vector<std::string>{"engagement/in-app"});
}
}  // namespace

namespace {
TEST(Trace, LinesFromOtherThreadsFollowTheMainThreadsOnceItIsIdle) {
  DispatchQueue::main();  // this thread is the main thread, as for any driver
  TraceCapture capture;
  auto worker = DispatchQueue::serial("script");
  worker->async([] { Trace::record("script", "event"); });
  // However the threads interleave, the main thread's line comes first.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Trace::record("os", "result");
  DispatchQueue::runMainUntilIdle();
  EXPECT_EQ(capture.ops(), (std::vector<std::string>{"os/result", "script/event"}));
}

// Objects are numbered in the order in which the lines that name them are written. A line held from
// another thread numbers its object when the main thread writes it, even if the object is gone by then;
// an object made after another has gone is another object, though it most likely sits at the same address.
TEST(Trace, NumbersObjectsInTheOrderTheLinesAreWritten) {
  DispatchQueue::main();
  TraceCapture capture;
  auto worker = DispatchQueue::serial("script");
  std::promise<void> gone;
  worker->async([&gone] {
    auto object = std::make_shared<Widget>();
    Trace::record("script", "held", Json{{"object", Trace::object(object.get())}});
    object.reset();
    gone.set_value();
  });
  gone.get_future().wait();
  auto kept = std::make_shared<Widget>();
  Trace::record("os", "at-once", Json{{"object", Trace::object(kept.get())}});
  DispatchQueue::runMainUntilIdle();
  auto ended = std::make_shared<Widget>();
  Trace::record("os", "ended", Json{{"object", Trace::object(ended.get())}});
  ended.reset();
  auto made = std::make_shared<Widget>();
  Trace::record("os", "again", Json{{"object", Trace::object(kept.get())}, {"made", Trace::object(made.get())},
                                    {"none", Trace::object(nullptr)}});
  std::vector<Json> lines = capture.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(capture.ops(), (std::vector<std::string>{"os/at-once", "script/held", "os/ended", "os/again"}));
  const uint64_t first = lines[0]["object"].get<uint64_t>();
  EXPECT_EQ(lines[1]["object"], first + 1);
  EXPECT_EQ(lines[2]["object"], first + 2);
  EXPECT_EQ(lines[3], (Json{{"to", "os"}, {"op", "again"}, {"object", first}, {"made", first + 3}, {"none", nullptr}}));
}
}  // namespace
