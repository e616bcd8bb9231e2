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

// The whole contents of the file at `path`, or nothing when it is missing, cannot be read, or is no
// regular file (a symbolic link to a regular file counts as one). Opening never blocks, so a FIFO without
// a writer is refused at once, and a device such as /dev/zero is never read.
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
