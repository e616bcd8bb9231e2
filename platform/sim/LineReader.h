// The simulator's command lines, read from a file descriptor through a buffer of their own.
//
// A line is kept up to kMaxLineBytes. A longer one could hold nothing that a command accepts, so it is
// not kept: the rest of it is read and dropped up to its newline, and the line is reported as too long.
// Memory therefore stays bounded whatever the input, even a line that never ends: a kept line never
// holds more than kMaxLineBytes of memory.
//
// A descriptor left non-blocking by whoever started the process is waited on when it has nothing yet, and
// reads interrupted by a signal are retried; any other read error ends the input as kError.
#pragma once

#include <bit>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/foundation/ValueJson.h"

namespace sim {

// The longest line kept, without its newline: twice the text that one conversion to JSON may produce
// (JsonBudget). The largest argument a command accepts, a device token whose hex text is that long or a
// JSON value with that much text in its strings and keys, fits with as much again for the command, the
// JSON's punctuation, numbers and whitespace, and its escapes' extra bytes.
inline constexpr size_t kMaxLineBytes = 2 * JsonBudget{}.bytes;
static_assert(std::has_single_bit(kMaxLineBytes), "a line's room grows in powers of two up to the longest line");

class LineReader {
 public:
  enum class Status { kLine, kTooLong, kEnd, kError };

  // Reads from `fd`, which stays open and owned by the caller.
  explicit LineReader(int fd) : fd_(fd), buffer_(64 << 10) {}

  // The next line, without its newline, into `line`; the last line of the input may lack its newline.
  // kTooLong (with `line` empty) for a line over kMaxLineBytes, once the rest of it has been dropped;
  // kEnd when the input has ended before any byte of a new line; kError when it could not be read
  // (readError() says why), with `line` empty.
  Status next(std::string& line);

  // The errno of the read that failed, once next() has answered kError.
  int readError() const { return readError_; }

 private:
  static void grow(std::string& line, size_t needed);
  // Refills the empty buffer; false at the end of the input or on a read error (readError_ set).
  bool fill();

  int fd_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // the unread bytes are buffer_[begin_, end_)
  size_t end_ = 0;
  int readError_ = 0;
};

}  // namespace sim
