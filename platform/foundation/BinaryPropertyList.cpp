#include "platform/foundation/BinaryPropertyList.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/foundation/KeyIndex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runtime/NSException.h"

namespace {
using PropertyList::refuse;

constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

class BinaryReader {
 public:
  explicit BinaryReader(const std::vector<uint8_t>& bytes) : b_(bytes) {}

  Id read() {
    const size_t n = b_.size();
    if (n < kHeaderSize + 1 + kTrailerSize || std::memcmp(b_.data(), "bplist00", 8) != 0) refuse("bad header");
    const size_t trailer = n - kTrailerSize;
    offsetSize_ = b_[trailer + 6];
    refSize_ = b_[trailer + 7];
    const uint64_t count = be(trailer + 8, 8);
    const uint64_t top = be(trailer + 16, 8);
    const uint64_t table = be(trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) refuse("bad trailer");
    if (count == 0 || top >= count) refuse("bad trailer");
    if (table < kHeaderSize || table > trailer || count > (trailer - table) / offsetSize_) refuse("bad offset table");
    table_ = table;
    unclaimed_ = table - kHeaderSize;
    count_ = count;
    made_.resize(count);
    height_.assign(count, kUnseen);
    size_t height = 0;
    return object(top, 0, height);
  }

 private:
  // height_ of an object not yet met, and of one being read.
  static constexpr uint16_t kUnseen = UINT16_MAX;
  static constexpr uint16_t kReading = UINT16_MAX - 1;
  static_assert(PropertyList::kMaxDepth < kReading);

  uint64_t be(uint64_t pos, size_t width) const {
    uint64_t value = 0;
    for (size_t k = 0; k < width; ++k) value = (value << 8) | b_[pos + k];
    return value;
  }

  void need(uint64_t pos, uint64_t length) const {
    if (pos > table_ || length > table_ - pos) refuse("object runs past its end");
  }

  // Every object read takes its bytes from the list once. Objects that overlap, or offsets that point
  // twice at one object, would let a small list claim the same bytes over and over.
  void claim(uint64_t extent) {
    if (extent > unclaimed_) refuse("objects overlap");
    unclaimed_ -= extent;
  }

  // The count that follows a marker with the low nibble 0xF: an integer object. Advances `pos`.
  uint64_t longCount(uint64_t& pos) const {
    need(pos, 1);
    const uint8_t marker = b_[pos];
    if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3) refuse("bad length");
    const size_t width = size_t{1} << (marker & 0x0F);
    need(pos + 1, width);
    uint64_t value = be(pos + 1, width);
    pos += 1 + width;
    return value;
  }

  // The object at `index`, read once and shared after that. `depth` is the arrays and dictionaries around
  // it on this path; `tallest` takes the object's height, whatever path reached it first, so a value shared
  // at a shallow place cannot hide a tall one. Refusing a path deeper than the limit bounds the recursion
  // before any height is known; the heights then catch what sharing hides.
  Id object(uint64_t index, size_t depth, size_t& tallest) {
    if (index >= count_) refuse("reference out of range");
    if (height_[index] == kReading) refuse("an object contains itself");
    if (height_[index] == kUnseen) {
      if (depth > PropertyList::kMaxDepth) refuse("nested too deeply");
      height_[index] = kReading;
      size_t height = 0;
      made_[index] = make(index, depth, height);
      if (height > PropertyList::kMaxDepth) refuse("nested too deeply");
      height_[index] = static_cast<uint16_t>(height);
    }
    tallest = std::max<size_t>(tallest, height_[index]);
    return made_[index];
  }

  // The object at `index`; `height` takes its height (0 unless it is an array or a dictionary).
  Id make(uint64_t index, size_t depth, size_t& height) {
    const uint64_t start = be(table_ + index * offsetSize_, offsetSize_);
    if (start < kHeaderSize || start >= table_) refuse("object offset out of range");
    const uint8_t marker = b_[start];
    const uint8_t info = marker & 0x0F;
    uint64_t pos = start + 1;
    const uint64_t count = (info == 0x0F) ? longCount(pos) : info;
    // The object's content, `length` bytes after its marker and count; claimed with them.
    auto content = [&](uint64_t length) {
      need(pos, length);
      claim(pos + length - start);
    };
    // Content of `count` units of `width` bytes each, checked before the count is multiplied out.
    auto units = [&](uint64_t width) {
      if (count > (table_ - std::min(pos, table_)) / width) refuse("object runs past its end");
      content(count * width);
    };
    switch (marker >> 4) {
      case 0x0:
        if (info != 0x8 && info != 0x9) refuse("unknown marker");
        claim(1);
        return NSNumber::boolean(info == 0x9);
      case 0x1: {
        if (info > 4) refuse("bad integer");
        const size_t width = size_t{1} << info;
        content(width);
        return integerAt(pos, width);
      }
      case 0x2: {
        if (info != 2 && info != 3) refuse("bad real");
        const size_t width = size_t{1} << info;
        content(width);
        return NSNumber::make(realAt(pos, width));
      }
      case 0x3:
        if (info != 3) refuse("bad date");
        content(8);
        return std::make_shared<NSDate>(realAt(pos, 8));
      case 0x4: {
        content(count);
        const auto* begin = b_.data() + pos;
        return NSData::make(std::vector<uint8_t>(begin, begin + count));
      }
      case 0x5:
        content(count);
        return NSString::make(asciiText(pos, count));
      case 0x6:
        units(2);
        return NSString::make(utf16Text(pos, count));
      case 0x8:
        if (info != 0 && info != 1 && info != 3 && info != 7) refuse("bad UID");
        content(info + 1);
        return std::make_shared<PlistUID>(be(pos, info + 1));
      case 0xA: {
        units(refSize_);
        std::vector<Id> items;
        items.reserve(count);
        size_t tallestMember = 0;
        for (uint64_t k = 0; k < count; ++k) {
          items.push_back(object(be(pos + k * refSize_, refSize_), depth + 1, tallestMember));
        }
        height = tallestMember + 1;
        return NSArray::make(std::move(items));
      }
      case 0xD: {
        units(2 * refSize_);
        size_t tallestMember = 0;
        Id made = dictionary(pos, count, depth, tallestMember);
        height = tallestMember + 1;
        return made;
      }
      default:
        refuse("unknown marker");
    }
  }

  Id dictionary(uint64_t pos, uint64_t count, size_t depth, size_t& tallest) {
    NSDictionary::Entries entries;
    entries.reserve(count);
    KeyIndex places;
    const uint64_t values = pos + count * refSize_;
    for (uint64_t k = 0; k < count; ++k) {
      Id key = object(be(pos + k * refSize_, refSize_), depth + 1, tallest);
      if (!stringValue(key)) refuse("dictionary key is not a string");
      places.set(entries, std::move(key), object(be(values + k * refSize_, refSize_), depth + 1, tallest),
                 stringKeyText);
    }
    return NSDictionary::make(std::move(entries));
  }

  // Integers of one to four bytes are unsigned, of eight bytes signed, and of sixteen bytes signed too:
  // writers use them for the unsigned 64-bit numbers above INT64_MAX. A value that no 64-bit integer
  // holds is refused, as in the XML form.
  std::shared_ptr<NSNumber> integerAt(uint64_t pos, size_t width) const {
    if (width < 16) return NSNumber::make(static_cast<int64_t>(be(pos, width)));
    const uint64_t high = be(pos, 8), low = be(pos + 8, 8);
    if (high == 0) {
      if (low > INT64_MAX) return NSNumber::make(low);
      return NSNumber::make(static_cast<int64_t>(low));
    }
    if (high == UINT64_MAX && low > INT64_MAX) return NSNumber::make(static_cast<int64_t>(low));
    refuse("integer out of range");
  }

  double realAt(uint64_t pos, size_t width) const {
    if (width == 4) {
      const auto bits = static_cast<uint32_t>(be(pos, 4));
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    const uint64_t bits = be(pos, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  std::string asciiText(uint64_t pos, uint64_t length) const {
    std::string text;
    text.reserve(length);
    for (uint64_t k = 0; k < length; ++k) {
      const uint8_t c = b_[pos + k];
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else {
        appendUtf8(text, kReplacement);
      }
    }
    return text;
  }

  std::string utf16Text(uint64_t pos, uint64_t units) const {
    std::string text;
    text.reserve(units);
    for (uint64_t k = 0; k < units; ++k) {
      const auto unit = static_cast<uint32_t>(be(pos + 2 * k, 2));
      if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
        const auto low = static_cast<uint32_t>(be(pos + 2 * (k + 1), 2));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          ++k;
          continue;
        }
      }
      appendUtf8(text, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
    }
    return text;
  }

  const std::vector<uint8_t>& b_;
  uint8_t offsetSize_ = 0;
  uint8_t refSize_ = 0;
  uint64_t count_ = 0;
  uint64_t table_ = 0;  // where the offset table starts and the objects end
  uint64_t unclaimed_ = 0;
  std::vector<Id> made_;
  // Per object: kUnseen, kReading, or once made its height, the arrays and dictionaries nested in it
  // counted with itself: 0 for a value that holds none, one more than its tallest member for an array or
  // dictionary. Every value handed out is at most kMaxDepth tall, so whatever walks it later (release,
  // conversion, comparison, writing) meets no more than that many arrays and dictionaries on a path.
  std::vector<uint16_t> height_;
};
}  // namespace

Id PropertyList::readBinary(const std::vector<uint8_t>& bytes) { return BinaryReader(bytes).read(); }
