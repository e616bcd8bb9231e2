/*
 * Writes native log entries to a replaceable sink, or to standard error as "[level] file:line
 * message" when none is installed. One mutex guards the sink and stays held while the sink runs.
 */
#include "platform/script/NativeLog.h"

#include <cstdio>
#include <mutex>

namespace {
struct LogState {
  std::mutex mutex;
  LogSink sink;
};
LogState& logState() {
  static auto* s = new LogState();
  return *s;
}
const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "trace";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warn";
    case LogLevel::Error: return "error";
    case LogLevel::Fatal: return "fatal";
  }
  // Reached only by a value outside the named levels.
  return "?";
}
}  // namespace

void nativeLog(LogLevel level, const std::string& file, int line, const std::string& message) {
  LogEntry entry{level, file, line, message};
  std::lock_guard<std::mutex> lock(logState().mutex);
  if (logState().sink) {
    // The sink runs under the lock, so it must not call nativeLog or setLogSink, which would wait
    // on the same mutex.
    logState().sink(entry);
    return;
  }
  std::fprintf(stderr, "[%s] %s:%d %s\n", levelName(level), file.c_str(), line, message.c_str());
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(logState().mutex);
  // Passing a null sink brings back standard error.
  LogSink previous = std::move(logState().sink);
  logState().sink = std::move(sink);
  return previous;
}
