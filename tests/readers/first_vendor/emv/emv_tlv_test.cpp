/*
 * Tests the building and reading of tag, length and value items, first through the free functions
 * and then through the controller's methods on top of them. The free functions choose the form of
 * the length field, refuse values too long for two length bytes and walk a finished body. The
 * controller adds tag names, values given as hex text or data, the bit field of the encryption
 * method and the resetting of the shared command record. Refused input is followed to where it
 * shows: the return value, the untouched body, the log or the delegate's calls.
 */
#include "readers/first_vendor/emv/emv_tlv.h"

#include <gtest/gtest.h>

#include "readers/first_vendor/link/hex_text.h"
#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"

namespace {

using Bytes = platform::bytes::Bytes;
using first_vendor_link::bytesToHexText;

// Cuts off the first n bytes as hex text, or fewer when the item is shorter, so a short item gives
// a failed comparison and no read past its end.
std::string emvHeadOf(const Bytes& item, std::size_t n) {
  return bytesToHexText(platform::bytes::ByteView(item.data(), std::min(n, item.size())));
}

// The cases sit on the borders between the forms: 126 fits into the single byte 7E, 127 is written
// with two length bytes as 82 007F, 128 to 255 take 81 and one byte, and from 256 on it is 82 and
// two bytes.
TEST(EmvTlvTest, LengthForms) {
  const struct {
    std::size_t length;
    const char* head;  // tag DF39 and the length field
  } cases[] = {
      {0, "DF3900"},        {1, "DF3901"},     {126, "DF397E"},        {127, "DF3982007F"},
      {128, "DF398180"},    {255, "DF3981FF"}, {256, "DF39820100"},    {300, "DF3982012C"},
      {65535, "DF3982FFFF"},
  };
  for (const auto& c : cases) {
    const auto item = emv_tlv::item(Bytes{0xDF, 0x39}, Bytes(c.length, 0x5A));
    ASSERT_TRUE(item) << c.length;
    // Two hex characters make a byte: "DF3982007F" is a head of 5 bytes, so the item with 127
    // bytes of value measures 132.
    const std::size_t headBytes = std::string_view(c.head).size() / 2;
    EXPECT_EQ(emvHeadOf(*item, headBytes), c.head) << c.length;
    EXPECT_EQ(item->size(), headBytes + c.length) << c.length;
  }
}

// 65535 is the most that two length bytes can express. The body must come back unchanged, without
// a tag or half an item left behind.
TEST(EmvTlvTest, ValueTooLongForTwoLengthBytesMakesNoItem) {
  Bytes body{0x9C, 0x01, 0x00};
  EXPECT_FALSE(emv_tlv::appendItem(body, Bytes{0xDF, 0x1E}, Bytes(65536, 0)));
  EXPECT_EQ(body, (Bytes{0x9C, 0x01, 0x00}));
  EXPECT_FALSE(emv_tlv::item(Bytes{0xDF, 0x1E}, Bytes(70000, 0)));
}

// word keeps the low 16 bits, so 0x12345 comes out as 23 45. The bcd forms put two decimal digits
// into a byte (120 gives 01 20), whereas digitBytes spends a whole byte on each digit.
TEST(EmvTlvTest, ValueEncodings) {
  EXPECT_EQ(emv_tlv::bcd4(120), (Bytes{0x01, 0x20}));
  EXPECT_EQ(emv_tlv::bcd4(0), (Bytes{0x00, 0x00}));
  EXPECT_EQ(emv_tlv::bcd2(2), (Bytes{0x02}));
  EXPECT_EQ(emv_tlv::bcd2(60), (Bytes{0x60}));
  EXPECT_EQ(emv_tlv::word(1000), (Bytes{0x03, 0xE8}));
  EXPECT_EQ(emv_tlv::word(0x12345), (Bytes{0x23, 0x45}));
  EXPECT_EQ(emv_tlv::digitBytes("1907"), (Bytes{1, 9, 0, 7}));
  EXPECT_EQ(emv_tlv::ascii("62"), (Bytes{0x36, 0x32}));
  EXPECT_EQ(emv_tlv::flag(true), (Bytes{0x01}));
  EXPECT_EQ(emv_tlv::flag(false), (Bytes{0x00}));
}

// The items mix tags of one, two and three bytes with values whose lengths use the different
// length forms, the empty value among them.
TEST(EmvTlvTest, WalkVisitsWhatTheBuilderWrote) {
  const std::vector<std::pair<Bytes, std::size_t>> items = {
      {{0x9C}, 1}, {{0x9F, 0x02}, 6}, {{0xDF, 0x3A}, 127}, {{0x5F, 0x2A}, 200}, {{0xDF, 0x81, 0x01}, 300}, {{0xC4}, 0}};
  Bytes body;
  for (const auto& [tag, length] : items) ASSERT_TRUE(emv_tlv::appendItem(body, tag, Bytes(length, 0x33)));
  std::vector<std::pair<Bytes, std::size_t>> seen;
  // The callback gets views, so the tag is copied into a Bytes of its own before it is kept.
  EXPECT_TRUE(emv_tlv::walk(body, [&](platform::bytes::ByteView tag, platform::bytes::ByteView value) {
    seen.emplace_back(Bytes(tag.begin(), tag.end()), value.size());
  }));
  EXPECT_EQ(seen, items);

  // A body cut inside its last item, or a length of another form.
  const struct {
    Bytes body;
    // Items read before the fault have already been handed out: in the first body 9C is visited,
    // then DF3A announces two bytes where one is left. A caller must therefore look at walk's
    // result before relying on what it collected.
    std::size_t visited;
  } broken[] = {{{0x9C, 0x01, 0x00, 0xDF, 0x3A, 0x02, 0x01}, 1},
                {{0x9C, 0x01, 0x00, 0x9F}, 1},
                {{0x9C, 0x83, 0x00, 0x00, 0x01, 0x00}, 0},
                {{0xDF, 0x3A, 0x82, 0x01}, 0}};
  for (const auto& b : broken) {
    std::size_t visited = 0;
    EXPECT_FALSE(emv_tlv::walk(b.body, [&](auto, auto) { ++visited; }));
    EXPECT_EQ(visited, b.visited);
  }
}

using EmvCommandDataTest = EmvControllerTest;

// The empty name is a key like the others and leads to DF4B, while an unknown name gives an empty
// tag. An empty answer from the way back thus does not prove that the tag is unknown.
TEST_F(EmvCommandDataTest, TagMapBothWays) {
  const std::pair<const char*, const char*> names[] = {
      {"transactionType", "9C"}, {"amount", "9F02"}, {"currencyCode", "5F2A"},
      {"maxDeviceReceiveBlockSize", "DF3A"}, {"checkCardTimeout", "DF60"}, {"", "DF4B"}};
  for (const auto& [name, tag] : names) EXPECT_EQ(controller->getTagIdByTagName(name), tag) << name;
  EXPECT_EQ(controller->getTagIdByTagName("noSuchTag"), "");

  const std::pair<const char*, const char*> tags[] = {
      {"9C", "transactionType"}, {"DF4B", ""}, {"DF47", ""}, {"DF4A", ""}, {"DF59", ""}, {"D3", "productID"}};
  for (const auto& [tag, name] : tags) EXPECT_EQ(controller->getTagNameByTagID(tag), name) << tag;
  // Two names share the tag C3, so the way back may give either one.
  const std::string c3 = controller->getTagNameByTagID("C3");
  EXPECT_TRUE(c3 == "batchKsn" || c3 == "reversalKsn") << c3;

  EXPECT_EQ(controller->getTlvDictWithKeyName({{"9C", "00"}, {"9F02", "000000002550"}}),
            (platform::Value{{"transactionType", "00"}, {"amount", "000000002550"}}));
}

TEST_F(EmvCommandDataTest, TlvItemsOfTextAndBytes) {
  EXPECT_EQ(controller->getTlvData("9F02", "000000002550"),
            (Bytes{0x9F, 0x02, 0x06, 0x00, 0x00, 0x00, 0x00, 0x25, 0x50}));
  // Three hex characters gain a leading "0": two bytes.
  EXPECT_EQ(controller->getTlvData("DF0A", "ABC"), (Bytes{0xDF, 0x0A, 0x02, 0x0A, 0xBC}));
  EXPECT_EQ(controller->getTlvData("DF1E", platform::makeData({1, 2})), (Bytes{0xDF, 0x1E, 0x02, 0x01, 0x02}));

  std::vector<std::string> lines;
  setEmvSystemLogObserver([&](const std::string& line) { lines.push_back(line); });
  Bytes body{0x01};
  // A number is neither text nor data: getTlvData yields no item, but appendTlvData still reports
  // true and leaves the body as it was. The log line, one per call, is the sign of it, as the
  // delegate hears nothing.
  EXPECT_FALSE(controller->getTlvData("DF1E", 42));
  EXPECT_TRUE(controller->appendTlvData(body, "DF1E", 42));
  // The observer refers to the local lines and has to be gone before they are.
  setEmvSystemLogObserver(nullptr);
  EXPECT_EQ(body, Bytes{0x01});
  EXPECT_EQ(lines, (std::vector<std::string>(2, "Error - getTlvData - Unknown type")));
  EXPECT_TRUE(deliveredCalls().empty());
}

// Unlike a value of unknown type, one that is too long makes appendTlvData return false and
// reaches the delegate, both as a generic callback and as a typed error.
TEST_F(EmvCommandDataTest, ValueOf65536BytesIsRefusedAndNothingSent) {
  Bytes body{0x9C, 0x01, 0x00};
  EXPECT_FALSE(controller->appendTlvData(body, "DF1E", platform::makeData(Bytes(65536, 0x11))));
  EXPECT_EQ(body, (Bytes{0x9C, 0x01, 0x00}));
  EXPECT_EQ(deliveredCalls(),
            (std::vector<std::string>{
                "generic PS_onError:",
                "error 2 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: TLV value of 65536 bytes"}));
  // 65535 bytes still fit.
  EXPECT_TRUE(controller->appendTlvData(body, "DF1E", platform::makeData(Bytes(65535, 0x11))));
  // The 3 bytes already there, 2 of tag, 3 of length field (82 FFFF) and the value.
  EXPECT_EQ(body.size(), 3u + 2 + 3 + 65535);
}

TEST_F(EmvCommandDataTest, EncryptionMethodField) {
  // The field comes as 16 binary digits and goes back as 4 hex digits: 0011 0001 0100 0000 is
  // 3140.
  const platform::Value decoded = controller->getEncryptionMethodDict("0011000101000000");
  EXPECT_EQ(decoded, (platform::Value{{kKey_EncryptionMethod_EncryptionAlgorithm, 9},
                                      {kKey_EncryptionMethod_EncryptionMode, 14},
                                      {kKey_EncryptionMethod_PaddingMethod, 1},
                                      {kKey_EncryptionMethod_KeyManagement, 17},
                                      {kKey_EncryptionMethod_TrackFormat, 22},
                                      {kKey_EncryptionMethod_TrackEncoding, 24}}));
  EXPECT_EQ(controller->getEncryptionMethodTlv(decoded), "3140");

  // Codes without a value of their own, and back as zeros.
  const platform::Value others = controller->getEncryptionMethodDict("1110111111110000");
  EXPECT_EQ(others, (platform::Value{{kKey_EncryptionMethod_EncryptionAlgorithm, 12},
                                     {kKey_EncryptionMethod_EncryptionMode, 13},
                                     {kKey_EncryptionMethod_PaddingMethod, 4},
                                     {kKey_EncryptionMethod_KeyManagement, 19},
                                     {kKey_EncryptionMethod_TrackFormat, 23},
                                     {kKey_EncryptionMethod_TrackEncoding, 25}}));
  // The way back is lossy for such codes: the bits read as EFF0, yet what returns is 0010.
  EXPECT_EQ(controller->getEncryptionMethodTlv(others), "0010");
  // Eight digits are half a field and decode to an empty object, not to a partial one.
  EXPECT_EQ(controller->getEncryptionMethodDict("00110001"), platform::Value::object());
}

TEST_F(EmvCommandDataTest, ResetKeepsTheOperationsFlags) {
  auto record = EmvDevice_CmdTempData::sharedInstance();
  record->update([](EmvDeviceCmdFields& f) {
    f.allCommandDataDict = {{"apiCommandName", "HostCmd_GetKsn_0x8238"}, {"maxBlockIndex", 3},
                            {"isResend", true}, {kKey_AllCommandData_IsDeviceHere, true}};
    f.allReceivedDataDict = {{"maxBlockIndex", 2}};
    f.allBlockData = {1, 2, 3};
  });
  // Clears the description of the command and its blocks, but leaves the device's presence flag,
  // which does not belong to a single command.
  controller->resetAllCommandDataDict();
  const EmvDeviceCmdFields f = record->snapshot();
  EXPECT_EQ(f.allCommandDataDict["apiCommandName"], "");
  EXPECT_EQ(f.allCommandDataDict["apiCommandID"], "");
  EXPECT_EQ(f.allCommandDataDict["maxBlockIndex"], 0);
  EXPECT_EQ(f.allCommandDataDict["isResend"], false);
  EXPECT_EQ(f.allCommandDataDict[kKey_AllCommandData_IsDeviceHere], true);
  EXPECT_TRUE(f.allReceivedDataDict.empty());
  EXPECT_TRUE(f.allBlockData.empty());
}

TEST_F(EmvCommandDataTest, CurrentTimeStamp) {
  // The test clock starts at 10:00:00 local time.
  EXPECT_EQ(controller->getCurrentTimeString(), "00:00.000");
  // 61.25 seconds are 1 minute, 1 second and 250 milliseconds; the hour has no place in the stamp.
  env.advance(61.25);
  EXPECT_EQ(controller->getCurrentTimeString(), "01:01.250");
}

}  // namespace
