// The app bundle: a directory that holds Info.plist (XML or binary) and the shipped resources.
//
// Not modelled: localisations, nested bundles, resource lookup beyond the bundle's top directory.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Values.h"

class NSBundle : public Object {
 public:
  explicit NSBundle(std::string path = std::string()) : path_(std::move(path)) {}

  // The bundle that the driver of the process named with setMainBundlePath().
  static std::shared_ptr<NSBundle> mainBundle();
  static void setMainBundlePath(std::string path);

  const std::string& bundlePath() const { return path_; }
  // The contents of Info.plist, read when first asked; an empty dictionary when the file cannot be read
  // whole (missing, no regular file, too large: see contentsOfRegularFile) or is no property list with a
  // dictionary at its root.
  std::shared_ptr<NSDictionary> infoDictionary() const;
  // The value of CFBundleIdentifier, "" when missing.
  std::string bundleIdentifier() const;
  // The file URL of resource name.extension in the bundle, or null when there is no such regular file
  // (a symbolic link to one counts; a FIFO, device or directory of that name is no resource) or it is
  // larger than a whole-file read takes (kMaxWholeFileSize), as resources are read whole.
  std::shared_ptr<NSURL> URLForResourceWithExtension(const std::string& name, const std::string& extension) const;

 private:
  std::string path_;
  mutable std::once_flag loaded_;
  mutable std::shared_ptr<NSDictionary> info_;
};
