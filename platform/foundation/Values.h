// The Foundation value classes: strings, data, numbers, arrays, dictionaries, dates, null, errors, URLs.
//
// Each is an Object registered under its platform class name, so values of "whatever class" travel as Id
// and are told apart with as<T>(). Mutable subclasses exist where archives name them; here they differ from
// their immutable base only in name.
//
// Strings, data, arrays, dictionaries, dates and null adopt NSCoding with the fields that keyed archives
// give them ("NS.string", "NS.data", "NS.objects", "NS.keys", "NS.time"); numbers, plain strings and plain
// data sit in an archive as they are and need no coding of their own.
//
// Not modelled: string encodings other than UTF-8 in memory, locale-aware comparison, value copying.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/NSCoder.h"
#include "platform/runtime/Object.h"

class NSString : public Object, public NSCoding {
 public:
  NSString() = default;
  explicit NSString(std::string utf8) : utf8_(std::move(utf8)) {}
  static std::shared_ptr<NSString> make(std::string utf8) { return std::make_shared<NSString>(std::move(utf8)); }

  const std::string& utf8() const { return utf8_; }
  bool isEqual(const Object& other) const override;
  Id initWithCoder(NSCoder& coder) override;
  void encodeWithCoder(NSCoder& coder) const override;

  // The platform's encoding number for UTF-8.
  static constexpr unsigned long NSUTF8StringEncoding = 4;

  // The whole file at `path` as text in `encoding`; null when it cannot be read whole (see
  // contentsOfRegularFile), memory cannot hold the text, or it is not valid text in that encoding. Only
  // UTF-8 is supported; any other encoding gives null.
  static std::shared_ptr<NSString> stringWithContentsOfFileEncoding(const std::string& path, unsigned long encoding);

 private:
  std::string utf8_;
};

class NSMutableString : public NSString {
 public:
  using NSString::NSString;
};

class NSData : public Object, public NSCoding {
 public:
  NSData() = default;
  explicit NSData(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  static std::shared_ptr<NSData> make(std::vector<uint8_t> bytes) { return std::make_shared<NSData>(std::move(bytes)); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  bool isEqual(const Object& other) const override;
  std::string hex() const;
  Id initWithCoder(NSCoder& coder) override;
  void encodeWithCoder(NSCoder& coder) const override;

 private:
  std::vector<uint8_t> bytes_;
};

class NSMutableData : public NSData {
 public:
  using NSData::NSData;
};

class NSNumber : public Object {
 public:
  using Storage = std::variant<bool, int64_t, uint64_t, double>;
  NSNumber() : value_(int64_t{0}) {}
  explicit NSNumber(Storage value) : value_(value) {}
  static std::shared_ptr<NSNumber> make(Storage value) { return std::make_shared<NSNumber>(value); }
  // The two boolean numbers, shared by the whole process as on the device: readers hand these out, so a
  // list of many booleans costs no more than its references.
  static std::shared_ptr<NSNumber> boolean(bool value);

  const Storage& value() const { return value_; }
  bool isBool() const { return std::holds_alternative<bool>(value_); }
  bool boolValue() const;
  // A real is truncated toward zero and clamped to the range of int64_t; NaN gives 0.
  int64_t longLongValue() const;
  double doubleValue() const;
  bool isEqual(const Object& other) const override;

 private:
  Storage value_;
};

class NSArray : public Object, public NSCoding {
 public:
  NSArray() = default;
  explicit NSArray(std::vector<Id> objects) : objects_(std::move(objects)) {}
  static std::shared_ptr<NSArray> make(std::vector<Id> objects) { return std::make_shared<NSArray>(std::move(objects)); }

  const std::vector<Id>& objects() const { return objects_; }
  size_t count() const { return objects_.size(); }
  bool isEqual(const Object& other) const override;
  Id initWithCoder(NSCoder& coder) override;
  void encodeWithCoder(NSCoder& coder) const override;

 protected:
  std::vector<Id> objects_;
};

class NSMutableArray : public NSArray {
 public:
  using NSArray::NSArray;
  void addObject(Id object) { objects_.push_back(std::move(object)); }
};

class NSDictionary : public Object, public NSCoding {
 public:
  using Entries = std::vector<std::pair<Id, Id>>;  // key, value; in insertion order
  NSDictionary() = default;
  explicit NSDictionary(Entries entries) : entries_(std::move(entries)) {}
  static std::shared_ptr<NSDictionary> make(Entries entries) { return std::make_shared<NSDictionary>(std::move(entries)); }

  // dictionaryWithObjects:forKeys:count: — raises NSInvalidArgumentException when any object or key is
  // null. A later equal key replaces the value of an earlier one.
  static std::shared_ptr<NSDictionary> dictionaryWithObjectsForKeysCount(const std::vector<Id>& objects,
                                                                         const std::vector<Id>& keys);

  const Entries& entries() const { return entries_; }
  size_t count() const { return entries_.size(); }
  Id objectForKey(const Id& key) const;
  Id objectForKey(const std::string& key) const;
  bool isEqual(const Object& other) const override;
  Id initWithCoder(NSCoder& coder) override;
  void encodeWithCoder(NSCoder& coder) const override;

 protected:
  Entries entries_;
};

class NSMutableDictionary : public NSDictionary {
 public:
  using NSDictionary::NSDictionary;
  // Sets `value` under `key`, replacing an equal key's value. Raises on a null key or value.
  void setObjectForKey(Id value, Id key);
};

class NSDate : public Object, public NSCoding {
 public:
  NSDate() = default;
  explicit NSDate(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}
  // Seconds since 2001-01-01 00:00:00 UTC, the platform's reference date.
  double timeIntervalSinceReferenceDate() const { return seconds_; }
  bool isEqual(const Object& other) const override;
  Id initWithCoder(NSCoder& coder) override;
  void encodeWithCoder(NSCoder& coder) const override;

 private:
  double seconds_ = 0;
};

class NSNull : public Object, public NSCoding {
 public:
  static std::shared_ptr<NSNull> null();
  bool isEqual(const Object& other) const override;
  Id initWithCoder(NSCoder& coder) override;
  void encodeWithCoder(NSCoder& coder) const override;
};

class NSError : public Object {
 public:
  NSError() = default;
  NSError(std::string domain, long code, std::string description)
      : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}
  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const std::string& localizedDescription() const { return description_; }

 private:
  std::string domain_;
  long code_ = 0;
  std::string description_;
};

class NSURL : public Object {
 public:
  NSURL() = default;
  // A file URL for an absolute path.
  static std::shared_ptr<NSURL> fileURLWithPath(const std::string& path);
  // A URL from its text; null when the text has no scheme.
  static std::shared_ptr<NSURL> URLWithString(const std::string& text);

  bool isFileURL() const { return isFile_; }
  const std::string& absoluteString() const { return absolute_; }
  // The path of a file URL (percent-decoding is not modelled); the part after the authority otherwise.
  std::string path() const;
  std::string lastPathComponent() const;
  std::shared_ptr<NSURL> URLByAppendingPathComponent(const std::string& component) const;
  // A file URL: whether the file system has an entry there (a dangling link does not count).
  // Other URLs: false.
  bool checkResourceIsReachable() const;
  bool isEqual(const Object& other) const override;

 private:
  std::string absolute_;
  bool isFile_ = false;
};

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF). Every
// NSString made from outside bytes holds such text.
bool isValidUtf8(const std::string& text);

// Convenience for the common "a string value" case: the object as NSString's text, or null.
const std::string* stringValue(const Id& object);
// The text of a dictionary key already known to be a string: what KeyIndex::set reads keys with.
inline const std::string& stringKeyText(const Id& key) { return *stringValue(key); }
