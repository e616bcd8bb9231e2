// The simulator's command lines, read from a file descriptor through a buffer of their own.
//
// A line is kept up to kMaxLineBytes. A longer one could hold nothing that a command accepts, so it is
// not kept: the rest of it is read and dropped up to its newline, and the line is reported as too long.
// Memory therefore stays bounded whatever the input, even a line that never ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/foundation/ValueJson.h"

namespace sim {

// The longest line kept, without its newline: twice the text that one conversion to JSON may produce
// (JsonBudget). The largest argument a command accepts, a JSON value with that much text in its strings
// and keys or a device token whose hex text is that long, fits with room for the command and for the
// quotes, punctuation and numbers around the text; only text written mostly as \u escapes would not.
inline constexpr size_t kMaxLineBytes = 2 * JsonBudget{}.bytes;

class LineReader {
 public:
  enum class Status { kLine, kTooLong, kEnd };

  // Reads from `fd`, which stays open and owned by the caller.
  explicit LineReader(int fd) : fd_(fd), buffer_(64 << 10) {}

  // The next line, without its newline, into `line`; the last line of the input may lack its newline.
  // kTooLong (with `line` empty) for a line over kMaxLineBytes, once the rest of it has been dropped;
  // kEnd when the input has ended (or cannot be read) before any byte of a new line.
  Status next(std::string& line);

 private:
  // Refills the empty buffer; false at the end of the input or on a read error.
  bool fill();

  int fd_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // the unread bytes are buffer_[begin_, end_)
  size_t end_ = 0;
};

}  // namespace sim
