/*
 * Checks, in both directions, a payload format whose mapping bits tell which optional fields are
 * present. Table rows run through the builder and are compared as whole payloads, separate
 * expectations cover input that must yield nothing, and the last test feeds a built payload back
 * through the decoder. Bits run from the highest down, so field 0 is bit 80 of the first mapping
 * byte, and the present values follow in field order without gaps.
 */
#include <gtest/gtest.h>

#include "platform/foundation/value.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "tests/readers/first_vendor/link/link_test_support.h"

namespace {

using link_test::Bytes;
using link_test::hexOf;
using link_test::hx;
using Hub = GA_GenericAudioController;

platform::Value bytesField(std::string_view hex) { return platform::makeData(hx(hex)); }

// `count` absent fields with the values given at their positions.
std::vector<platform::Value> fieldsWith(
    std::size_t count, std::initializer_list<std::pair<std::size_t, platform::Value>> present) {
  std::vector<platform::Value> fields(count, platform::Value(""));
  // Positions count from 0 and must stay below `count`, since the index is not checked.
  for (const auto& [at, value] : present) fields[at] = value;
  return fields;
}

struct BuildRow {
  // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<platform::Value> fields;
  bool ack;
  Bytes expected;
};

class MappingBuildRows : public ::testing::TestWithParam<BuildRow> {};

TEST_P(MappingBuildRows, WritesCountMappingBytesAndPresentValues) {
  const auto built = Hub::buildMappingByteCommandFormat(GetParam().fields, GetParam().ack);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(hexOf(*built), hexOf(GetParam().expected));
}

// FirstAndThird: three fields fit in one mapping byte, so the second byte is 01; fields 0 and 2
// set bits 1010 0000, which is A0; then AA and BBCC follow. An acknowledgement adds 10 to the
// count byte, turning 01 into 11.
INSTANTIATE_TEST_SUITE_P(
    Payloads, MappingBuildRows,
    ::testing::Values(BuildRow{"FirstAndThird",
                               fieldsWith(3, {{0, bytesField("AA")}, {2, bytesField("BBCC")}}),
                               false, hx("10 01 A0 AA BBCC")},
                      BuildRow{"FirstAndThirdWithAck",
                               fieldsWith(3, {{0, bytesField("AA")}, {2, bytesField("BBCC")}}),
                               true, hx("10 11 A0 AA BBCC")},
                      BuildRow{"NinthOfNine", fieldsWith(9, {{8, bytesField("55")}}), false,
                               hx("10 02 00 80 55")},
                      // Every mapping byte the count announces is written.
                      BuildRow{"SeventeenthOfSeventeen", fieldsWith(17, {{16, bytesField("55")}}),
                               false, hx("10 03 00 00 80 55")},
                      BuildRow{"TextIsHex", fieldsWith(2, {{1, platform::Value("1F")}}), false,
                               hx("10 01 40 1F")},
                      BuildRow{"NullIsAbsent",
                               fieldsWith(2, {{0, platform::Value()}, {1, bytesField("1F")}}),
                               false, hx("10 01 40 1F")},
                      BuildRow{"NoFields", {}, false, hx("10 01 00")},
                      BuildRow{"NoFieldsWithAck", {}, true, hx("10 11 00")},
                      BuildRow{"FortyFields", std::vector<platform::Value>(40, bytesField("01")),
                               false, link_test::cat({hx("10 05 FFFFFFFFFF"), Bytes(40, 0x01)})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MappingByteFormatTest, BuildsNothingItCannotMark) {
  // Forty fields fill five mapping bytes in the table above; a forty-first would need a sixth.
  EXPECT_FALSE(
      Hub::buildMappingByteCommandFormat(std::vector<platform::Value>(41, bytesField("01")), false)
          .has_value());
  // A number has no bytes: marking it present would shift the fields after it.
  EXPECT_FALSE(Hub::buildMappingByteCommandFormat({bytesField("01"), platform::Value(5)}, false)
                   .has_value());
}

TEST(MappingByteFormatTest, DecodesPresentFieldsByTheKeyList) {
  // 81 asks for an acknowledgement and announces one mapping byte, 80 marks the first key, and
  // that key's length of 1 takes the 05.
  auto fixed = Hub::decodeMappingByteCommandFormat(hx("81 80 05"), {{"name", 1}});
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(*fixed, (platform::Value{{"isRequireAck", true}, {"name", "05"}}));

  // Length -1 means the data carries its own length: 05, then five bytes.
  auto ownLength = Hub::decodeMappingByteCommandFormat(hx("01 80 05 AABBCCDDEE"), {{"name", -1}});
  ASSERT_TRUE(ownLength.has_value());
  EXPECT_EQ(*ownLength, (platform::Value{{"isRequireAck", false}, {"name", "AABBCCDDEE"}}));

  // Five bytes announced, two there: the field is left out.
  auto shortField = Hub::decodeMappingByteCommandFormat(hx("01 80 05 AABB"), {{"name", -1}});
  ASSERT_TRUE(shortField.has_value());
  EXPECT_EQ(*shortField, (platform::Value{{"isRequireAck", false}}));

  // One mapping byte is announced but none follows, so there is no result at all, not an empty
  // one.
  EXPECT_FALSE(Hub::decodeMappingByteCommandFormat(hx("01"), {{"name", 1}}).has_value());
}

TEST(MappingByteFormatTest, ABuiltPayloadDecodesBack) {
  // Fields 0, 9 and 16 put one bit in each of three mapping bytes: 80 40 80.
  std::vector<platform::Value> fields(17, platform::Value(""));
  fields[0] = bytesField("0102");
  fields[9] = platform::Value("AB");
  fields[16] = bytesField("CCDDEE");
  const auto built = Hub::buildMappingByteCommandFormat(fields, true);
  ASSERT_TRUE(built.has_value());

  Hub::MappingFieldList keys;
  for (int i = 0; i < 17; ++i) keys.emplace_back("f" + std::to_string(i), 1);
  keys[0].second = 2;
  keys[16].second = -1;
  // The reader's own length byte before its field.
  Bytes reply(built->begin() + 1, built->end() - 3);
  // The last field is the three bytes CCDDEE, so this 3 and both `end() - 3` must change together
  // with it.
  reply.push_back(3);
  reply.insert(reply.end(), built->end() - 3, built->end());
  const auto decoded = Hub::decodeMappingByteCommandFormat(reply, keys);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(
      *decoded,
      (platform::Value{{"isRequireAck", true}, {"f0", "0102"}, {"f9", "AB"}, {"f16", "CCDDEE"}}));
}

}  // namespace
