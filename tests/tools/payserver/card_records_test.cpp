// The payment server's reading of card records: the card number out of
// each reader family's record (decrypted where the reader encrypts), where
// the PIN was keyed, a refusal for records that are not whole, and the
// proof of the card each family's record carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tests/tools/payserver/reader_card_records.h"
#include "platform/foundation/bytes.h"
#include "tools/payserver/cards/card_proof.h"
#include "tools/payserver/cards/card_record.h"
#include "tools/payserver/cards/card_standing.h"
#include "tools/payserver/cards/reader_keys.h"
#include "tools/payserver/cards/test_cards.h"

namespace {

using namespace reader_card_records;
using payserver::cards::CardProof;
using payserver::cards::PaymentBinding;
using payserver::cards::PinEntry;
using payserver::cards::readCardRecord;

const PaymentBinding kBinding{kTerminalLogNumber, kTerminalOrderId};

// The record without its last `bytes` bytes; a byte count after the prefix
// is made to match, so that the record's own layout is what fails.
std::string cutShort(const std::string& cardInfo, std::size_t bytes) {
  std::string out = cardInfo.substr(0, cardInfo.size() - 2 * bytes);
  for (const char* counted : {"FF00", "FB00", "FA00"}) {
    if (!out.starts_with(counted) || out.size() < 8) continue;
    char count[17];
    std::snprintf(count, sizeof count, "%04zX", (out.size() - 8) / 2);
    out.replace(4, 4, count);
  }
  return out;
}

// The text with `hex` written over it from `at` on.
std::string overwritten(std::string text, std::size_t at, const std::string& hex) {
  return text.replace(at, hex.size(), hex);
}

// Every reader family's record tells its card's expiry date (by its track,
// or a field of its own): good in the month of the fixed records (May
// 2024), expired once its month is past.
TEST(CardRecordsTest, EachReaderFamilysRecordTellsWhenItsCardExpires) {
  using payserver::cards::CardStanding;
  const std::string keypadReader = std::string("FE00") + (kTavroPrinting + 4);
  const struct {
    const char* reader;
    std::string cardInfo;
  } cases[] = {
      {"Tavro printing reader", kTavroPrinting}, {"Tavro keypad reader", keypadReader},
      {"Tavro plain reader", kTavroPlain},       {"Tavro Bluetooth, stripe", kTavroBluetoothStripe},
      {"Tavro Bluetooth, chip", kTavroBluetoothChip}, {"terminal, stripe", kTerminalStripe},
      {"terminal, chip", kTerminalChip},         {"audio swiper", kSwiper},
      {"EMV audio reader, stripe", kEmvStripe},  {"EMV audio reader, chip", kEmvChip},
      {"old EMV audio reader, stripe", kOldEmvStripe}, {"old EMV audio reader, chip", kOldEmvChip},
      {"pad, stripe", kPadStripe},               {"pad, chip", kPadChip},
      {"old pad, stripe", kOldPadStripe},        {"old pad, chip", kOldPadChip},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    const auto reading = readCardRecord(c.cardInfo, kBinding);
    ASSERT_TRUE(reading.card) << reading.problem;
    EXPECT_EQ(payserver::cards::cardStanding(*reading.card, 202405), CardStanding::Good);
    EXPECT_EQ(payserver::cards::cardStanding(*reading.card, 209912), CardStanding::Expired);
  }
}

TEST(CardRecordsTest, TheCardOfEachReaderFamily) {
  struct Case {
    const char* reader;
    std::string cardInfo;
    const char* cardNumber;
    PinEntry pinEntry;
    std::optional<std::string> readerPin;
  };
  const std::string keypadReader = std::string("FE00") + (kTavroPrinting + 4);
  const Case cases[] = {
      {"Tavro printing reader", kTavroPrinting, "6222021234567890", PinEntry::Reader, "123456"},
      {"Tavro keypad reader", keypadReader, "6222021234567890", PinEntry::Reader, "123456"},
      {"Tavro plain reader", kTavroPlain, "6222021234567890", PinEntry::Phone, std::nullopt},
      {"Tavro Bluetooth, stripe", kTavroBluetoothStripe, "6222021234567890", PinEntry::Reader,
       "123456"},
      {"Tavro Bluetooth, chip", kTavroBluetoothChip, "6217001234567890123", PinEntry::Reader,
       "123456"},
      {"terminal, stripe", kTerminalStripe, "6222021234567890", PinEntry::Reader, "123456"},
      {"terminal, chip", kTerminalChip, "6222021234567890", PinEntry::Reader, "123456"},
      {"audio swiper", kSwiper, "622202*********0123", PinEntry::Phone, std::nullopt},
      {"EMV audio reader, stripe", kEmvStripe, "6222021234567890123", PinEntry::Phone,
       std::nullopt},
      {"EMV audio reader, chip", kEmvChip, "6217001234567890", PinEntry::Phone, std::nullopt},
      {"old EMV audio reader, stripe", kOldEmvStripe, "6222021234567890123", PinEntry::Phone,
       std::nullopt},
      {"old EMV audio reader, chip", kOldEmvChip, "6222021234567890123", PinEntry::Phone,
       std::nullopt},
      {"pad, stripe", kPadStripe, "6222021234567890123", PinEntry::NotSent, std::nullopt},
      {"pad, chip", kPadChip, "6217001234567890", PinEntry::Reader, "123456"},
      {"old pad, stripe", kOldPadStripe, "6222021234567890123", PinEntry::NotSent, std::nullopt},
      {"old pad, chip", kOldPadChip, "6222021234567890123", PinEntry::NotSent, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    const auto reading = readCardRecord(c.cardInfo, kBinding);
    ASSERT_TRUE(reading.card) << reading.problem;
    EXPECT_EQ(reading.card->cardNumber, c.cardNumber);
    EXPECT_EQ(reading.card->pinEntry, c.pinEntry);
    EXPECT_EQ(reading.card->readerPin, c.readerPin);
  }
}

TEST(CardRecordsTest, APadChipCardWithoutAPinCarriesNone) {
  // DF28 holds "NOPIN", scrambled, when the cardholder keyed none.
  const auto reading =
      readCardRecord(std::string(kPadChip).substr(0, 90) + "DF28057262B22256", kBinding);
  ASSERT_TRUE(reading.card) << reading.problem;
  EXPECT_EQ(reading.card->pinEntry, PinEntry::Reader);
  EXPECT_EQ(reading.card->readerPin, std::nullopt);
}

TEST(CardRecordsTest, RecordsThatAreNotWholeAreRefused) {
  struct Case {
    const char* name;
    std::string cardInfo;
    PaymentBinding binding = kBinding;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"no known kind", "EE00" + std::string(kTavroPrinting + 4)},
      {"not hex", "FE00-XYZ-123"},
      {"an odd count of hex digits", std::string(kOldEmvStripe) + "1"},
      {"a byte count that is not the record's", overwritten(kTavroBluetoothStripe, 4, "005E")},
      {"a byte count that is not hex", overwritten(kTavroBluetoothStripe, 4, "005G")},
      {"a terminal record of another order",
       kTerminalStripe,
       {kTerminalLogNumber, "2024050600000002"}},
      {"a terminal record of another log number", kTerminalChip, {"000005", kTerminalOrderId}},
      {"a Tavro reply whose data length is not its own", overwritten(kTavroPrinting, 4, "006A")},
      {"a Tavro PIN block of another card", overwritten(kTavroPrinting, 112, "BBAA")},
      {"a Tavro reply without its card number", overwritten(kTavroPrinting, 8, "00")},
      {"a pad PIN that is no PIN", overwritten(kPadChip, 96, "7D")},
      {"a swiper number with a hidden digit shown", overwritten(kSwiper, 140, "39")},
      {"digits with a letter among them", "FF62220A1234567890122512"},
      {"a chip record of no card", "FC0102030405"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reading = readCardRecord(c.cardInfo, c.binding);
    EXPECT_FALSE(reading.card) << reading.card->cardNumber;
    EXPECT_FALSE(reading.problem.empty());
  }
}

// Records whose layout says where they end: any of them cut short is no
// record. (The old firmware's bare digits and the scrambled chip text have
// no such end: a shorter one is a shorter card.)
TEST(CardRecordsTest, ARecordCutShortIsRefused) {
  for (const char* record :
       {kTavroPrinting, kTavroBluetoothStripe, kTavroBluetoothChip, kTerminalStripe, kTerminalChip,
        kSwiper, kEmvStripe, kPadChip, kOldPadChip}) {
    const std::string whole = record;
    for (std::size_t bytes = 1; 2 * bytes < whole.size(); ++bytes) {
      const std::string cut = cutShort(whole, bytes);
      const auto reading = readCardRecord(cut, kBinding);
      EXPECT_FALSE(reading.card) << cut;
    }
  }
}

TEST(CardRecordsTest, ACardShowsItsLastFourDigits) {
  EXPECT_EQ(payserver::cards::maskedCardNumber("6222021234567890123"), "************0123");
  EXPECT_EQ(payserver::cards::maskedCardNumber("622202*********0123"), "************0123");
  EXPECT_EQ(payserver::cards::maskedCardNumber("6217001234567890"), "************7890");
}

TEST(CardRecordsTest, TheTestCardsAndTheirPins) {
  struct Case {
    const char* cardNumber;
    std::optional<std::string> pin;
  };
  for (const Case& c :
       {Case{"6222021234567890", "123456"}, Case{"6222021234567890123", "123456"},
        Case{"6217001234567890", "123456"}, Case{"6217001234567890123", "123456"},
        Case{"6222029876543210", "888888"}, Case{"622202*********0123", "123456"},
        Case{"622202******0123", std::nullopt}, Case{"6225880123456789", std::nullopt}}) {
    EXPECT_EQ(payserver::cards::testCardPin(c.cardNumber), c.pin) << c.cardNumber;
  }
}

// The published example of the card verification value: keys
// 0123456789ABCDEF and FEDCBA9876543210, card 4123456789012345, expiry
// 8701, service code 101.
TEST(CardProofTest, TheCardVerificationValueIsTheIssuersAlgorithm) {
  const std::string key = "\x01\x23\x45\x67\x89\xAB\xCD\xEF\xFE\xDC\xBA\x98\x76\x54\x32\x10";
  EXPECT_EQ(payserver::cards::cardVerificationValue(key, "4123456789012345", "8701", "101"), "561");
  EXPECT_EQ(payserver::cards::cardVerificationValue(key, "4123456789012345", "8702", "101").size(), 3u);
  EXPECT_NE(payserver::cards::cardVerificationValue(key, "4123456789012345", "8702", "101"), "561");
}

// The first vendor's key stream over a text, as anyone who holds one of
// its records can apply it.
std::string scrambledHex(const std::string& text) {
  platform::bytes::Bytes out;
  std::uint8_t key = payserver::cards::keys::kFirstVendorStreamSeed;
  for (char c : text) {
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ key));
    key = static_cast<std::uint8_t>(key * 5 + 1);
  }
  return platform::bytes::hexEncode(out, true);
}

// The track with its card verification value changed by one, as a
// stranger guesses it.
std::string guessedTrack(std::string track, std::size_t valueAt) {
  track[valueAt] = track[valueAt] == '9' ? '0' : static_cast<char>(track[valueAt] + 1);
  return track;
}

// Each family sending a PIN for a test card: its reader's record proves
// the card, and a record made up or altered by someone without the reader's
// key or the card's value does not (no card read, the proof absent, or a
// value that fails).
TEST(CardProofTest, EachReaderFamilysRecordProvesItsCardAndAMadeUpOneDoesNot) {
  const std::string stripe = payserver::cards::issuedTrack2("6222021234567890123", "2512", "201");
  const std::string guessedStripe = guessedTrack(stripe, 28);
  const std::string guessedEquivalent = guessedTrack(payserver::cards::issuedTrack2("6222021234567890123", "2512", "201", 'D'), 28);
  const std::string scrambledGuess = scrambledHex(";" + guessedStripe + "?");
  struct Case {
    const char* family;
    std::string good;
    CardProof goodProof;
    std::string forged;
    std::optional<CardProof> forgedProof;  // nothing: no card is read
  };
  const Case cases[] = {
      {"Tavro printing reader, its card number block altered", kTavroPrinting, CardProof::Reader,
       overwritten(kTavroPrinting, 12, "00"), std::nullopt},
      {"Tavro plain reader, its tracks altered", kTavroPlain, CardProof::Reader, overwritten(kTavroPlain, 20, "00"),
       std::nullopt},
      {"Tavro Bluetooth stripe, another card's number in clear", kTavroBluetoothStripe, CardProof::Reader,
       overwritten(kTavroBluetoothStripe, 120, "36323232303239383736353433323130"), std::nullopt},
      {"Tavro Bluetooth chip, its encrypted number altered", kTavroBluetoothChip, CardProof::Reader,
       overwritten(kTavroBluetoothChip, 236, "00"), std::nullopt},
      {"terminal stripe, its record altered", kTerminalStripe, CardProof::Reader, overwritten(kTerminalStripe, 20, "00"),
       std::nullopt},
      {"terminal chip, its record altered", kTerminalChip, CardProof::Reader, overwritten(kTerminalChip, 20, "00"),
       std::nullopt},
      {"audio swiper, tracks not under its key", kSwiper, CardProof::Card,
       overwritten(kSwiper, 20, std::string(80, '1')), CardProof::Failed},
      {"EMV reader stripe, a guessed value", kEmvStripe, CardProof::Card,
       "FFC4133632323230322A2A2A2A2A2A2A2A2A30313233CB25" + scrambledGuess, CardProof::Failed},
      {"EMV reader chip, no track-2-equivalent data", kEmvChip, CardProof::Card,
       "FC" + scrambledHex("5A=6217001234567890;5F24=2712;9F02=20.50"), CardProof::Absent},
      {"old EMV reader stripe, the number and expiry made up", kOldEmvStripe, CardProof::Card,
       "FF62220212345678901232512F", CardProof::Absent},
      {"old EMV reader chip, a guessed value", kOldEmvChip, CardProof::Card, "FC" + guessedEquivalent + "F",
       CardProof::Failed},
      {"PIN pad chip, no track-2-equivalent data", kPadChip, CardProof::Card,
       "FA5A0862170012345678905F240227129F26080A1FD35C28496FE5DF28060D1FD15F2D4F", CardProof::Absent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const auto good = readCardRecord(c.good, kBinding);
    ASSERT_TRUE(good.card) << good.problem;
    const auto number = payserver::cards::testCardNumber(good.card->cardNumber);
    ASSERT_TRUE(number) << good.card->cardNumber;
    EXPECT_EQ(payserver::cards::checkCardProof(*good.card, *number), c.goodProof);

    const auto forged = readCardRecord(c.forged, kBinding);
    if (!c.forgedProof) {
      if (forged.card) {
        // Read, but not proven by the reader: nothing else proves it.
        EXPECT_EQ(payserver::cards::checkCardProof(*forged.card, *number), CardProof::Absent)
            << forged.card->cardNumber;
      }
      continue;
    }
    ASSERT_TRUE(forged.card) << forged.problem;
    EXPECT_EQ(payserver::cards::checkCardProof(*forged.card, *number), *c.forgedProof);
  }
}

}  // namespace
