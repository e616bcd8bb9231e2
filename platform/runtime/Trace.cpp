#include "platform/runtime/Trace.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/runtime/DispatchQueue.h"
#include "platform/runtime/Object.h"

// How the trace names one object. The object holds its name while it lives, and so does each line that names
// the object until the line is written: a line held past the object's end still names it, and an object made
// later at the same address gets a name of its own.
struct TraceName {
  uint64_t number = 0;             // 0 until a written line names the object; guarded by the trace's mutex
  std::atomic<size_t> holders{1};  // the object, and each line not yet written that names it
};

namespace {
// A line, and the names of the objects it names, each with the key of its field.
struct Line {
  Json json;
  std::vector<std::pair<std::string, TraceName*>> names;
};

struct TraceState {
  std::mutex mutex;
  Trace::Sink sink;
  std::vector<Line> held;
  uint64_t lastNumber = 0;  // the number of the last object named
};
TraceState& state() {
  static auto* s = new TraceState();
  return *s;
}

void release(TraceName* name) {
  if (name->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete name;
}

// Writes `line` to the sink, numbering the objects it is the first to name. The caller holds the mutex.
void write(Line& line) {
  for (auto& [key, name] : line.names) {
    if (name->number == 0) name->number = ++state().lastNumber;
    line.json[key] = name->number;
    release(name);
  }
  line.names.clear();
  if (state().sink) state().sink(line.json);
}

// What Trace::object makes: the object's address as binary, a kind of value that no other field holds.
const Object* namedObject(const Json& value) {
  const Object* object = nullptr;
  if (!value.is_binary() || value.get_binary().size() != sizeof object) return nullptr;
  std::memcpy(&object, value.get_binary().data(), sizeof object);
  return object;
}
}  // namespace

// An object's end lets go of its name, if a line has named it; a line not yet written keeps the name.
Object::~Object() {
  if (TraceName* name = traceName_.load(std::memory_order_acquire)) release(name);
}

Json Trace::object(const Object* object) {
  if (!object) return nullptr;
  Json::binary_t::container_type bytes(sizeof object);
  std::memcpy(bytes.data(), &object, sizeof object);
  return Json::binary(std::move(bytes));
}

TraceName* Trace::holdName(const Object& object) {
  TraceName* name = object.traceName_.load(std::memory_order_relaxed);
  if (!name) {
    name = new TraceName();
    object.traceName_.store(name, std::memory_order_release);
  }
  name->holders.fetch_add(1, std::memory_order_relaxed);
  return name;
}

void Trace::record(const std::string& to, const std::string& op, Json fields) {
  Line line{Json::object(), {}};
  line.json["to"] = to;
  line.json["op"] = op;
  std::vector<std::pair<std::string, const Object*>> objects;
  if (fields.is_object()) {
    for (auto& [key, value] : fields.items()) {
      if (const Object* object = namedObject(value)) objects.emplace_back(key, object);
      line.json[key] = std::move(value);
    }
  }
  bool mainThread = DispatchQueue::isMainThread();
  std::lock_guard<std::mutex> lock(state().mutex);
  for (auto& [key, object] : objects) line.names.emplace_back(std::move(key), holdName(*object));
  if (mainThread) {
    write(line);
  } else {
    state().held.push_back(std::move(line));
  }
}

void Trace::flushHeld() {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::vector<Line> held = std::move(state().held);
  state().held.clear();
  for (Line& line : held) write(line);
}

Trace::Sink Trace::setSink(Sink sink) {
  std::lock_guard<std::mutex> lock(state().mutex);
  Sink previous = std::move(state().sink);
  state().sink = std::move(sink);
  return previous;
}

TraceCapture::TraceCapture() {
  previous_ = Trace::setSink([this](const Json& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  });
}

TraceCapture::~TraceCapture() { Trace::setSink(std::move(previous_)); }

std::vector<Json> TraceCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<Json> TraceCapture::linesTo(const std::string& to) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Json> result;
  for (const Json& line : lines_) {
    if (line["to"] == to) result.push_back(line);
  }
  return result;
}

std::vector<std::string> TraceCapture::ops() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> result;
  for (const Json& line : lines_) {
    result.push_back(line["to"].get<std::string>() + "/" + line["op"].get<std::string>());
  }
  return result;
}

void TraceCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}
