#include "platform/sim/LineReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

LineReader::Status LineReader::next(std::string& line) {
  std::string().swap(line);
  bool started = false;
  bool tooLong = false;
  while (begin_ < end_ || fill()) {
    started = true;
    const char* start = buffer_.data() + begin_;
    size_t available = end_ - begin_;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    size_t length = newline ? static_cast<size_t>(newline - start) : available;
    if (!tooLong && length > kMaxLineBytes - line.size()) {
      tooLong = true;
      std::string().swap(line);  // gives the memory back at once
    }
    if (!tooLong) line.append(start, length);
    begin_ += newline ? length + 1 : length;
    if (newline) break;
  }
  if (!started) return Status::kEnd;
  return tooLong ? Status::kTooLong : Status::kLine;
}

bool LineReader::fill() {
  begin_ = end_ = 0;
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  end_ = static_cast<size_t>(n);
  return true;
}

}  // namespace sim
