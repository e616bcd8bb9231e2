// The script framework's native log: level, source file, line and message. Lines go to standard error
// unless a sink is installed.
#pragma once

#include <functional>
#include <string>

enum class LogLevel : int { Trace = 0, Info = 1, Warning = 2, Error = 3, Fatal = 4 };

struct LogEntry {
  LogLevel level;
  std::string file;
  int line;
  std::string message;
};

void nativeLog(LogLevel level, const std::string& file, int line, const std::string& message);

// Replaces where log entries go (null: standard error). Returns the sink installed before.
using LogSink = std::function<void(const LogEntry&)>;
LogSink setLogSink(LogSink sink);
