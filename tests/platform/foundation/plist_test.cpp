/*
 * Checks the property list writer and reader: serialize turns a Value into an XML document, and
 * parse gives back either a Value or an Error. Some tests send values through both and compare,
 * others feed the reader documents written by hand, good and malformed. parseEntries is the
 * lenient way in: it keeps the readable entries of a dictionary and lists the rest with a reason.
 * The last test does the round trip through a file under the fixture's data root.
 */
#include "platform/foundation/plist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "tests/platform/foundation/nested_values.h"
#include "tests/support/orin_test.h"

namespace platform::plist {
namespace {

// Unwraps a parse that should succeed. An error is recorded with ADD_FAILURE, which unlike the
// fatal assertions may stand in a function that returns a value; the test then goes on with a null
// Value.
Value parsed(std::string_view xml) {
  auto result = parse(xml);
  if (auto* error = std::get_if<Error>(&result)) {
    ADD_FAILURE() << "unexpected error: " << error->message;
    return Value();
  }
  return std::get<Value>(result);
}

Value roundTrip(const Value& v) { return parsed(serialize(v)); }

std::string document(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" +
         std::string(body) + "\n</plist>\n";
}

std::string deepArrays(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<array>";
  for (int i = 0; i < depth; ++i) s += "</array>";
  return s;
}

// Holds many kinds of value, some at the ends of their ranges, and text that is easily damaged. An
// XML parser turns a literal CR LF into LF, so the carriage return in "lines" survives only as a
// character reference, and "padded" fails if surrounding blanks are trimmed.
Value sample() {
  Value v = Value::object();
  v["name"] = "张三";
  v["escaped"] = "a & b < c > d \"quoted\" 'single'";
  v["lines"] = "one\ntwo\r\nthree\tend";
  v["padded"] = "  both ends  ";
  v["empty"] = "";
  v["count"] = 42;
  v["negative"] = -17;
  v["min"] = std::numeric_limits<std::int64_t>::min();
  v["max"] = std::numeric_limits<std::int64_t>::max();
  v["huge"] = std::numeric_limits<std::uint64_t>::max();
  v["price"] = 12.5;
  v["tenth"] = 0.1;
  // Has no finite decimal form: enough digits must be written to read back the same double.
  v["third"] = 1.0 / 3.0;
  v["whole"] = 3.0;
  v["big"] = 1e20;
  v["tiny"] = -2.5e-300;
  v["yes"] = true;
  v["no"] = false;
  v["when"] = makeDate(1714960800.0);
  v["whenPrecise"] = makeDate(1714960800.25);
  v["before1970"] = makeDate(-86400.0 * 365);
  v["blob"] = makeData({0x00, 0xff, 0x10, 0x80, 0x7f});
  v["emptyBlob"] = makeData({});
  v["list"] = Value::array({1, "二", 2.5, Value::array({true, Value::object()}),
                            Value::object({{"深", Value::array()}})});
  v["nested"] = {{"level1", {{"level2", {{"城市", "上海"}, {"code", 200}}}}}};
  v["emptyDict"] = Value::object();
  v["emptyList"] = Value::array();
  return v;
}

TEST(PlistTest, RoundTripKeepsValuesTypesAndOrder) {
  const Value v = sample();
  const Value back = roundTrip(v);
  EXPECT_EQ(back, v) << serialize(v);

  // Types survive, not only values: reals stay reals, dates stay dates.
  EXPECT_TRUE(back["whole"].is_number_float());
  EXPECT_TRUE(back["count"].is_number_integer());
  EXPECT_TRUE(back["huge"].is_number_unsigned());
  EXPECT_TRUE(isDate(back["when"]));
  EXPECT_EQ(dateOf(back["whenPrecise"]), 1714960800.25);
  EXPECT_TRUE(isData(back["emptyBlob"]));
  // The keys are compared as lists, in the order of iteration, so that a reordered dictionary is
  // noticed.
  std::vector<std::string> keys;
  for (auto it = back.begin(); it != back.end(); ++it) keys.push_back(it.key());
  std::vector<std::string> expected;
  for (auto it = v.begin(); it != v.end(); ++it) expected.push_back(it.key());
  EXPECT_EQ(keys, expected);
}

// A root need not be a container: text, a number, a truth value, a date or data may stand directly
// under the plist element.
TEST(PlistTest, RoundTripOfEveryRootKind) {
  const Value roots[] = {Value::array({1, 2}), Value("根"), Value(7),           Value(2.5),
                         Value(true),          makeDate(0), makeData({1, 2, 3})};
  for (const auto& root : roots) EXPECT_EQ(roundTrip(root), root) << root.dump();
}

TEST(PlistTest, SerializeWritesTheStandardDocument) {
  Value v = Value::object();
  v["a"] = "x & y";
  v["n"] = 1;
  v["list"] = Value::array({true, 1.5});
  v["skip"] = nullptr;
  v["d"] = makeDate(1714960800.0);
  v["e"] = Value::object();
  // Entries are indented by one tab for a level, the root by none. An empty dictionary closes
  // itself, a date on a whole second has no fraction, and the null "skip" leaves neither key nor
  // value.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>a</key>\n"
      "\t<string>x &amp; y</string>\n"
      "\t<key>n</key>\n"
      "\t<integer>1</integer>\n"
      "\t<key>list</key>\n"
      "\t<array>\n"
      "\t\t<true/>\n"
      "\t\t<real>1.5</real>\n"
      "\t</array>\n"
      "\t<key>d</key>\n"
      "\t<date>2024-05-06T02:00:00Z</date>\n"
      "\t<key>e</key>\n"
      "\t<dict/>\n"
      "</dict>\n"
      "</plist>\n";
  EXPECT_EQ(serialize(v), expected);
}

TEST(PlistTest, NullsAreLeftOutOfContainers) {
  // The null inside the list goes too, and what follows it moves up: 2 stands at index 2 before
  // the trip and at index 1 after it.
  Value v = {{"keep", 1}, {"drop", nullptr}, {"list", {1, nullptr, 2}}};
  Value back = roundTrip(v);
  EXPECT_EQ(back, Value({{"keep", 1}, {"list", {1, 2}}}));
}

// The length 4 covers a, 0x01, b and 0x1f; the literal is split because \x01b would be read as a
// single escape. Each bad byte gives its own replacement character, and keys are mended like
// values.
TEST(PlistTest, TextThatXmlCannotCarryStillReadsBack) {
  // Control characters and broken UTF-8 become U+FFFD instead of making the
  // whole document unreadable.
  Value v = {{"control", std::string("a\x01"
                                     "b\x1f",
                                     4)},
             {"broken", "x\xff\xfey"},
             {"bad\x02key", "k"}};
  Value back = roundTrip(v);
  EXPECT_EQ(back["control"], "a\uFFFDb\uFFFD");
  EXPECT_EQ(back["broken"], "x\uFFFD\uFFFDy");
  EXPECT_EQ(back["bad\uFFFDkey"], "k");
}

TEST(PlistTest, ReadsHandWrittenDocuments) {
  // Forms a writer by hand may use: a DOCTYPE, a comment, CDATA, blanks and a plus sign around an
  // integer, an infinite real, data broken over lines. The real 2 must stay a real though it has
  // no fraction, and blanks within the data are skipped.
  const Value v = parsed(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Orin//DTD PLIST 1.0//EN" "PropertyList-1.0.dtd">
<plist version="1.0">
<!-- settings -->
<dict>
  <key>title</key><string><![CDATA[<b>粗体</b>]]></string>
  <key>amount</key> <integer> +15 </integer>
  <key>rate</key><real>-0.5</real>
  <key>ratio</key><real>2</real>
  <key>infinite</key><real>+infinity</real>
  <key>when</key><date>2024-05-06T02:00:00Z</date>
  <key>blob</key>
  <data>
    Zm9v
    YmFy
  </data>
  <key>on</key><true/>
  <key>empty</key><string/>
</dict>
</plist>)");
  EXPECT_EQ(v["title"], "<b>粗体</b>");
  EXPECT_EQ(v["amount"], 15);
  EXPECT_EQ(v["rate"], -0.5);
  EXPECT_TRUE(v["ratio"].is_number_float());
  EXPECT_TRUE(std::isinf(v["infinite"].get<double>()));
  EXPECT_EQ(dateOf(v["when"]), 1714960800.0);
  EXPECT_EQ(v["blob"], makeData({'f', 'o', 'o', 'b', 'a', 'r'}));
  EXPECT_EQ(v["on"], true);
  EXPECT_EQ(v["empty"], "");
}

TEST(PlistTest, DatesOnCalendarEdges) {
  struct Case {
    const char* text;
    double instant;
  };
  // The text is read to the instant and the instant written back to the text. 2000 is a leap year
  // though it ends a century, and -1 is the last second of 1969, where rounding toward zero would
  // land on the wrong day.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2000-02-29T12:30:45Z", 951827445},
      {"1969-12-31T23:59:59Z", -1},
      {"2001-01-01T00:00:00Z", 978307200},
  };
  for (const auto& c : cases) {
    Value v = parsed(document(std::string("<date>") + c.text + "</date>"));
    EXPECT_EQ(dateOf(v), c.instant) << c.text;
    EXPECT_NE(serialize(makeDate(c.instant)).find(c.text), std::string::npos) << c.text;
  }
}

// Instants are compared without a tolerance, so the fraction has to carry enough digits to restore
// the same double.
TEST(PlistTest, FractionalDatesReadBackExactly) {
  for (double instant :
       {1714960800.25, 1714960800.123456789, 0.1, -0.5, 1e-3, 1714960799.9999999}) {
    const std::string xml = serialize(makeDate(instant));
    EXPECT_EQ(dateOf(parsed(xml)), instant) << xml;
  }
  EXPECT_NE(serialize(makeDate(1714960800.25)).find("<date>2024-05-06T02:00:00.25Z</date>"),
            std::string::npos);
}

TEST(PlistTest, MalformedDocumentsGiveAnError) {
  // The two large integers lie one past the ends of the range, 2^64 and -2^63 - 1, and must be
  // refused, not wrapped. The chained entities multiply at each step, so expanding them would make
  // a huge text. The last document nests 300 arrays against a limit of 200.
  const std::string malformed[] = {
      "",
      "not xml at all",
      "<plist><dict></plist>",
      "<plist></plist>",
      document("<string>a</string><string>b</string>"),
      document("<dict><key>a</key></dict>"),
      document("<dict><key>a</key><key>b</key><string>x</string></dict>"),
      document("<dict><string>value without key</string></dict>"),
      document("<dict>loose text<key>a</key><string>x</string></dict>"),
      document("<array><key>a</key></array>"),
      document("<foo/>"),
      document("<array><integer>1</integer><unknown/></array>"),
      document("<integer>abc</integer>"),
      document("<integer></integer>"),
      document("<integer>12.5</integer>"),
      document("<integer>18446744073709551616</integer>"),
      document("<integer>-9223372036854775809</integer>"),
      document("<real>1.2.3</real>"),
      document("<real></real>"),
      document("<real>--1</real>"),
      document("<date>2024-05-06</date>"),
      document("<date>2024-13-01T00:00:00Z</date>"),
      document("<date>2023-02-29T00:00:00Z</date>"),
      document("<date>2024-05-06T02:00:00+08:00</date>"),
      document("<data>Zm9v!</data>"),
      document("<data>Zm9</data>"),
      document("<string><b>bold</b></string>"),
      document("<true>yes</true>"),
      "<plist><string>\xff\xfe</string></plist>",
      // Entities are never expanded, declared inline or fetched.
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]>"
      "<plist><string>&e;</string></plist>",
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
      "<plist><string>&e;</string></plist>",
      "<?xml version=\"1.0\"?><!DOCTYPE plist ["
      "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
      "<plist><string>&e;&e;&e;&e;&e;&e;&e;&e;</string></plist>",
      document(deepArrays(300)),
  };
  for (const auto& xml : malformed) {
    auto result = parse(xml);
    // Checked before std::get, which would throw for the other alternative. The text is cut
    // because the deep arrays alone run to thousands of characters.
    ASSERT_TRUE(std::holds_alternative<Error>(result)) << xml.substr(0, 120);
    EXPECT_FALSE(std::get<Error>(result).message.empty()) << xml.substr(0, 120);
  }
}

TEST(PlistTest, ErrorsSayWhere) {
  auto result = parse(document("<dict>\n<key>a</key>\n<key>b</key>\n</dict>"));
  ASSERT_TRUE(std::holds_alternative<Error>(result));
  const std::string& message = std::get<Error>(result).message;
  EXPECT_NE(message.find("line 4"), std::string::npos) << message;
  EXPECT_NE(message.find("\"a\""), std::string::npos) << message;

  auto unknown = parse(document("<dict><key>a</key><widget/></dict>"));
  ASSERT_TRUE(std::holds_alternative<Error>(unknown));
  EXPECT_NE(std::get<Error>(unknown).message.find("<widget>"), std::string::npos);
}

TEST(PlistTest, TheReadersShareOneNestingLimit) {
  // Depth 200 passes and 201 fails, for XML and JSON alike. The limit is the readers': the deeper
  // value is still serialized before parse refuses it.
  const Value atLimit = nested_values::nested(kMaxValueDepth);
  ASSERT_FALSE(nestsDeeperThan(atLimit));
  EXPECT_EQ(roundTrip(atLimit), atLimit);
  EXPECT_EQ(parseJson(atLimit.dump()), atLimit);

  const Value deeper = nested_values::nested(kMaxValueDepth + 1);
  ASSERT_TRUE(nestsDeeperThan(deeper));
  auto refused = parse(serialize(deeper));
  ASSERT_TRUE(std::holds_alternative<Error>(refused));
  EXPECT_NE(std::get<Error>(refused).message.find("nested deeper than 200 levels"),
            std::string::npos)
      << std::get<Error>(refused).message;
  EXPECT_FALSE(parseJson(deeper.dump()).has_value());
}

TEST(PlistTest, EntriesOfADictionaryAreReadOneByOne) {
  const Value tooDeep = nested_values::nested(kMaxValueDepth + 1);
  const std::string deepEntry = nested_values::plistElement(tooDeep);
  // Good and bad entries are mixed, so the reader must find its way past a bad one: agent is one
  // level too deep, count is no number, orphan is followed by another key in place of a value, and
  // widget stands where a key is due and so is reported with an empty key.
  const std::string xml = document(
      "<dict>\n"
      "<key>session</key><dict><key>token</key><string>t1</string></dict>\n"
      "<key>agent</key>" +
      deepEntry +
      "<key>count</key><integer>12x</integer>\n"
      "<key>orphan</key>\n"
      "<key>city</key><string>上海</string>\n"
      "<widget/>\n"
      "<key>last</key><true/>\n"
      "</dict>");
  std::vector<UnreadableEntry> unreadable;
  auto result = parseEntries(xml, unreadable);
  ASSERT_TRUE(std::holds_alternative<Value>(result)) << std::get<Error>(result).message;
  EXPECT_EQ(std::get<Value>(result),
            (Value{{"session", {{"token", "t1"}}}, {"city", "上海"}, {"last", true}}));
  // The loop below indexes expected by the position in unreadable, so a count other than four must
  // stop the test here.
  ASSERT_EQ(unreadable.size(), 4u);
  const std::pair<std::string, std::string> expected[] = {
      {"agent", "nested deeper than 200 levels"},
      {"count", "malformed <integer>"},
      {"orphan", "has no value"},
      {"", "found <widget>"},
  };
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    EXPECT_EQ(unreadable[i].key, expected[i].first);
    EXPECT_NE(unreadable[i].reason.find(expected[i].second), std::string::npos)
        << unreadable[i].reason;
  }

  // Only a document that holds no dictionary, or is no document, fails whole.
  for (const std::string& whole : {document("<array><string>a</string></array>"),
                                   std::string("<plist><dict>"), document("<dict>text</dict>")}) {
    std::vector<UnreadableEntry> none;
    EXPECT_TRUE(std::holds_alternative<Error>(parseEntries(whole, none))) << whole;
  }
}

class PlistFileTest : public OrinTest {};

TEST_F(PlistFileTest, WriteAndReadFile) {
  const std::string path = pathJoin(documentsDirectory(), "settings.plist");
  ASSERT_TRUE(writeFile(path, sample()));
  auto result = readFile(path);
  ASSERT_TRUE(std::holds_alternative<Value>(result));
  EXPECT_EQ(std::get<Value>(result), sample());

  auto missing = readFile(pathJoin(documentsDirectory(), "missing.plist"));
  ASSERT_TRUE(std::holds_alternative<Error>(missing));
  EXPECT_NE(std::get<Error>(missing).message.find("missing.plist"), std::string::npos);

  // Missing parent directories are not created; the write fails instead.
  EXPECT_FALSE(writeFile(pathJoin(documentsDirectory(), "no/such/dir.plist"), sample()));
}

}  // namespace
}  // namespace platform::plist
