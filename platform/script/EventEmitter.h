// A module that sends events to the script. The script listens by calling the exported methods
// addListener and removeListeners; the first listener starts the module observing its source, removing
// the last stops it, and so does the host's invalidation while listeners remain.
//
// An event reaches the script only while at least one listener is registered; otherwise it is dropped.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/script/Module.h"

class EventEmitter : public BridgeModule {
 public:
  void addListener(const std::string& eventName);
  // Removes `count` listeners (its whole part), or all there are when it is larger; a count that is not a
  // positive number (NaN, zero, negative) removes none.
  void removeListeners(double count);
  int listenerCount() const { return listeners_; }

  // Hands `body` to the script as event `name`, on the script queue, if anyone listens. Any thread.
  void sendEvent(const std::string& name, const Id& body);

  void invalidate() override;

  // The records of addListener and removeListeners, for a subclass's exportedMethods().
  static std::vector<ExportedMethod> eventEmitterMethods() {
    return {
        {"", "addListener:(NSString *)eventName", false,
         [](BridgeModule& module, const std::vector<Id>& arguments, PromiseResolveBlock, PromiseRejectBlock) {
           static_cast<EventEmitter&>(module).addListener(stringArgument(arguments.at(0)));
         }},
        {"", "removeListeners:(double)count", false,
         [](BridgeModule& module, const std::vector<Id>& arguments, PromiseResolveBlock, PromiseRejectBlock) {
           static_cast<EventEmitter&>(module).removeListeners(doubleArgument(arguments.at(0)));
         }},
    };
  }

 protected:
  virtual void startObserving() {}
  virtual void stopObserving() {}

 private:
  std::atomic<int> listeners_{0};
};
