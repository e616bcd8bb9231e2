// The trace: one JSON object per thing that crossed from the app into a stand-in. Every stand-in records
// here; whoever drives the process (the simulator, a test) decides where the lines go by installing a sink.
//
// Each line has "to" (the recipient) and "op" (the operation), plus the operation's arguments.
// Lines recorded on the main thread go to the sink at once. Lines recorded on other threads (the script
// side's answers and events) are held until the main thread next finishes its work
// (DispatchQueue::runMainUntilIdle), so a trace is the same for the same input however threads interleave.
//
// A line names an object by a number that the trace gives it as the line is written: 1 for the first object
// the trace names, 2 for the next object it names for the first time, and so on. An object keeps its number
// for as long as the process runs, also in a line held past the object's end; an object made later at the
// same address is another object, with a number of its own. So the numbers, like the order of the lines,
// follow from the input alone, not from which thread made which object first.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

class Object;
struct TraceName;

class Trace {
 public:
  using Sink = std::function<void(const Json&)>;

  // Records one line: {"to": to, "op": op, ...fields}. Thread-safe; lines keep the order of the calls.
  static void record(const std::string& to, const std::string& op, Json fields = Json::object());

  // How a line names `object`, as the value of one of the fields given to record(): the line is written with
  // the object's number there. Null for no object. The object must live until record() returns.
  static Json object(const Object* object);

  // Replaces the sink (null: lines are dropped). Returns the sink that was installed before.
  static Sink setSink(Sink sink);

  // Sends the lines held from other threads to the sink, in the order they were recorded.
  static void flushHeld();

 private:
  // The name of `object`, made at its first line; with one more holder, the line that names it.
  static TraceName* holdName(const Object& object);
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
