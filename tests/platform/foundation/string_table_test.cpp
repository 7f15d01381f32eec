/*
 * Feeds quoted key-value tables to StringTable::parse as raw bytes and checks both results of a
 * parse: the entries kept and the number skipped. Other cases go by way of the main bundle: they
 * write a Localizable.strings under a root of their own, make it the main bundle's root and look
 * keys up with localizedString, which falls back to the key itself. The main table is cached, so
 * order matters in those: a file rewritten after the first lookup shows only in the next
 * TestEnvironment.
 */
#include "platform/foundation/string_table.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "tests/support/orin_test.h"

namespace platform {
namespace {

using Entries = std::map<std::string, std::string, std::less<>>;

// UTF-16 bytes with their byte-order mark.
std::string utf16Bytes(std::u16string_view units, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : units) {
    // Splitting by hand keeps the bytes independent of the host's order: 中 is 0x4E2D, so high is
    // 0x4E and low is 0x2D, written 2D 4E in little-endian and 4E 2D in big-endian.
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += littleEndian ? low : high;
    out += littleEndian ? high : low;
  }
  return out;
}

class StringTableTest : public OrinTest {
 protected:
  // A bundle root of its own with the given table file (none when absent).
  std::string bundleWith(const std::string& name, const std::optional<std::string>& table) {
    // The name is the directory, so each case needs a different one: a second call with the same
    // name and no table would find the earlier table still there.
    const std::string root = pathJoin(pathJoin(env.dataRoot(), "bundles"), name);
    EXPECT_TRUE(createDirectories(root));
    // An empty string writes an empty file; nullopt leaves the file out.
    if (table) {
      EXPECT_TRUE(writeFileAtomically(pathJoin(root, "Localizable.strings"), *table));
    }
    return root;
  }
};

// Each input here is legal, so skippedEntries() must stay 0, even where a comment is left open:
// between entries it just ends the text. In the escapes, D834 followed by DD1E joins into the one
// character U+1D11E, while D800 alone becomes U+FFFD.
TEST_F(StringTableTest, ReadsEntriesCommentsEscapesAndEncodings) {
  struct Case {
    const char* name;
    std::string bytes;
    Entries entries;
  };
  const Case cases[] = {
      {"entries one a line and packed", "\"a\" = \"A\";\n\"b\"=\"B\";\"c\" =\"C\" ;",
       {{"a", "A"}, {"b", "B"}, {"c", "C"}}},
      {"comments around and between the parts",
       "/* head\n comment */\n// line comment \"x\" = \"X\";\n\"a\" /* c */ = // d\n \"A\" ;\n",
       {{"a", "A"}}},
      {"escapes", R"("k" = "q\" b\\ n\n t\t r\r s\' u\u4E2D p\uD834\uDD1E U\U0041";)",
       {{"k", "q\" b\\ n\n t\t r\r s' u中 p𝄞 UA"}}},
      {"a lone surrogate escape", R"("k" = "\uD800x";)", {{"k", "\xEF\xBF\xBDx"}}},
      {"a text over two lines and UTF-8 kept as it is", "\"多\" = \"一\n二\";", {{"多", "一\n二"}}},
      {"a later entry of a key replaces the earlier", "\"a\" = \"1\";\n\"a\" = \"2\";", {{"a", "2"}}},
      {"empty key and value", "\"\" = \"\";", {{"", ""}}},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF\"a\" = \"A\";", {{"a", "A"}}},
      {"UTF-16, little-endian", utf16Bytes(u"\"a\" = \"中\";\n\"b\" = \"\\n\";", true),
       {{"a", "中"}, {"b", "\n"}}},
      {"UTF-16, big-endian", utf16Bytes(u"\"a\" = \"𝄞\";", false), {{"a", "𝄞"}}},
      {"nothing", "", {}},
      {"only comments", "/* a */ // b", {}},
      {"an unclosed comment runs to the end", "\"a\" = \"A\";\n/* open\n\"b\" = \"B\";", {{"a", "A"}}},
  };
  for (const auto& c : cases) {
    const StringTable table = StringTable::parse(c.bytes);
    EXPECT_EQ(table.entries(), c.entries) << c.name;
    EXPECT_EQ(table.skippedEntries(), 0u) << c.name;
  }
}

// A fault costs one entry, and reading picks up again at a line start. With the closing quote of
// "A; missing, the value runs on to the quote that opens "b", so the fault shows only on the
// second line; that line is still read afresh and gives b = B, with 1 skipped.
TEST_F(StringTableTest, AMalformedEntryIsLeftOutAndTheOthersKept) {
  struct Case {
    const char* name;
    std::string bytes;
    Entries entries;
    // Counts faulty stretches, not characters: in the last case the line ";;" counts once, "="
    // once and the open quote at the end once, which makes 3.
    std::size_t skipped;
  };
  const Case cases[] = {
      {"no semicolon: the next line is read whole", "\"a\" = \"A\"\n\"b\" = \"B\";", {{"b", "B"}}, 1},
      {"no equals sign", "\"a\" \"A\";\n\"b\" = \"B\";", {{"b", "B"}}, 1},
      {"no value", "\"a\" = ;\n\"b\" = \"B\";", {{"b", "B"}}, 1},
      {"a value's closing quote missing before the next line",
       "\"a\" = \"A;\n\"b\" = \"B\";\n\"c\" = \"C\";", {{"b", "B"}, {"c", "C"}}, 1},
      {"a quote left open at the end", "\"a\" = \"A\";\n\"b\" = \"B", {{"a", "A"}}, 1},
      {"a backslash at the end", "\"a\" = \"A\";\n\"b\" = \"B\\", {{"a", "A"}}, 1},
      {"an unknown escape", "\"a\" = \"\\q\";\n\"b\" = \"B\";", {{"b", "B"}}, 1},
      {"a \\u without four hexadecimal digits", "\"a\" = \"\\u12G4\";\n\"b\" = \"B\";\n\"c\" = \"\\u12",
       {{"b", "B"}}, 2},
      {"bytes that are not UTF-8", "\"a\" = \"\xFF\";\n\"\xC3\" = \"x\";\n\"b\" = \"B\";", {{"b", "B"}}, 2},
      {"words without quotes", "key = value;\n\"b\" = \"B\";", {{"b", "B"}}, 1},
      {"the rest of a faulty line goes with it", "\"a\" = ; \"x\" = \"X\";\n\"b\" = \"B\";", {{"b", "B"}}, 1},
      {"a comment never closed inside an entry", "\"a\" = \"A\";\n\"b\" = /* open", {{"a", "A"}}, 1},
      {"stray characters", ";;\n=\n\"b\" = \"B\";\n\"", {{"b", "B"}}, 3},
  };
  for (const auto& c : cases) {
    const StringTable table = StringTable::parse(c.bytes);
    EXPECT_EQ(table.entries(), c.entries) << c.name;
    EXPECT_EQ(table.skippedEntries(), c.skipped) << c.name;
  }
}

// Every line opens a comment that never closes: each entry's fault lies at
// the end, and reading must not start over from every line.
TEST_F(StringTableTest, FaultsFarAwayDoNotMakeReadingQuadratic) {
  std::string bytes;
  // Each line is 7 bytes, so the text has 1.4 million. Scanning to the end again from every line
  // start would read about 140 billion bytes. No clock is checked; a quadratic reader shows as a
  // test that hardly ends.
  for (int i = 0; i < 200000; ++i) bytes += "\"a\"=/*\n";
  const StringTable table = StringTable::parse(bytes);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.skippedEntries(), 1u) << "the first entry, whose fault ends the text";
}

TEST_F(StringTableTest, TheAppTableHasTheConsoleTexts) {
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"Picker_Confirm", "Confirm"},
      {"Picker_Cancel", "Cancel"},
      {"DevicePlugged", "Device plugged"},
      {"DeviceUnplugged", "Device unplugged"},
      {"NoDeviceDetected", "No device detected"},
      // Not in the table: the key itself.
      {"AlertTitle_NoSuchKey", "AlertTitle_NoSuchKey"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(localizedString(c.key), c.text) << c.key;
  // A skipped entry would show up as its bare key, so this covers the whole table and not just the
  // keys listed above.
  EXPECT_EQ(StringTable::main()->skippedEntries(), 0u);
}

TEST_F(StringTableTest, AMissingOrUnreadableTableShowsEveryKeyAsItself) {
  struct Case {
    const char* name;
    std::string root;
    const char* confirm;  // the text of "Picker_Confirm"
    const char* cancel;   // the text of "Picker_Cancel"
  };
  const std::string unreadable = bundleWith("unreadable", std::nullopt);
  // A directory takes the place of the file, so the name exists but cannot be read as a table.
  ASSERT_TRUE(createDirectories(pathJoin(unreadable, "Localizable.strings")));
  const Case cases[] = {
      {"no table", bundleWith("none", std::nullopt), "Picker_Confirm", "Picker_Cancel"},
      {"a table that cannot be read", unreadable, "Picker_Confirm", "Picker_Cancel"},
      {"a table with a malformed entry",
       bundleWith("partial", "\"Picker_Confirm\" = \"OK\"\n\"Picker_Cancel\" = \"Back\";"),
       "Picker_Confirm", "Back"},
  };
  for (const auto& c : cases) {
    // The roots change within one test environment, so each change must lead to that root's own
    // table and not to the one looked up before.
    Bundle::setMainBundleRoot(c.root);
    EXPECT_EQ(localizedString("Picker_Confirm"), c.confirm) << c.name;
    EXPECT_EQ(localizedString("Picker_Cancel"), c.cancel) << c.name;
  }
}

TEST(StringTableCacheTest, TheTableIsReadOnceForEachTestWorld) {
  std::string firstDataRoot;
  std::string root;
  {
    TestEnvironment::Options options;
    // The second environment takes its bundle from inside the first one's data root, which
    // therefore has to outlive the first.
    options.keepDataRoot = true;
    TestEnvironment env(options);
    firstDataRoot = env.dataRoot();
    root = pathJoin(env.dataRoot(), "bundle");
    ASSERT_TRUE(createDirectories(root));
    ASSERT_TRUE(writeFileAtomically(pathJoin(root, "Localizable.strings"), "\"Picker_Confirm\" = \"Before\";"));
    Bundle::setMainBundleRoot(root);
    EXPECT_EQ(localizedString("Picker_Confirm"), "Before");

    ASSERT_TRUE(writeFileAtomically(pathJoin(root, "Localizable.strings"), "\"Picker_Confirm\" = \"After\";"));
    EXPECT_EQ(localizedString("Picker_Confirm"), "Before") << "read once";
  }
  {
    TestEnvironment::Options options;
    options.bundleRoot = root;
    TestEnvironment next(options);
    EXPECT_EQ(localizedString("Picker_Confirm"), "After") << "read again in the next world";
  }
  // With keepDataRoot set, removal is left to the test, and it has to wait until the second
  // environment has read the bundle.
  EXPECT_TRUE(removeItem(firstDataRoot));
}

TEST_F(StringTableTest, AFileThatCannotBeReadGivesNoTable) {
  EXPECT_FALSE(StringTable::readFile(pathJoin(env.dataRoot(), "absent.strings")).has_value());
  const std::string path = pathJoin(env.dataRoot(), "one.strings");
  ASSERT_TRUE(writeFileAtomically(path, "\"k\" = \"v\";"));
  auto table = StringTable::readFile(path);
  ASSERT_TRUE(table.has_value());
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(table->entries(), (Entries{{"k", "v"}}));
}

}  // namespace
}  // namespace platform
