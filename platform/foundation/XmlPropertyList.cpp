/*
 * Turns the bytes of an XML property list into Foundation values by handing expat a Reader whose
 * static callbacks forward to start, end and characters. Those keep a stack of open containers
 * (plist, dict, array) and at most one open leaf element whose text gathers in text_. When a leaf
 * closes, its text goes through decodeBase64, parseDate, parseInteger or parseReal, and the value
 * joins the top container or becomes the root. A handler that raises has its exception stored and
 * the parser stopped, and run rethrows it once XML_Parse returns.
 */
#include "platform/foundation/XmlPropertyList.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/KeyIndex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runtime/NSException.h"

namespace {
using PropertyList::refuse;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isBlank(std::string_view text) {
  for (char c : text) {
    if (!isSpace(c)) return false;
  }
  return true;
}

// --- Text of the value elements

std::vector<uint8_t> decodeBase64(std::string_view text) {
  std::vector<uint8_t> bytes;
  // Rounds up to whole groups of four, so 5 characters reserve 6 bytes; whitespace and padding
  // make this an overestimate, never too little.
  bytes.reserve((text.size() + 3) / 4 * 3);  // none for empty data, which would otherwise hold a buffer of its own
  uint32_t bits = 0;
  int count = 0;  // characters of the current group of four
  int padding = 0;
  for (char c : text) {
    if (isSpace(c)) continue;
    // Padding is counted and skipped, and a later alphabet character is refused below, so '=' may
    // only close the text.
    if (c == '=') {
      ++padding;
      continue;
    }
    int value = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
    if (value < 0) refuse("bad character in base64 data");
    if (padding > 0) refuse("base64 data after its padding");
    // Each character adds 6 bits, so four give 24 bits, which split into three bytes: "TWFu" is
    // 19, 22, 5, 46, so bits is 0x4D616E and the bytes are 0x4D, 0x61, 0x6E.
    bits = bits << 6 | static_cast<uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<uint8_t>(bits >> 16));
      bytes.push_back(static_cast<uint8_t>(bits >> 8));
      bytes.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // One leftover character holds only 6 bits, too few for a byte. Padding is optional, but when
  // present it must complete the last group: "QQ==" passes (2 + 2 = 4), while "QQ=" and "====" (no
  // characters) are refused.
  if (count == 1 || (padding > 0 && (count == 0 || count + padding != 4))) refuse("base64 data of a bad length");
  // Two leftover characters hold 12 bits; the top 8 are one byte and the low 4 are dropped
  // unchecked. Three hold 18 bits, giving two bytes and dropping 2.
  if (count == 2) bytes.push_back(static_cast<uint8_t>(bits >> 4));
  if (count == 3) {
    bytes.push_back(static_cast<uint8_t>(bits >> 10));
    bytes.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return bytes;
}

bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days from 0000-01-01 of the proleptic Gregorian calendar to the given day, for years 0 to 9999.
int64_t dayNumber(int year, int month, int day) {
  static constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The three divisions count the leap years before `year`, year 0 included. For 2001: 730365 +
  // 501 - 21 + 6 = 730851.
  int64_t days = int64_t{365} * year + (year + 3) / 4 - (year + 99) / 100 + (year + 399) / 400;
  // A day is added only past February of a leap year, since only then has 29 February gone by.
  return days + kDaysBeforeMonth[month - 1] + (month > 2 && isLeapYear(year)) + day - 1;
}

// "YYYY-MM-DDTHH:MM:SSZ" as seconds since 2001-01-01T00:00:00Z.
double parseDate(std::string_view text) {
  // The fixed width and fixed separators refuse fractional seconds, offsets and short fields
  // before any digit is read.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    refuse("bad date");
  }
  // Only digits are accepted, so signs and spaces in a field are refused and no field can be
  // negative.
  auto field = [&](size_t at, size_t width) {
    int value = 0;
    for (size_t k = at; k < at + width; ++k) {
      if (text[k] < '0' || text[k] > '9') refuse("bad date");
      value = value * 10 + (text[k] - '0');
    }
    return value;
  };
  const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
  const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
  // February may have 29 days here; the condition below refuses that day in a year that is not a
  // leap year.
  static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] || hour > 23 || minute > 59 ||
      second > 59 || (month == 2 && day == 29 && !isLeapYear(year))) {
    refuse("bad date");
  }
  // For "2001-01-02T00:00:01Z" this gives 1 day, so 86401 seconds; earlier dates come out
  // negative.
  const int64_t days = dayNumber(year, month, day) - dayNumber(2001, 1, 1);
  return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second);
}

// An integer from INT64_MIN to UINT64_MAX: int64, or uint64 above INT64_MAX. Any other is refused.
std::shared_ptr<NSNumber> parseInteger(std::string_view text) {
  bool negative = false;
  // The sign is removed because from_chars accepts no '+' and, for an unsigned type, no '-'; "+-5"
  // therefore still fails below.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, magnitude);
  // This refuses empty text, magnitudes above UINT64_MAX (out of range), trailing characters, and
  // whitespace around the number.
  if (error != std::errc() || stop != end) refuse("bad integer");
  if (!negative) {
    if (magnitude > INT64_MAX) return NSNumber::make(magnitude);
    return NSNumber::make(static_cast<int64_t>(magnitude));
  }
  // 2^63 is still allowed, since it is the magnitude of INT64_MIN.
  if (magnitude > uint64_t{1} << 63) refuse("bad integer");
  // Negating in unsigned arithmetic avoids overflow at 2^63; converted to int64_t, that magnitude
  // gives INT64_MIN.
  return NSNumber::make(static_cast<int64_t>(0 - magnitude));
}

double parseReal(std::string_view text) {
  // from_chars accepts a leading '-' but not '+', so '+' is removed here, and a '-' right after it
  // is refused so that "+-1" fails.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') refuse("bad real");
  }
  double value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // A value beyond the range of a double makes from_chars report an error, so it is refused as
  // well.
  if (error != std::errc() || stop != end) refuse("bad real");
  return value;
}

// --- The reader

enum class Element { kPlist, kDict, kArray, kKey, kString, kData, kDate, kInteger, kReal, kTrue, kFalse };

// The comparison is exact and case-sensitive, so "Dict" is an unknown element.
std::optional<Element> elementNamed(const char* name) {
  static const struct {
    const char* name;
    Element element;
  } kElements[] = {
      {"plist", Element::kPlist}, {"dict", Element::kDict},       {"array", Element::kArray},
      {"key", Element::kKey},     {"string", Element::kString},   {"data", Element::kData},
      {"date", Element::kDate},   {"integer", Element::kInteger}, {"real", Element::kReal},
      {"true", Element::kTrue},   {"false", Element::kFalse},
  };
  for (const auto& e : kElements) {
    if (std::strcmp(e.name, name) == 0) return e.element;
  }
  return std::nullopt;
}

// An element that holds values and is still open.
struct Container {
  explicit Container(Element which) : kind(which) {}

  Element kind;                     // kPlist, kDict or kArray
  std::vector<Id> items;            // a <plist>'s value or an <array>'s values
  NSDictionary::Entries entries;    // a <dict>'s entries in document order
  KeyIndex index;                   // a <dict>'s entries by key
  std::shared_ptr<NSString> key;    // a <dict>'s key that waits for its value
};

// The unique_ptr frees the parser when the Reader goes away, including when run raises.
struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Builds the values from expat's events with an explicit stack of open containers. Expat is C: nothing may
// be thrown through it, so a handler keeps what it raised and stops the parser, and run() raises it again.
class Reader {
 public:
  Id run(const std::vector<uint8_t>& bytes) {
    // XML_Parse takes its length as an int.
    if (bytes.size() > INT_MAX) refuse("too large");
    // With no encoding named, expat takes it from the byte order mark or the XML declaration.
    parser_.reset(XML_ParserCreate(nullptr));
    if (!parser_) NSException::raise(NSInternalInconsistencyException, "could not create an XML parser");
    XML_Parser p = parser_.get();
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    XML_SetEntityDeclHandler(p, onEntityDeclaration);
    XML_SetSkippedEntityHandler(p, onSkippedEntity);
    // External parameter entities, and with them any external DTD, are never read.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    // All in one call: expat re-reads a token that spans calls from its start each time, which a long one
    // would make quadratic.
    const auto status = XML_Parse(p, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                  XML_TRUE);
    // A stopped parser reports a failed status, so the stored exception is rethrown first, or its
    // reason would be lost.
    if (error_) std::rethrow_exception(error_);
    if (status != XML_STATUS_OK) {
      refuse(std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
             std::to_string(XML_GetCurrentLineNumber(p)));
    }
    return root_;
  }

 private:
  template <class Body>
  void guarded(Body body) {
    if (error_) return;  // expat may still report an event or two after being stopped
    try {
      body();
    } catch (...) {
      error_ = std::current_exception();
      // The stop is not resumable, so XML_Parse returns at once with an error.
      XML_StopParser(parser_.get(), XML_FALSE);
    }
  }

  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** /*attributes*/) {
    auto* reader = static_cast<Reader*>(self);
    reader->guarded([&] { reader->start(name); });
  }
  static void XMLCALL onEnd(void* self, const XML_Char* /*name*/) {
    auto* reader = static_cast<Reader*>(self);
    reader->guarded([&] { reader->end(); });
  }
  static void XMLCALL onText(void* self, const XML_Char* text, int length) {
    auto* reader = static_cast<Reader*>(self);
    reader->guarded([&] { reader->characters(std::string_view(text, static_cast<size_t>(length))); });
  }
  static void XMLCALL onEntityDeclaration(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                          const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* reader = static_cast<Reader*>(self);
    reader->guarded([&] { reader->refuseHere("declares an entity"); });
  }
  static void XMLCALL onSkippedEntity(void* self, const XML_Char* name, int /*parameter*/) {
    auto* reader = static_cast<Reader*>(self);
    reader->guarded([&] { reader->refuseHere("undeclared entity " + std::string(name)); });
  }

  [[noreturn]] void refuseHere(const std::string& why) {
    refuse(why + " at line " + std::to_string(XML_GetCurrentLineNumber(parser_.get())));
  }

  void start(const char* name) {
    // A value element may not contain elements, as in <string><b/></string>.
    if (leaf_) refuseHere("<" + std::string(name) + "> inside a value");
    const std::optional<Element> element = elementNamed(name);
    if (!element) refuseHere("unknown element <" + std::string(name) + ">");
    if (*element == Element::kPlist) {
      if (!open_.empty()) refuseHere("<plist> inside a value");
      open_.emplace_back(Element::kPlist);
      return;
    }
    // There is no container when the document element is itself a value; add() then sets the root.
    Container* top = open_.empty() ? nullptr : &open_.back();
    if (*element == Element::kKey) {
      if (!top || top->kind != Element::kDict) refuseHere("<key> outside a dictionary");
      // Two <key> elements in a row leave the first one with no value.
      if (top->key) refuseHere("a key without a value");
    } else if (top && top->kind == Element::kDict && !top->key) {
      refuseHere("a dictionary value without a key");
    } else if (top && top->kind == Element::kPlist && !top->items.empty()) {
      refuseHere("more than one value in <plist>");
    }
    if (*element == Element::kDict || *element == Element::kArray) {
      // Only dictionaries and arrays count, not <plist>, and the one that goes past the limit is
      // refused at its start tag.
      if (++collections_ > PropertyList::kMaxDepth) refuseHere("nested too deeply");
      open_.emplace_back(*element);
      return;
    }
    // Keys, <true/> and <false/> also open a leaf, so their text is gathered the same way.
    leaf_ = element;
    text_.clear();
  }

  void end() {
    if (leaf_) {
      const Element element = *leaf_;
      leaf_.reset();
      if (element == Element::kKey) {
        // start() checked that the top is a dictionary with no waiting key, so this key waits for
        // the next value.
        open_.back().key = NSString::make(text_);
      } else {
        add(leafValue(element));
      }
      return;
    }
    // The container is moved out and popped first, so add() gives its value to the parent.
    Container done = std::move(open_.back());
    open_.pop_back();
    switch (done.kind) {
      case Element::kPlist:
        if (done.items.empty()) refuseHere("<plist> without a value");
        // start() refuses a second value, so items holds exactly one here.
        root_ = std::move(done.items.front());
        break;
      case Element::kArray:
        --collections_;
        add(NSArray::make(std::move(done.items)));
        break;
      default:
        --collections_;
        if (done.key) refuseHere("a key without a value");
        add(dictionaryOf(done));
        break;
    }
  }

  // Expat may split one text into several calls, so the pieces are appended.
  void characters(std::string_view text) {
    if (leaf_) {
      text_.append(text);
    } else if (!isBlank(text)) {
      refuseHere("text outside a value");
    }
  }

  Id leafValue(Element element) {
    switch (element) {
      case Element::kString:
        return NSString::make(text_);
      case Element::kData:
        return NSData::make(decodeBase64(text_));
      case Element::kDate:
        return std::make_shared<NSDate>(parseDate(text_));
      case Element::kInteger:
        return parseInteger(text_);
      case Element::kReal:
        return NSNumber::make(parseReal(text_));
      default: {
        // <true/> and <false/> may hold only whitespace.
        if (!isBlank(text_)) refuseHere("text in <true/> or <false/>");
        return NSNumber::boolean(element == Element::kTrue);
      }
    }
  }

  // Where the value goes: the open container's, or the root when the document element is a value.
  void add(Id value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return;
    }
    Container& top = open_.back();
    if (top.kind != Element::kDict) {
      top.items.push_back(std::move(value));
      return;
    }
    // Moving the key out leaves top.key null, which is how start() knows that the next element
    // must be a <key>.
    top.index.set(top.entries, Id(std::move(top.key)), std::move(value), stringKeyText);
  }

  static Id dictionaryOf(Container& done) {
    // Each key was made from a <key> element as an NSString, so stringValue never gives null here.
    if (done.entries.size() == 1 && *stringValue(done.entries[0].first) == "CF$UID") {
      auto number = as<NSNumber>(done.entries[0].second);
      const int64_t* value = number ? std::get_if<int64_t>(&number->value()) : nullptr;
      // Only a non-negative int64 qualifies: {"CF$UID": 5} gives PlistUID(5), while a negative
      // number, a uint64, a real or a non-number leaves an ordinary one-entry dictionary.
      if (value && *value >= 0) return std::make_shared<PlistUID>(static_cast<uint64_t>(*value));
    }
    return NSDictionary::make(std::move(done.entries));
  }

  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  std::vector<Container> open_;
  size_t collections_ = 0;  // the dictionaries and arrays in open_
  std::optional<Element> leaf_;  // the open value element that holds text
  std::string text_;
  Id root_;
  std::exception_ptr error_;
};
}  // namespace

// A new Reader per call means no parser or stack is shared between calls.
Id PropertyList::readXml(const std::vector<uint8_t>& bytes) { return Reader().run(bytes); }
