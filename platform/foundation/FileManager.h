// The app's sandbox home and the file manager's standard directories.
//
// The home is the app's container directory (Documents/, Library/...); the driver of the process sets it
// once before the app runs. Not modelled: other search-path directories or domains, app groups.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Values.h"

// The app's home directory, "" while none is set.
std::string NSHomeDirectory();
void setHomeDirectory(std::string path);

// The most that a whole-file read takes: 256 MiB. At that size the costliest property list already takes
// gigabytes to read (README), so a larger file could not be held anyway.
inline constexpr size_t kMaxWholeFileSize = size_t{256} << 20;

// The whole contents of the regular file at `path` (a symbolic link to one counts), or nothing when it
// cannot be read whole: it is missing, no regular file, larger than kMaxWholeFileSize, fails to read, or
// memory cannot hold it. The type is checked before the file is opened, so a FIFO or a device is never
// opened (opening a FIFO releases a writer that waits on it; opening a device can act by itself), and
// again on the open file, which is opened without blocking and never as a controlling terminal. The size
// is checked before anything is allocated, and only the size found at open is read: a file that grows
// meanwhile is read as it was, and one that shrinks as it is. The descriptor is closed on every path.
std::optional<std::vector<uint8_t>> contentsOfRegularFile(const std::string& path);

// stringByExpandingTildeInPath: a leading "~" (alone or followed by "/") becomes the home directory.
std::string stringByExpandingTildeInPath(const std::string& path);

enum NSSearchPathDirectory : unsigned long { NSDocumentDirectory = 9 };
enum NSSearchPathDomainMask : unsigned long { NSUserDomainMask = 1 };

class NSFileManager : public Object {
 public:
  static std::shared_ptr<NSFileManager> defaultManager();

  // URLsForDirectory:inDomains: — for the documents directory in the user domain, [home/Documents];
  // an empty list while no home is set, and for any other directory or domain.
  std::vector<std::shared_ptr<NSURL>> URLsForDirectoryInDomains(unsigned long directory, unsigned long domains) const;
};
