// Keyed archives in the platform's published format: a binary property list
//   {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID}, "$objects": [...]}
// where $objects[0] is "$null" (the null reference, UID 0), strings, data and numbers sit in $objects as
// they are, and every other object is a dictionary of its coded fields with "$class" referring to a class
// record {"$classname": name, "$classes": [name, its superclasses...]}.
//
// NSKeyedUnarchiver finds a class by its stored $classname in the runtime's ClassRegistry, exactly as
// written: no mapping of names, no fallback to the names in $classes. The class must adopt NSCoding.
// An object referred to twice decodes once and is shared, as written.
//
// Damaged archives raise NSException and never crash, hang or exhaust the stack: data that is no
// property list (see PropertyList.h for its bounds), a wrong $archiver, a missing $objects or $top, a UID
// out of range, an unknown or non-coding class, an object that contains itself while it is decoded (a
// cycle), and an object nested more than kMaxNesting coded objects deep, counted whatever path reaches
// its members (an object shared by many counts as tall as it is wherever it is referred to).
//
// Not modelled: secure coding and allowed-class lists, class-name mapping and delegates, typed scalar
// coding, the archiver's output format choice (always binary), $version checks on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/Values.h"

class NSKeyedUnarchiver : public NSCoder {
 public:
  static constexpr size_t kMaxNesting = 256;

  // unarchiveObjectWithData: the root object of the archive in `data` (an NSData), or null when the
  // archive has no root. Raises NSInvalidArgumentException when `data` is not data or not a keyed archive,
  // NSInvalidUnarchiveOperationException when the archive is damaged.
  static Id unarchiveObjectWithData(const Id& data);

  Id decodeObjectForKey(const std::string& key) override;
  bool containsValueForKey(const std::string& key) override;
  Id decodeValueForKey(const std::string& key) override;
  std::vector<Id> decodeArrayOfObjectsForKey(const std::string& key) override;

 private:
  explicit NSKeyedUnarchiver(std::shared_ptr<NSArray> objects);
  Id objectForReference(const Id& reference);
  Id decodeObjectAt(uint64_t uid);

  std::shared_ptr<NSArray> objects_;
  enum class Progress : uint8_t { kNotYet, kDecoding, kDone };
  std::vector<Progress> progress_;
  std::vector<Id> decoded_;
  // A decoded object's height: 1 for one whose members are strings, data, numbers or null, one more than
  // its tallest member otherwise. No object taller than kMaxNesting is handed out, so whatever walks it
  // later recurses no deeper than that.
  std::vector<uint16_t> height_;
  size_t tallestMember_ = 0;  // the tallest member decoded so far for the object being decoded
  std::shared_ptr<NSDictionary> current_;  // the fields of the object being decoded
  size_t nesting_ = 0;
};

class NSKeyedArchiver : public NSCoder {
 public:
  static constexpr size_t kMaxNesting = 256;

  // archivedDataWithRootObject: the archive of `root` as binary property-list data. Raises
  // NSInvalidArgumentException for an object whose class is not registered or does not adopt NSCoding,
  // and for nesting deeper than kMaxNesting objects.
  static std::shared_ptr<NSData> archivedDataWithRootObject(const Id& root);

  void encodeObjectForKey(const Id& object, const std::string& key) override;
  void encodeValueForKey(const Id& value, const std::string& key) override;
  void encodeArrayOfObjectsForKey(const std::vector<Id>& objects, const std::string& key) override;

 private:
  NSKeyedArchiver();
  uint64_t referenceFor(const Id& object);
  uint64_t classRecordFor(const std::string& className);

  std::vector<Id> objects_;
  std::unordered_map<const void*, uint64_t> uids_;  // by object identity: an object shared is written once
  std::unordered_map<std::string, uint64_t> classes_;
  std::shared_ptr<NSMutableDictionary> current_;
  size_t nesting_ = 0;
};
