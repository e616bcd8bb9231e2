#include "platform/sim/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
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
    if (!tooLong) {
      if (line.size() + length > line.capacity()) grow(line, line.size() + length);
      line.append(start, length);
    }
    begin_ += newline ? length + 1 : length;
    if (newline) break;
  }
  if (readError_ != 0) {
    std::string().swap(line);
    return Status::kError;
  }
  if (!started) return Status::kEnd;
  return tooLong ? Status::kTooLong : Status::kLine;
}

// Gives the line room for `needed` bytes: a power of two, at least twice its room so far, and never more
// than the longest line kept, which is one too. So the old and the new room together never hold more than
// the longest line and half of it again. A string's own growth (reserve included) doubles from whatever
// room it had and may pass the longest line; an empty string is given exactly the room it asks for.
void LineReader::grow(std::string& line, size_t needed) {
  std::string larger;
  larger.reserve(std::min(kMaxLineBytes, std::bit_ceil(std::max(needed, 2 * line.capacity()))));
  larger.append(line);
  line.swap(larger);
}

bool LineReader::fill() {
  begin_ = end_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Nothing to read yet on a non-blocking descriptor: wait until there is, or until it ends.
      pollfd waitFor{fd_, POLLIN, 0};
      if (::poll(&waitFor, 1, -1) >= 0 || errno == EINTR) continue;
    }
    readError_ = errno;
    return false;
  }
}

}  // namespace sim
