// The trace: one JSON object per thing that crossed from the app into a stand-in. Every stand-in records
// here; whoever drives the process (the simulator, a test) decides where the lines go by installing a sink.
//
// Each line has "to" (the recipient) and "op" (the operation), plus the operation's arguments.
// Lines recorded on the main thread go to the sink at once. Lines recorded on other threads (the script
// side's answers and events) are held until the main thread next finishes its work
// (DispatchQueue::runMainUntilIdle), so a trace is the same for the same input however threads interleave.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

class Trace {
 public:
  using Sink = std::function<void(const Json&)>;

  // Records one line: {"to": to, "op": op, ...fields}. Thread-safe; lines keep the order of the calls.
  static void record(const std::string& to, const std::string& op, Json fields = Json::object());

  // Replaces the sink (null: lines are dropped). Returns the sink that was installed before.
  static Sink setSink(Sink sink);

  // Sends the lines held from other threads to the sink, in the order they were recorded.
  static void flushHeld();
};

// Collects the trace in memory for as long as it lives, then puts the former sink back.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<Json> lines() const;
  // The lines sent to `to`, in order.
  std::vector<Json> linesTo(const std::string& to) const;
  // "to/op" of every line, in order: the shape of a sequence at a glance.
  std::vector<std::string> ops() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Json> lines_;
  Trace::Sink previous_;
};
