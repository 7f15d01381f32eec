// Finding a data element in the kernel's BER-TLV answers.
#include "readers/terminal/emv_tlv.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Runs emvTlvValue over a table of encoded answers, each with a tag to look for and the value
// expected. The table covers tags of one to three bytes, short and long lengths, padding, and
// input that is cut short. Malformed input has to give no value, the same result as an absent tag.
TEST(TerminalEmvTlvTest, ValuesAreFoundByTagWhateverTheirTagAndLengthForms) {
  struct Case {
    const char* name;
    std::string tlv;
    std::uint32_t tag;
    // An empty string means the tag was found with length zero, while nullopt means no value was
    // found.
    std::optional<std::string> value;
  };
  // 129 bytes is too long for the one-byte length form, which ends at 127, so the length is
  // written 81 81.
  const std::string longValue(2 * 0x81, 'A');
  const Case cases[] = {
      {"one-byte tag", "5A086222021234567890", 0x5A, "6222021234567890"},
      {"two-byte tag after another", "5A0162 5F2403281231", 0x5F24, "281231"},
      {"three-byte tag", "9F8101020102 5F340101", 0x9F8101, "0102"},
      {"length behind 81", "9F1081" "81" + longValue + "5F340101", 0x5F34, "01"},
      {"zero padding between objects", "0000 5F340101 00 570112", 0x57, "12"},
      {"empty value", "5F3400 5A0162", 0x5F34, ""},
      {"a tag that only ends like the one asked for", "9F5A0101", 0x5A, std::nullopt},
      {"not there", "5F340101", 0x5A, std::nullopt},
      {"nothing at all", "", 0x5A, std::nullopt},
      {"value longer than the bytes", "5F24052812", 0x5F24, std::nullopt},
      {"tag cut off", "5F340101 9F", 0x5A, std::nullopt},
      {"length form 84", "5A84000000015A", 0x5A, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spaces in the table only separate objects for the reader and are removed before
    // decoding.
    std::string digits;
    for (char ch : c.tlv)
      if (ch != ' ') digits += ch;
    const auto found = emvTlvValue(platform::bytes::hexDecode(digits).value(), c.tag);
    if (!c.value) {
      EXPECT_EQ(found, std::nullopt);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(platform::bytes::hexEncode(*found, true), *c.value);
  }
}

}  // namespace
