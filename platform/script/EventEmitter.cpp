#include "platform/script/EventEmitter.h"

#include "platform/foundation/Values.h"
#include "platform/runtime/Trace.h"

void EventEmitter::addListener(const std::string&) {
  if (++listeners_ == 1) startObserving();
}

void EventEmitter::removeListeners(double count) {
  const int listeners = listeners_.load();
  // The script's count may be NaN, negative or beyond any int: only a positive count removes listeners,
  // and never more than there are, so the conversion below sees only a count below `listeners`.
  if (listeners == 0 || !(count > 0)) return;
  listeners_ = count >= listeners ? 0 : listeners - static_cast<int>(count);
  if (listeners_ == 0) stopObserving();
}

void EventEmitter::invalidate() {
  if (listeners_ > 0) {
    listeners_ = 0;
    stopObserving();
  }
}

void EventEmitter::sendEvent(const std::string& name, const Id& body) {
  if (listeners_ == 0) return;
  Json line{{"module", scriptName()}, {"name", name}, {"body", scriptValue(body, "The body of event " + name)}};
  if (auto queue = scriptQueue()) {
    queue->async([line = std::move(line)]() mutable { Trace::record("script", "event", std::move(line)); });
  } else {
    Trace::record("script", "event", line);
  }
}
