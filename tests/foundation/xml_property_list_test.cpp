/*
 * Tests the XML property list reader through PropertyList::readXml and PropertyList::read: every
 * kind of value it accepts, inputs it must refuse, the place of repeated keys, the nesting limit,
 * and its cost in time and memory. doc wraps a value in the usual declaration, DOCTYPE and plist
 * element. utf16 builds a document in another encoding, and preferences builds large dictionaries
 * and their array peers. Results are compared as text from describe, which marks each value's
 * kind, so an integer never matches a real and a signed integer never matches an unsigned one.
 * Every refusal must be an NSInvalidArgumentException whose reason starts with one fixed prefix.
 */
#include "platform/foundation/XmlPropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/runtime/NSException.h"
#include "tests/foundation/TestFiles.h"

namespace {
using testfiles::bytesOf;
using testfiles::kMeasureMemory;

// The start of a document as the usual writers lay it out, up to the value inside <plist>.
const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The value sits between kHead and the closing plist tag, each on its own line, as a writer lays
// them out.
std::vector<uint8_t> doc(const std::string& value) { return bytesOf(kHead + value + "\n</plist>\n"); }

// UTF-16LE with a byte order mark.
std::vector<uint8_t> utf16(const std::u16string& text) {
  // The byte order mark comes first. A u16string already holds characters outside the basic plane
  // as two units, so each unit is split into its low byte and then its high byte.
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// Used to build nesting 100000 levels deep, far past what the reader allows.
std::string repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::string shortest(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A value as text that shows each object's class, its contents, and the order of dictionary entries.
std::string describe(const Id& value) {
  if (auto string = as<NSString>(value)) return "\"" + string->utf8() + "\"";
  if (auto data = as<NSData>(value)) return "<" + data->hex() + ">";
  if (auto date = as<NSDate>(value)) return "date(" + shortest(date->timeIntervalSinceReferenceDate()) + ")";
  if (auto uid = as<PlistUID>(value)) return "uid(" + std::to_string(uid->value()) + ")";
  // Each stored alternative gets its own form: bool as true or false, int64 bare, double as
  // real(...) and uint64 as uint(...), so the cases can tell 7 from 7.0 and an unsigned value from
  // a signed one.
  if (auto number = as<NSNumber>(value)) {
    const auto& v = number->value();
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const int64_t* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const double* d = std::get_if<double>(&v)) return "real(" + shortest(*d) + ")";
    return "uint(" + std::to_string(std::get<uint64_t>(v)) + ")";
  }
  if (auto array = as<NSArray>(value)) {
    std::string out = "[";
    // out.size() > 1 means something follows the opening bracket, so a comma goes before every
    // item but the first.
    for (const Id& item : array->objects()) out += (out.size() > 1 ? "," : "") + describe(item);
    return out + "]";
  }
  if (auto dictionary = as<NSDictionary>(value)) {
    std::string out = "{";
    // Entries come in stored order, so the expected text fixes the order of keys, not just which
    // keys appear.
    for (const auto& [key, item] : dictionary->entries()) {
      out += (out.size() > 1 ? "," : "") + describe(key) + ":" + describe(item);
    }
    return out + "}";
  }
  // Any other class shows by name, so a value of an unexpected class fails with its class visible.
  return value ? "object of class " + value->className() : "null";
}

TEST(XmlPropertyList, ReadsEveryKindOfValue) {
  // A dictionary whose only key is CF$UID with a non-negative integer reads as a UID; with another
  // key beside it, or with a negative integer, a real or a string, it stays a plain dictionary. A
  // repeated key keeps its first place and takes its last value.
  static const struct {
    const char* name;
    // Most documents come from doc. The encoding cases build their bytes directly, because their
    // declaration or byte order mark must come first.
    std::vector<uint8_t> document;
    // Dates print as seconds from 2001-01-01T00:00:00Z, as date(0) for that instant and the
    // negative count for 1970 show. Integers past INT64_MAX up to UINT64_MAX read as unsigned, and
    // a leading plus or zeros are accepted.
    const char* expected;
  } kCases[] = {
      {"every kind, entries in document order",
       doc("<dict>\n"
           "\t<key>s</key>\n\t<string>h\xC3\xA9llo \xE2\x9C\x93</string>\n"
           "\t<key>d</key>\n\t<data>\n\tAAH/\n\t</data>\n"
           "\t<key>t</key>\n\t<date>2000-02-29T12:34:56Z</date>\n"
           "\t<key>i</key>\n\t<integer>-42</integer>\n"
           "\t<key>r</key>\n\t<real>2.5</real>\n"
           "\t<key>y</key>\n\t<true/>\n"
           "\t<key>n</key>\n\t<false/>\n"
           "\t<key>a</key>\n\t<array>\n\t\t<string>x</string>\n\t\t<integer>1</integer>\n\t</array>\n"
           "\t<key>e</key>\n\t<dict/>\n"
           "</dict>"),
       "{\"s\":\"h\xC3\xA9llo \xE2\x9C\x93\",\"d\":<0001ff>,\"t\":date(-26479504),\"i\":-42,\"r\":real(2.5),"
       "\"y\":true,\"n\":false,\"a\":[\"x\",1],\"e\":{}}"},
      {"a value as the document element", bytesOf("<array><true/></array>"), "[true]"},
      {"no declaration, no attributes", bytesOf("<plist><string>a</string></plist>"), "\"a\""},
      {"attributes are ignored", bytesOf("<plist version=\"9\"><string lang=\"x\">a</string></plist>"), "\"a\""},
      {"entities and character references",
       doc("<string>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#xE9;</string>"), "\"<>&\"'AB\xC3\xA9\""},
      {"CDATA", doc("<string><![CDATA[<b> & ]]>x</string>"), "\"<b> & x\""},
      {"comments and processing instructions", doc("<!-- a --><array><!-- b --><true/><?tool x?></array>"),
       "[true]"},
      {"text kept as written", doc("<string>  two\nlines  </string>"), "\"  two\nlines  \""},
      {"a repeated key keeps its place and takes the last value",
       doc("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
           "<key>a</key><integer>3</integer></dict>"),
       "{\"a\":3,\"b\":2}"},
      {"UID", doc("<dict><key>CF$UID</key><integer>7</integer></dict>"), "uid(7)"},
      {"UID zero in an array", doc("<array><dict><key>CF$UID</key><integer>0</integer></dict></array>"),
       "[uid(0)]"},
      {"UID key beside another", doc("<dict><key>CF$UID</key><integer>1</integer><key>x</key><true/></dict>"),
       "{\"CF$UID\":1,\"x\":true}"},
      {"UID key with a negative integer", doc("<dict><key>CF$UID</key><integer>-1</integer></dict>"),
       "{\"CF$UID\":-1}"},
      {"UID key with a real", doc("<dict><key>CF$UID</key><real>1</real></dict>"), "{\"CF$UID\":real(1)}"},
      {"UID key with a string", doc("<dict><key>CF$UID</key><string>1</string></dict>"), "{\"CF$UID\":\"1\"}"},
      {"empty elements", doc("<array><string/><string></string><data/><data></data><dict/><array></array></array>"),
       "[\"\",\"\",<>,<>,{},[]]"},
      {"empty key", doc("<dict><key/><true/></dict>"), "{\"\":true}"},
      {"true and false with end tags", doc("<array><true></true><false> </false></array>"), "[true,false]"},
      {"integers at the edges",
       doc("<array><integer>9223372036854775807</integer><integer>-9223372036854775808</integer>"
           "<integer>9223372036854775808</integer><integer>18446744073709551615</integer>"
           "<integer>+7</integer><integer>007</integer><integer>-0</integer></array>"),
       "[9223372036854775807,-9223372036854775808,uint(9223372036854775808),uint(18446744073709551615),7,7,0]"},
      {"reals",
       doc("<array><real>+1e3</real><real>-0.5</real><real>1E-3</real><real>.5</real><real>7</real>"
           "<real>nan</real><real>inf</real><real>-Infinity</real><real>+inf</real></array>"),
       "[real(1000),real(-0.5),real(0.001),real(0.5),real(7),real(nan),real(inf),real(-inf),real(inf)]"},
      {"dates",
       doc("<array><date>2001-01-01T00:00:00Z</date><date>1970-01-01T00:00:00Z</date>"
           "<date>0001-01-01T00:00:00Z</date><date>9999-12-31T23:59:59Z</date>"
           "<date>2024-03-01T00:00:01Z</date></array>"),
       "[date(0),date(-978307200),date(-63113904000),date(252423993599),date(730944001)]"},
      {"base64 with and without padding and whitespace",
       doc("<array><data>AAH/</data><data> AA\n\tH/ </data><data>QQ==</data><data>QQ</data>"
           "<data>QUI=</data><data>QUI</data><data>+/+/</data><data>QQ = =</data></array>"),
       "[<0001ff>,<0001ff>,<41>,<41>,<4142>,<4142>,<fbffbf>,<41>]"},
      {"UTF-16 with a byte order mark",
       utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist><string>h\u00e9\u2713</string></plist>"),
       "\"h\xC3\xA9\xE2\x9C\x93\""},
      {"ISO-8859-1", bytesOf("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xE9</string></plist>"),
       "\"\xC3\xA9\""},
  };
  // A refusal throws NSException, so each case is caught on its own to report its name and reason
  // and let the remaining cases run.
  for (const auto& c : kCases) {
    try {
      EXPECT_EQ(describe(PropertyList::readXml(c.document)), c.expected) << c.name;
    } catch (const NSException& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST(XmlPropertyList, RefusesWhatIsNotAUsableList) {
  // Each entity expands the one before it tenfold, from 10 characters to 10^5 for e, so the string
  // would hold 10^6. It must be refused like any entity declaration, never expanded.
  const std::string billionLaughs =
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
      "<plist><string>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</string></plist>";
  static const struct {
    const char* name;
    // Refusals cover broken XML, a wrong plist structure, a malformed value text, entities of
    // every sort, overly deep nesting and text in a bad or unknown encoding. Values allow no
    // surrounding whitespace, dates must be exactly YYYY-MM-DDTHH:MM:SSZ on a real calendar day
    // and time, and integers must fit int64 or uint64.
    std::vector<uint8_t> document;
  } kCases[] = {
      {"empty input", bytesOf("")},
      {"not XML", bytesOf("hello, world")},
      {"unterminated", bytesOf("<plist><dict><key>a</key>")},
      {"mismatched end tag", bytesOf("<plist><array></dict></plist>")},
      {"a second document element", bytesOf("<plist><true/></plist><plist/>")},
      {"unknown element", doc("<set/>")},
      {"unknown element in an array", doc("<array><true/><nil/></array>")},
      {"element inside a string", doc("<string>a<true/></string>")},
      {"element inside true", doc("<true><false/></true>")},
      {"text inside true", doc("<true>yes</true>")},
      {"text between values", doc("<array><true/>x</array>")},
      {"text beside the value in plist", doc("x<true/>")},
      {"empty plist", bytesOf("<plist/>")},
      {"plist of whitespace", bytesOf("<plist> </plist>")},
      {"two values in plist", doc("<true/><false/>")},
      {"plist inside an array", doc("<array><plist><true/></plist></array>")},
      {"key in an array", doc("<array><key>a</key></array>")},
      {"key in plist", doc("<key>a</key>")},
      {"key as the document element", bytesOf("<key>a</key>")},
      {"dictionary value without a key", doc("<dict><true/></dict>")},
      {"key without a value", doc("<dict><key>a</key></dict>")},
      {"two keys in a row", doc("<dict><key>a</key><key>b</key><true/></dict>")},
      {"base64 with a character left over", doc("<data>QUJDR</data>")},
      {"base64 with a foreign character", doc("<data>QU*=</data>")},
      {"base64 after its padding", doc("<data>QQ==QQ==</data>")},
      {"base64 of padding alone", doc("<data>====</data>")},
      {"base64 with too much padding", doc("<data>QQ===</data>")},
      {"base64 with too little padding", doc("<data>QQ=</data>")},
      {"date without zone", doc("<date>2001-01-01T00:00:00</date>")},
      {"date with fraction", doc("<date>2001-01-01T00:00:00.5Z</date>")},
      {"date with offset", doc("<date>2001-01-01T00:00:00+01:00</date>")},
      {"date with a short field", doc("<date>2001-1-01T00:00:00Z</date>")},
      {"date with a space for T", doc("<date>2001-01-01 00:00:00Z</date>")},
      {"date with whitespace around", doc("<date> 2001-01-01T00:00:00Z</date>")},
      {"date with a letter for a digit", doc("<date>2O01-01-01T00:00:00Z</date>")},
      {"leap day of a common year", doc("<date>2001-02-29T00:00:00Z</date>")},
      {"leap day of a century", doc("<date>1900-02-29T00:00:00Z</date>")},
      {"month 13", doc("<date>2001-13-01T00:00:00Z</date>")},
      {"day 0", doc("<date>2001-01-00T00:00:00Z</date>")},
      {"April 31", doc("<date>2001-04-31T00:00:00Z</date>")},
      {"hour 24", doc("<date>2001-01-01T24:00:00Z</date>")},
      {"minute 60", doc("<date>2001-01-01T00:60:00Z</date>")},
      {"second 60", doc("<date>2001-01-01T00:00:60Z</date>")},
      {"empty date", doc("<date/>")},
      {"empty integer", doc("<integer/>")},
      {"integer with a fraction", doc("<integer>1.5</integer>")},
      {"hexadecimal integer", doc("<integer>0x10</integer>")},
      {"integer past UINT64_MAX", doc("<integer>18446744073709551616</integer>")},
      {"integer below INT64_MIN", doc("<integer>-9223372036854775809</integer>")},
      {"integer with two signs", doc("<integer>+-1</integer>")},
      {"sign alone", doc("<integer>-</integer>")},
      {"integer with whitespace", doc("<integer> 1</integer>")},
      {"integer with trailing text", doc("<integer>1x</integer>")},
      {"empty real", doc("<real/>")},
      {"real of letters", doc("<real>abc</real>")},
      {"real with trailing text", doc("<real>1.5x</real>")},
      {"real with two signs", doc("<real>+-1</real>")},
      {"real with a decimal comma", doc("<real>1,5</real>")},
      {"real out of range", doc("<real>1e999</real>")},
      {"entity declaration", bytesOf("<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>&a;</string></plist>")},
      {"billion laughs", bytesOf(billionLaughs)},
      {"external entity", bytesOf("<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                              "<plist><string>&x;</string></plist>")},
      {"parameter entity", bytesOf("<!DOCTYPE plist [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><plist/>")},
      {"undeclared entity", bytesOf("<plist><string>&x;</string></plist>")},
      {"undeclared entity with an external DTD", doc("<string>&x;</string>")},
      {"arrays nested 100000 deep", doc(repeat("<array>", 100000) + repeat("</array>", 100000))},
      {"dictionaries nested 100000 deep",
       doc(repeat("<dict><key>k</key>", 100000) + "<true/>" + repeat("</dict>", 100000))},
      {"invalid UTF-8", doc("<string>\xC3\x28</string>")},
      {"overlong UTF-8", doc("<string>\xC0\xAF</string>")},
      {"UTF-8 of a surrogate", doc("<string>\xED\xA0\x80</string>")},
      {"byte FF", doc("<string>\xFF</string>")},
      {"UTF-8 sequence cut short", doc("<string>\xE2\x82</string>")},
      {"Latin-1 bytes declared UTF-8", doc("<string>\xE9</string>")},
      {"NUL character reference", doc("<string>&#0;</string>")},
      {"unknown encoding", bytesOf("<?xml version=\"1.0\" encoding=\"x-unknown\"?><plist><true/></plist>")},
  };
  for (const auto& c : kCases) {
    try {
      // Reaching the next line means the input was accepted. Only the first 200 characters are
      // shown, because the deeply nested cases would print huge text.
      Id value = PropertyList::readXml(c.document);
      ADD_FAILURE() << c.name << ": read as " << describe(value).substr(0, 200);
    } catch (const NSException& e) {
      EXPECT_EQ(e.name(), NSInvalidArgumentException) << c.name;
      // rfind starting at position 0 can match only at the start, and then returns 0, so this
      // checks the prefix alone.
      EXPECT_EQ(e.reason().rfind("data is not a usable property list: ", 0), 0u) << c.name << ": " << e.reason();
    }
  }
}

// After 3000 keys, every third key comes again with its value negated. The count stays 3000, each
// key keeps its first index, and a repeated key takes the later value: k3 stays at index 3 with
// -3, k4 keeps 4, and k0 gets -0, which prints as 0.
TEST(XmlPropertyList, RepeatedKeysAmongManyKeepTheirPlaces) {
  auto entry = [](int key, int value) {
    return "<key>k" + std::to_string(key) + "</key><integer>" + std::to_string(value) + "</integer>";
  };
  std::string body = "<dict>";
  for (int i = 0; i < 3000; ++i) body += entry(i, i);
  for (int i = 0; i < 3000; i += 3) body += entry(i, -i);  // every third key again, after the table has grown
  auto dictionary = as<NSDictionary>(PropertyList::readXml(doc(body + "</dict>")));
  ASSERT_TRUE(dictionary);
  ASSERT_EQ(dictionary->count(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    const auto& [key, value] = dictionary->entries()[i];
    EXPECT_EQ(describe(key), "\"k" + std::to_string(i) + "\"") << i;
    EXPECT_EQ(describe(value), std::to_string(i % 3 ? i : -i)) << i;
  }
}

// Arrays and dictionaries in turn, `depth` of them, each holding the next, and the innermost a string.
std::vector<uint8_t> nested(size_t depth) {
  std::string open, close;
  for (size_t i = 0; i < depth; ++i) {
    // Even levels are arrays and odd ones dictionaries under key k, so depth 3 opens
    // <array><dict><key>k</key><array>. Each end tag is put in front of close, so the tags close
    // in reverse order.
    open += i % 2 == 0 ? "<array>" : "<dict><key>k</key>";
    close = (i % 2 == 0 ? "</array>" : "</dict>") + close;
  }
  return doc(open + "<string>deep</string>" + close);
}

// The limit counts arrays and dictionaries, as the binary form does; the string inside adds no level.
TEST(XmlPropertyList, NestingUpToTheLimitIsReadAndNoDeeper) {
  Id value = PropertyList::readXml(nested(PropertyList::kMaxDepth));
  size_t depth = 0;
  // Descends through single-element containers, counting each one. The string at the bottom stops
  // the loop, so depth counts containers only.
  for (;; ++depth) {
    if (auto array = as<NSArray>(value); array && array->count() == 1) {
      value = array->objects()[0];
    } else if (auto dictionary = as<NSDictionary>(value); dictionary && dictionary->count() == 1) {
      value = dictionary->entries()[0].second;
    } else {
      break;
    }
  }
  EXPECT_EQ(depth, PropertyList::kMaxDepth);
  EXPECT_EQ(describe(value), "\"deep\"");
  // One container more than kMaxDepth is refused.
  EXPECT_THROW(PropertyList::readXml(nested(PropertyList::kMaxDepth + 1)), NSException);
}

// A dictionary of `count` distinct keys with small values of every kind, as a preferences file holds; or,
// not `keyed`, an array of the same keys as strings, each followed by its value.
std::vector<uint8_t> preferences(size_t count, bool keyed = true) {
  // Keyed or not, the same strings and values appear in the same order, so the two documents
  // differ only in dict and key tags against array and string tags, and the ratio measures the
  // cost of building the dictionary.
  const std::string open = keyed ? "<dict>" : "<array>", close = keyed ? "</dict>" : "</array>";
  const std::string keyOpen = keyed ? "<key>" : "<string>", keyClose = keyed ? "</key>" : "</string>";
  static const char* const kValues[] = {
      "<string>a setting's value</string>", "<integer>1234567</integer>", "<real>0.25</real>", "<true/>",
      "<date>2024-03-01T00:00:01Z</date>",  "<data>AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=</data>",
  };
  std::vector<uint8_t> out;
  out.reserve(count * 96 + 1024);  // enough; the pages it leaves untouched are not resident
  auto append = [&](const std::string& text) { out.insert(out.end(), text.begin(), text.end()); };
  append(kHead + open);
  for (size_t i = 0; i < count; ++i) {
    // Each key carries its index, so all of them are distinct and none replaces an earlier entry.
    append("\n\t" + keyOpen + "com.example.setting." + std::to_string(i) + keyClose + "\n\t");
    // The six values repeat in turn, so every kind appears throughout the document.
    append(kValues[i % std::size(kValues)]);
  }
  append("\n" + close + "\n</plist>\n");
  return out;
}

// Reading a dictionary through PropertyList::read costs about what reading an array of its keys and values
// costs: a few times as much at most, not the 220 to 230 times that searching earlier keys for each new one
// costs at this size (measured with such a search, optimised and under ThreadSanitizer).
TEST(XmlPropertyList, ADictionaryCostsAboutWhatAnArrayOfItsKeysAndValuesCosts) {
  const std::vector<uint8_t> dictionary = preferences(20'000), array = preferences(20'000, false);
  // PropertyList::read is not told the format, so it must recognise these bytes as XML before
  // parsing them.
  const double ratio = testfiles::fastestRatio([&] { PropertyList::read(dictionary); },
                                               [&] { PropertyList::read(array); });
  EXPECT_LT(ratio, 20.0);
}

TEST(XmlPropertyList, PeakMemoryIsASmallMultipleOfTheInput) {
  if (!kMeasureMemory) GTEST_SKIP() << "the sanitizer's bookkeeping would be counted";
  const std::vector<uint8_t> bytes = preferences(150'000);
  // 150000 entries of about 70 bytes each make roughly 10 MiB, and growth in resident memory
  // during the read must stay under eight times that.
  const long inputKiB = static_cast<long>(bytes.size() / 1024);  // about 10 MiB
  // Resetting the peak keeps earlier tests' allocations out of the measure. The resident size
  // taken just after is the baseline the growth is counted from.
  testfiles::resetPeakResident();
  const long before = testfiles::residentKiB();
  auto root = as<NSDictionary>(PropertyList::read(bytes));
  ASSERT_TRUE(root);
  // The count confirms that every entry was built, so the memory measured covers the whole result.
  EXPECT_EQ(root->count(), 150'000u);
  EXPECT_LT(testfiles::peakResidentSinceResetKiB() - before, 8 * inputKiB) << "input " << inputKiB << " KiB";
}
}  // namespace
