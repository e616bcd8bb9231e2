/*
 * Implements the Foundation value classes: equality, number conversion, URL text handling, and
 * keyed coding through NSCoder. It also registers each value class by name with the ClassRegistry,
 * so the keyed unarchiver can find it by its stored class name. Strings keep UTF-8 bytes, data a
 * byte vector, numbers a variant of integer and real storage, and dictionaries an ordered list of
 * key-value pairs searched linearly. Equality uses dynamic_cast, so an object equals only one that
 * casts to its own class. The initWithCoder methods read inline values or reference lists from the
 * coder and raise NSInvalidUnarchiveOperationException when a required field is absent or of the
 * wrong class.
 */
#include "platform/foundation/Values.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyIndex.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"

namespace {
// These names must match an archive's $classname exactly, because the unarchiver looks classes up
// by that text alone.
const RegisterClass<NSString> registerString("NSString");
const RegisterClass<NSMutableString> registerMutableString("NSMutableString");
const RegisterClass<NSData> registerData("NSData");
const RegisterClass<NSMutableData> registerMutableData("NSMutableData");
const RegisterClass<NSNumber> registerNumber("NSNumber");
const RegisterClass<NSArray> registerArray("NSArray");
const RegisterClass<NSMutableArray> registerMutableArray("NSMutableArray");
const RegisterClass<NSDictionary> registerDictionary("NSDictionary");
const RegisterClass<NSMutableDictionary> registerMutableDictionary("NSMutableDictionary");
const RegisterClass<NSDate> registerDate("NSDate");
const RegisterClass<NSNull> registerNull("NSNull");
const RegisterClass<NSError> registerError("NSError");
const RegisterClass<NSURL> registerURL("NSURL");

}  // namespace

// --- NSString

bool isValidUtf8(const std::string& text) {
  // The lead byte gives the sequence length and its payload bits, and each continuation byte adds
  // six more. E2 82 AC gives len 3 and cp 0x2, then 0x82, then 0x20AC, which passes every check.
  // C0 80 decodes to 0 with len 2 and is refused as overlong.
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // Stray continuation bytes (0x80 to 0xBF) and bytes 0xF8 to 0xFF cannot start a sequence.
      return false;
    }
    // A sequence cut off by the end of the text.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool NSString::isEqual(const Object& other) const {
  const auto* string = dynamic_cast<const NSString*>(&other);
  return string && string->utf8_ == utf8_;
}

std::shared_ptr<NSString> NSString::stringWithContentsOfFileEncoding(const std::string& path,
                                                                    unsigned long encoding) {
  // Only UTF-8 is read; any other encoding, a missing file or invalid UTF-8 gives null.
  if (encoding != NSUTF8StringEncoding) return nullptr;
  std::optional<std::vector<uint8_t>> bytes = contentsOfRegularFile(path);
  if (!bytes) return nullptr;
  try {
    std::string text(bytes->begin(), bytes->end());
    if (!isValidUtf8(text)) return nullptr;
    return make(std::move(text));
  } catch (const std::bad_alloc&) {
    return nullptr;  // text that memory cannot hold cannot be read
  }
}

// The pointer refers into the string object, so it stays valid only while that object is held.
const std::string* stringValue(const Id& object) {
  auto* string = dynamic_cast<NSString*>(object.get());
  return string ? &string->utf8() : nullptr;
}

// --- NSData

bool NSData::isEqual(const Object& other) const {
  const auto* data = dynamic_cast<const NSData*>(&other);
  return data && data->bytes_ == bytes_;
}

// Two lowercase digits per byte, high nibble first: 0xA5 gives "a5".
std::string NSData::hex() const {
  static const char digits[] = "0123456789abcdef";
  std::string text(bytes_.size() * 2, '0');
  char* out = text.data();
  for (uint8_t byte : bytes_) {
    *out++ = digits[byte >> 4];
    *out++ = digits[byte & 0x0F];
  }
  return text;
}

// --- NSNumber

std::shared_ptr<NSNumber> NSNumber::boolean(bool value) {
  // Two instances created once and never freed, so every call for the same truth value returns the
  // same object.
  static auto* yes = new std::shared_ptr<NSNumber>(make(true));
  static auto* no = new std::shared_ptr<NSNumber>(make(false));
  return value ? *yes : *no;
}

bool NSNumber::boolValue() const {
  // Any nonzero storage is true, including the real 0.5 and NaN.
  return std::visit([](auto v) { return v != 0; }, value_);
}

int64_t NSNumber::longLongValue() const {
  if (const double* real = std::get_if<double>(&value_)) {
    // Converting a real outside the range is undefined, and script values can be anything.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Saturates instead of converting out of range: 1e19 gives INT64_MAX, NaN gives 0, and -2.7
    // truncates to -2.
    if (std::isnan(*real)) return 0;
    if (*real >= kTwoTo63) return std::numeric_limits<int64_t>::max();
    if (*real < -kTwoTo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*real);
  }
  // Integer storage converts modulo 2^64, so a uint64 of UINT64_MAX gives -1.
  return std::visit([](auto v) { return static_cast<int64_t>(v); }, value_);
}

double NSNumber::doubleValue() const {
  return std::visit([](auto v) { return static_cast<double>(v); }, value_);
}

bool NSNumber::isEqual(const Object& other) const {
  const auto* number = dynamic_cast<const NSNumber*>(&other);
  if (!number) return false;
  // A real on either side makes the comparison numeric, so integer 1 equals real 1.0.
  if (std::holds_alternative<double>(value_) || std::holds_alternative<double>(number->value_)) {
    return doubleValue() == number->doubleValue();
  }
  if (std::holds_alternative<uint64_t>(value_) || std::holds_alternative<uint64_t>(number->value_)) {
    // The sign flag keeps int64 -1 (true, 0xFFFFFFFFFFFFFFFF) apart from uint64 UINT64_MAX (false,
    // 0xFFFFFFFFFFFFFFFF), which share a bit pattern.
    auto wide = [](const Storage& v) -> std::pair<bool, uint64_t> {  // (negative, magnitude)
      if (const auto* u = std::get_if<uint64_t>(&v)) return {false, *u};
      int64_t s = std::visit([](auto x) { return static_cast<int64_t>(x); }, v);
      return {s < 0, static_cast<uint64_t>(s)};
    };
    return wide(value_) == wide(number->value_);
  }
  return longLongValue() == number->longLongValue();
}

// --- NSArray

bool NSArray::isEqual(const Object& other) const {
  const auto* array = dynamic_cast<const NSArray*>(&other);
  // Compared position by position with ::isEqual, so nested arrays and dictionaries compare
  // recursively.
  if (!array || array->objects_.size() != objects_.size()) return false;
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (!::isEqual(objects_[i], array->objects_[i])) return false;
  }
  return true;
}

// --- NSDictionary

std::shared_ptr<NSDictionary> NSDictionary::dictionaryWithObjectsForKeysCount(const std::vector<Id>& objects,
                                                                             const std::vector<Id>& keys) {
  auto dictionary = std::make_shared<NSMutableDictionary>();
  // Pairs up to the shorter of the two vectors and names the index of the first null. An equal
  // later key replaces the earlier one's value, and the result is an immutable copy of the built
  // entries.
  for (size_t i = 0; i < objects.size() && i < keys.size(); ++i) {
    if (!objects[i]) {
      NSException::raise(NSInvalidArgumentException,
                         "attempt to insert nil object from objects[" + std::to_string(i) + "]");
    }
    if (!keys[i]) {
      NSException::raise(NSInvalidArgumentException, "attempt to insert nil key from keys[" + std::to_string(i) + "]");
    }
    dictionary->setObjectForKey(objects[i], keys[i]);
  }
  return std::make_shared<NSDictionary>(dictionary->entries());
}

Id NSDictionary::objectForKey(const Id& key) const {
  // Linear in the entry count; the first equal key wins, and an absent key gives null.
  for (const auto& [k, v] : entries_) {
    if (::isEqual(k, key)) return v;
  }
  return nullptr;
}

Id NSDictionary::objectForKey(const std::string& key) const {
  for (const auto& [k, v] : entries_) {
    // Matches only string keys, by their text; keys of other classes never match here.
    const std::string* text = stringValue(k);
    if (text && *text == key) return v;
  }
  return nullptr;
}

bool NSDictionary::isEqual(const Object& other) const {
  const auto* dictionary = dynamic_cast<const NSDictionary*>(&other);
  if (!dictionary || dictionary->entries_.size() != entries_.size()) return false;
  // Same count, and each key's value looks up an equal value in the other dictionary, so entry
  // order does not matter.
  for (const auto& [k, v] : entries_) {
    if (!::isEqual(dictionary->objectForKey(k), v)) return false;
  }
  return true;
}

void NSMutableDictionary::setObjectForKey(Id value, Id key) {
  // Both are checked before the search, so a failed insert leaves the entries unchanged.
  if (!key) NSException::raise(NSInvalidArgumentException, "key cannot be nil");
  if (!value) NSException::raise(NSInvalidArgumentException, "object cannot be nil");
  for (auto& entry : entries_) {
    // Replacing keeps the key's original position; only a new key is appended, at a cost linear in
    // the entries.
    if (::isEqual(entry.first, key)) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

// --- NSDate, NSNull

bool NSDate::isEqual(const Object& other) const {
  const auto* date = dynamic_cast<const NSDate*>(&other);
  return date && date->seconds_ == seconds_;
}

std::shared_ptr<NSNull> NSNull::null() {
  // Shared for the life of the process, so every NSNull in values is this one object.
  static auto* instance = new std::shared_ptr<NSNull>(std::make_shared<NSNull>());
  return *instance;
}

bool NSNull::isEqual(const Object& other) const { return dynamic_cast<const NSNull*>(&other) != nullptr; }

// --- NSURL

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::string& path) {
  auto url = std::make_shared<NSURL>();
  url->isFile_ = true;
  // The path is appended as given, with no escaping.
  url->absolute_ = "file://" + path;
  return url;
}

std::shared_ptr<NSURL> NSURL::URLWithString(const std::string& text) {
  size_t colon = text.find(':');
  // Requires a nonempty scheme of letters, digits, "+", "-" or "." before the first colon;
  // anything else gives null.
  if (colon == std::string::npos || colon == 0) return nullptr;
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    if (!ok) return nullptr;
  }
  auto url = std::make_shared<NSURL>();
  url->absolute_ = text;
  url->isFile_ = text.rfind("file://", 0) == 0;
  return url;
}

std::string NSURL::path() const {
  if (isFile_) return absolute_.substr(7);
  size_t start = absolute_.find("://");
  if (start == std::string::npos) return std::string();
  size_t slash = absolute_.find('/', start + 3);
  if (slash == std::string::npos) return std::string();
  size_t end = absolute_.find_first_of("?#", slash);
  return absolute_.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
}

std::string NSURL::lastPathComponent() const {
  std::string p = path();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::shared_ptr<NSURL> NSURL::URLByAppendingPathComponent(const std::string& component) const {
  auto url = std::make_shared<NSURL>();
  url->isFile_ = isFile_;
  url->absolute_ = absolute_;
  // A separator is added only when the text does not already end in one.
  if (url->absolute_.empty() || url->absolute_.back() != '/') url->absolute_ += '/';
  url->absolute_ += component;
  return url;
}

bool NSURL::checkResourceIsReachable() const {
  if (!isFile_) return false;
  struct stat info {};
  // Any existing file system entry counts, whatever its type.
  return ::stat(path().c_str(), &info) == 0;
}

bool NSURL::isEqual(const Object& other) const {
  const auto* url = dynamic_cast<const NSURL*>(&other);
  return url && url->absolute_ == absolute_;
}

// --- Keyed coding of the value classes

namespace {
// The one exception every value class raises for a field it cannot use.
[[noreturn]] void badField(const char* key) {
  NSException::raise(NSInvalidUnarchiveOperationException, std::string("archived value has no usable ") + key);
}
}  // namespace

Id NSString::initWithCoder(NSCoder& coder) {
  const std::string* text = stringValue(coder.decodeValueForKey("NS.string"));
  if (!text) badField("NS.string");
  utf8_ = *text;
  // The fresh instance itself is the decoded object.
  return shared_from_this();
}

void NSString::encodeWithCoder(NSCoder& coder) const { coder.encodeValueForKey(make(utf8_), "NS.string"); }

Id NSData::initWithCoder(NSCoder& coder) {
  auto data = as<NSData>(coder.decodeValueForKey("NS.data"));
  if (!data) badField("NS.data");
  bytes_ = data->bytes();
  return shared_from_this();
}

void NSData::encodeWithCoder(NSCoder& coder) const { coder.encodeValueForKey(make(bytes_), "NS.data"); }

Id NSArray::initWithCoder(NSCoder& coder) {
  // An absent key gives an empty array.
  objects_ = coder.decodeArrayOfObjectsForKey("NS.objects");
  return shared_from_this();
}

void NSArray::encodeWithCoder(NSCoder& coder) const { coder.encodeArrayOfObjectsForKey(objects_, "NS.objects"); }

Id NSDictionary::initWithCoder(NSCoder& coder) {
  std::vector<Id> keys = coder.decodeArrayOfObjectsForKey("NS.keys");
  std::vector<Id> objects = coder.decodeArrayOfObjectsForKey("NS.objects");
  // Keys and objects pair up by index, so lists of unequal length are refused.
  if (keys.size() != objects.size()) badField("NS.keys for its NS.objects");
  // A later equal string key replaces an earlier one's value, found through an index so that a large
  // dictionary does not take quadratic time. Other keys are taken as they come: an archive written from a
  // dictionary holds each key once.
  KeyIndex stringKeys;
  for (size_t i = 0; i < keys.size(); ++i) {
    // The null reference decodes to null, and a dictionary cannot hold null.
    if (!keys[i] || !objects[i]) badField("NS.keys or NS.objects (a null member)");
    if (stringValue(keys[i])) {
      stringKeys.set(entries_, keys[i], objects[i], stringKeyText);
    } else {
      entries_.emplace_back(keys[i], objects[i]);
    }
  }
  return shared_from_this();
}

void NSDictionary::encodeWithCoder(NSCoder& coder) const {
  std::vector<Id> keys;
  std::vector<Id> objects;
  for (const auto& [key, object] : entries_) {
    keys.push_back(key);
    objects.push_back(object);
  }
  coder.encodeArrayOfObjectsForKey(keys, "NS.keys");
  coder.encodeArrayOfObjectsForKey(objects, "NS.objects");
}

Id NSDate::initWithCoder(NSCoder& coder) {
  auto time = as<NSNumber>(coder.decodeValueForKey("NS.time"));
  if (!time) badField("NS.time");
  // Taken through doubleValue, so a time stored as an integer is accepted too.
  seconds_ = time->doubleValue();
  return shared_from_this();
}

void NSDate::encodeWithCoder(NSCoder& coder) const { coder.encodeValueForKey(NSNumber::make(seconds_), "NS.time"); }

// Null is one object in the process; decoding gives that one.
Id NSNull::initWithCoder(NSCoder&) { return null(); }

// Nothing is written, because decoding needs no fields to return the one shared null.
void NSNull::encodeWithCoder(NSCoder&) const {}
