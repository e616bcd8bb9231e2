#include "platform/runtime/Trace.h"

#include "platform/runtime/DispatchQueue.h"

namespace {
struct TraceState {
  std::mutex mutex;
  Trace::Sink sink;
  std::vector<Json> held;
};
TraceState& state() {
  static auto* s = new TraceState();
  return *s;
}
}  // namespace

void Trace::record(const std::string& to, const std::string& op, Json fields) {
  Json line = Json::object();
  line["to"] = to;
  line["op"] = op;
  if (fields.is_object()) {
    for (auto& [key, value] : fields.items()) line[key] = std::move(value);
  }
  bool mainThread = DispatchQueue::isMainThread();
  std::lock_guard<std::mutex> lock(state().mutex);
  if (!mainThread) {
    state().held.push_back(std::move(line));
    return;
  }
  if (state().sink) state().sink(line);
}

void Trace::flushHeld() {
  std::lock_guard<std::mutex> lock(state().mutex);
  for (const Json& line : state().held) {
    if (state().sink) state().sink(line);
  }
  state().held.clear();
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
