// The consoles' conversions and small services.
#include "readers/first_vendor/consoles/console_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/user_defaults.h"
#include "tests/support/orin_test.h"

namespace {

using consoles::Bytes;

TEST(ConsoleHelpersTest, HexTextToBytes) {
  struct Case {
    const char* hex;
    Bytes bytes;
  } cases[] = {
      {"ABC", {0x0A, 0xBC}},           // odd length: a leading 0
      {"", {}},
      {"0a0B", {0x0A, 0x0B}},
      {"8A023030", {0x8A, 0x02, 0x30, 0x30}},
      {"1G", {0x01}},                  // a pair is read as far as it holds hex digits
      {"G1", {0x00}},
      {"zz12", {0x00, 0x12}},
  };
  for (const auto& c : cases) EXPECT_EQ(consoles::hexStringToBytes(c.hex), c.bytes) << c.hex;
}

TEST(ConsoleHelpersTest, BytesToHexTextAndTheOtherConversions) {
  EXPECT_EQ(consoles::nsDataToHexString(Bytes{0x0A, 0xBC}), "0ABC");
  EXPECT_EQ(consoles::nsDataToHexString(Bytes{}), "");
  EXPECT_EQ(consoles::nsDataToHexString(Bytes{0x00, 0xFF, 0x7f}), "00FF7F");

  struct IntCase {
    const char* hex;
    std::uint32_t value;
  } ints[] = {{"15E", 350}, {"", 0}, {"ff", 255}, {"12x4", 0x12}, {"FFFFFFFF", 0xFFFFFFFFu}, {"123456789", 0xFFFFFFFFu}};
  for (const auto& c : ints) EXPECT_EQ(consoles::hexStringToInt(c.hex), c.value) << c.hex;

  struct TextCase {
    const char* hex;
    std::string text;
  } texts[] = {{"3030", "00"}, {"", ""}, {"414243", "ABC"}, {"E9", "\xC3\xA9"}};
  for (const auto& c : texts) EXPECT_EQ(consoles::hexStringToAscii(c.hex), c.text) << c.hex;

  struct AmountCase {
    int units;
    const char* amount;
  } amounts[] = {{2, "100,12"}, {0, "100,"}, {-3, "100,"}, {3, "100,123"}, {11, "100,1234567891011"}};
  for (const auto& c : amounts) EXPECT_EQ(consoles::getAmountWithNumberOfMinorUnit(c.units), c.amount) << c.units;

  EXPECT_TRUE(consoles::isContainString("DireRuz-R360", "R360"));
  EXPECT_FALSE(consoles::isContainString("DireRuz-R360", "r360"));
  EXPECT_FALSE(consoles::isContainString("DireRuz", "")) << "the platform finds no empty text";

  // The printer's text: GB 18030, not hex at all.
  EXPECT_EQ(consoles::hexStringToBytesUsingEncoding("A中"), (Bytes{0x41, 0xD6, 0xD0}));
  EXPECT_EQ(consoles::getEncryptedString("1234", "key"), "");
  EXPECT_EQ(consoles::getDecryptedString("1234", "key"), "");
}

TEST(ConsoleHelpersTest, TheCardNumberIsMaskedForTheLog) {
  struct Case {
    const char* pan;
    const char* logged;
  } cases[] = {
      {"6222021234567890123", "622202*********0123"},
      {"62220212345", "622202*2345"},  // one character hidden
      {"6222021234", "**********"},    // too short to hide any: all hidden
      {"", ""},
      {"622202１２３４567890", "622202******7890"},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(consoles::maskedPanForLog(c.pan), c.logged) << c.pan;

  // Every value that carries the number or a track is masked, whatever
  // the reader named it (the old audio reader's final message is the
  // number and the expiry in clear); the rest stays.
  auto logged = consoles::cardDataForLog({{"PAN", "6222021234567890123"},
                                          {"maskedPAN", "622202XXXXXXXXX0123"},
                                          {"finalMessage", "62123400000099712512"},
                                          {"encTrack2", "6212340000009971D2512201"},
                                          {"partialTrack", "6212340000009971"},
                                          {"expiryDate", "2512"},
                                          {"serviceCode", "201"}});
  EXPECT_EQ(logged["PAN"], "622202*********0123");
  EXPECT_EQ(logged["maskedPAN"], "622202XXXXXXXXX0123");
  EXPECT_EQ(logged["finalMessage"], "621234**********2512");
  EXPECT_EQ(logged["encTrack2"], "621234**************2201");
  EXPECT_EQ(logged["partialTrack"], "621234******9971");
  EXPECT_EQ(logged["expiryDate"], "2512");
  EXPECT_EQ(logged["serviceCode"], "201");
  EXPECT_EQ(consoles::cardDataForLog({{"maskedPAN", "6212340000009971"}})["maskedPAN"], "621234******9971");
  EXPECT_EQ(consoles::cardDataForLog(platform::Value("text")), platform::Value("text"));
  EXPECT_EQ(consoles::cardDataForLog({{"PAN", 12}})["PAN"], 12);
}

// Card numbers and track data in a TLV dump: masked wherever they stand,
// inside constructed values too, and as far as a text cut short holds them.
TEST(ConsoleHelpersTest, CardNumbersAndTracksAreMaskedInTlvDumps) {
  struct Case {
    const char* tlv;
    const char* shown;
  } cases[] = {
      {"5A086217001234567890", "5A08621700******7890"},
      {"9F0206000000012345", "9F0206000000012345"},  // nothing of a card
      {"57116217001234567890D30122010000000000",
       "5711621700************************0000"},  // track 2 equivalent
      {"56054231323334", "5605**********"},          // track 1, too short to show any
      {"9F6B0862170012345678905F24033012319F1F0431323334",
       "9F6B08621700******78905F2403301231" "9F1F04********"},
      // The reader's masked number, full number and subsidiary accounts.
      {"C41036323137303031323334353637383930", "C410363231**********************3930"},
      {"DF0304313233349F0201", "DF0304********9F0201"},
      {"DF000431323334DF01023132", "DF0004********DF0102****"},
      // Inside constructed values: the online request's record and the
      // reader's card-data wrapper.
      {"DF3B1770155A0862170012345678909F2608A1A2A3A4A5A6A7A8",
       "DF3B1770155A08621700******78909F2608A1A2A3A4A5A6A7A8"},
      {"DF460AC4086217001234567890", "DF460AC408621700******7890"},
      {"70810A5A086217001234567890", "70810A5A08621700******7890"},  // a long length form
      // Cut short: the number as far as it came, the rest as it is.
      {"5A0862170012345", "5A08621700*2345"},
      {"5A0847617300000001199F2701", "5A08476173******01199F2701"},
      {"9F0206000000012345ZZ5A08", "9F0206000000012345ZZ5A08"},
      {"", ""},
      {"not hex at all", "not hex at all"},
      {"5a086217001234567890", "5a08621700******7890"},
  };
  for (const auto& c : cases) EXPECT_EQ(consoles::tlvForLog(c.tlv), c.shown) << c.tlv;

  const std::map<std::string, std::string> decoded = {
      {"5A", "6217001234567890"}, {"C4", "621700FFFFFF7890"}, {"maskedPAN", "621700FFFFFF7890"},
      {"DF03", "6217001234567890"}, {"fullPAN", "6217001234567890"}, {"PAN", "6217001234567890"},
      {"70", "5A086217001234567890"}, {"9F02", "000000012345"}};
  const std::map<std::string, std::string> shown = {
      {"5A", "621700******7890"},   {"C4", "621700******7890"},      {"maskedPAN", "621700******7890"},
      {"DF03", "621700******7890"}, {"fullPAN", "621700******7890"}, {"PAN", "621700******7890"},
      {"70", "5A08621700******7890"}, {"9F02", "000000012345"}};
  EXPECT_EQ(consoles::decodedTlvForLog(decoded), shown);
  EXPECT_EQ(platform::textOf(consoles::decodedTlvValueForLog({{"5A", "6217001234567890"}, {"9C", "00"}})),
            R"({"5A":"621700******7890","9C":"00"})");
}

TEST(ConsoleHelpersTest, ControllerStatesAndSampleApdus) {
  struct StateCase {
    int state;
    int highest;
    const char* text;
  } states[] = {{0, 3, "Stopped"},        {1, 3, "Idle"}, {2, 3, "WaitingForResponse"}, {3, 3, "Printing"},
                {4, 3, "Unknwon State"},  {-1, 3, "Unknwon State"}, {3, 2, "Unknwon State"}};
  for (const auto& c : states) EXPECT_EQ(consoles::controllerStateString(c.state, c.highest), c.text) << c.state;

  EXPECT_EQ(consoles::sampleApdu(1), "80E0010000");
  EXPECT_EQ(consoles::sampleApdu(4), "00D683000101");
  EXPECT_EQ(consoles::sampleApdu(5), "0084000008");
  EXPECT_EQ(consoles::sampleApdu(12), "8026000000");
  EXPECT_FALSE(consoles::sampleApdu(13));
  EXPECT_FALSE(consoles::sampleApdu(-1));
  // The described ones: header, then as many data bytes as Lc says.
  struct ApduCase {
    int segment;
    const char* header;
    std::size_t dataBytes;
  } apdus[] = {{0, "00A404000F", 15}, {2, "00D6810040", 64}, {3, "00D6820010", 16}, {6, "84F402201C", 28},
               {7, "84F401131C", 28}, {11, "84F401171C", 28}};
  for (const auto& c : apdus) {
    const std::string apdu = consoles::sampleApdu(c.segment).value_or("");
    EXPECT_EQ(apdu.substr(0, 10), c.header) << c.segment;
    EXPECT_EQ(apdu.size(), 10 + 2 * c.dataBytes) << c.segment;
  }
}

class ConsoleUserDefaultsTest : public OrinTest {};

TEST_F(ConsoleUserDefaultsTest, AValueIsWrittenOutAtOnce) {
  consoles::setNSUserDefaultsObject("7A3C9E10", "BTDeviceUUID");
  EXPECT_EQ(consoles::getNSUserDefaultsObject("BTDeviceUUID"), "7A3C9E10");
  EXPECT_TRUE(consoles::getNSUserDefaultsObject("NoSuchKey").is_null());
  // What a process started afterwards reads from the same file.
  platform::UserDefaults again(platform::UserDefaults::standard()->path());
  EXPECT_EQ(again.stringForKey("BTDeviceUUID"), "7A3C9E10");
}

}  // namespace
