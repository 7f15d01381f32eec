// Amounts: their checks, the amount items a reader receives, amounts kept
// for the next start, the currency glyphs of the PIN pad and the amount
// entry on the pad.
#include <gtest/gtest.h>

#include <string>

#include "readers/first_vendor/emv/global/currency_glyphs.h"
#include "tests/readers/first_vendor/emv/emv_reader_fixture.h"

namespace {

// Adds to the reader fixture canned replies for the commands 8206, 8200 and 8202, plus helpers
// that send an amount and read back the bytes the reader heard, or prove that nothing was sent.
class EmvAmountTest : public EmvReaderTest {
 protected:
  void SetUp() override {
    EmvReaderTest::SetUp();
    for (const char* id : {"8206", "8200", "8202"}) reader->firmware().replyTo(id, {{0x0001, 0, {}}});
  }
  // The reader (an audio reader unless a pad's product is given) is known
  // and has asked for the amount.
  void readerAsks(const std::string& product = "0201") {
    // The product is set before identify() so that the controller learns this one. The request
    // flag is then set by hand, standing for a reader that has asked, and setAmount sends at once
    // instead of keeping the amount.
    reader->firmware().setProduct(product, "0200");
    identify();
    record->update([](EmvDeviceCmdFields& f) { f.amountDataDict[kKey_AmountDataDict_isRequestSetAmountByDevice] = true; });
  }
  std::string amountSent(const platform::Value& amount) {
    // Counting first makes the wait end on the new 8206 and not on one left from an earlier call
    // in the same test.
    const std::size_t before = heardCount("8206");
    EXPECT_TRUE(controller->setAmount(amount));
    waitFor([&] { return heardCount("8206") > before; }, 3);
    return sentBody("8206");
  }
  bool refused(const platform::Value& amount) {
    // Old callbacks are cleared so that lastError() afterwards speaks of this amount. The half
    // second gives a wrongly sent frame time to arrive, since a false return alone would not show
    // that nothing went out.
    delegate->generic.clear();
    const std::size_t before = reader->firmware().heard().size();
    const bool accepted = controller->setAmount(amount);
    env.advance(0.5);
    return !accepted && reader->firmware().heard().size() == before;
  }
};

// The items are tag, length, value. For "12.5" in currency 156 with two decimals, 9F02 carries
// 1250 as twelve digits, 9F03 the cashback of zero, 5F2A the code padded to 0156 and 5F36 the 2
// decimals. The 9C byte follows the transaction type: 04 when none is given, 08 for 1, 02 for 2
// and 10 for 4.
TEST_F(EmvAmountTest, AmountItemsOfAnAudioReader) {
  readerAsks();
  EXPECT_EQ(amountSent({{"amount", "12.5"}, {"currencyCode", "156"}}),
            "9F0206000000001250"
            "9F0306000000000000"
            "5F2A020156"
            "5F360102"
            "9C0104");
  env.advance(0.3);
  EXPECT_EQ(amountSent({{"amount", "12,50"}, {"currencyCode", "0156"}, {"transactionType", 4}}),
            "9F02060000000012509F03060000000000005F2A0201565F3601029C0110")
      << "a comma like a point, a code written with four digits";
  env.advance(0.3);
  EXPECT_EQ(amountSent({{"amount", "0.00"}, {"currencyCode", "156"}, {"transactionType", 1}}),
            "9F02060000000000009F03060000000000005F2A0201565F3601029C0108")
      << "type 1 sends no amount";
  env.advance(0.3);
  // With type 2 both amounts are filled in: 10 becomes 1000 and 2.5 becomes 250, each in units of
  // a hundredth.
  EXPECT_EQ(amountSent({{"amount", "10"}, {"cashbackAmount", "2.5"}, {"currencyCode", "156"}, {"transactionType", 2}}),
            "9F02060000000010009F03060000000002505F2A0201565F3601029C0102");
}

TEST_F(EmvAmountTest, AmountsTheCheckRefuses) {
  readerAsks();
  const std::string format = "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: ";
  const std::string range = "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: ";
  // Each row spoils one thing in an otherwise acceptable amount, so the code and text name the
  // check that caught it. In the row with both limits, 9999999999.99 just fills the twelve digits,
  // and the cashback of 0.01 brings the sum to 1000000000000 hundredths, which needs thirteen.
  const struct {
    platform::Value amount;
    int error;
    std::string text;
  } cases[] = {
      {{{"amount", "1.2.3"}, {"currencyCode", "156"}}, 48, format + "Only accept one '.' or ','."},
      {{{"amount", "1.2x"}, {"currencyCode", "156"}}, 46, "EmvDeviceErrorType_InvalidInput_NotNumeric"},
      {{{"amount", "45.678"}, {"currencyCode", "156"}},
       48,
       format + "Invalid decimal places. Maximum decimal places of currency code 156 is 2."},
      {{{"amount", "1"}, {"currencyCode", "12"}}, 48, format + "[currencyCode length] < 3"},
      {{{"amount", "1"}, {"currencyCode", "10001"}}, 48, format + "Invalid currencyCode 1"},
      {{{"amount", "1"}, {"currencyCode", "15a"}}, 48, format + "Invalid currencyCode 2"},
      {{{"amount", "1"}}, 48, format + "Invalid currencyCode 2"},
      {{{"amount", "1"}, {"currencyCode", "999"}}, 45, "EmvDeviceErrorType_InvalidInput: Do not support currency code: '999'."},
      {{{"amount", "1"}, {"currencyCode", "156"}, {"transactionType", 1}},
       49,
       "EmvDeviceErrorType_InvalidInput_NoAcceptAmountForThisTransactionType"},
      {{{"amount", "1"}, {"cashbackAmount", "5"}, {"currencyCode", "156"}},
       50,
       "EmvDeviceErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType"},
      {{{"amount", "1"}, {"cashbackAmount", "0"}, {"currencyCode", "156"}, {"transactionType", 2}},
       47,
       range + "Cashback must be larger than zero."},
      {{{"amount", "9999999999.99"}, {"cashbackAmount", "0.01"}, {"currencyCode", "156"}, {"transactionType", 2}},
       47,
       range + "Invalid amount and cashback."},
      {{{"amount", "0"}, {"currencyCode", "156"}}, 47, range + "Amount must be larger than zero."},
      {{{"amount", "1"}, {"currencyCode", "156"}, {"currencyCharacters", platform::Value::array({1, 2, 3, 4})}},
       47,
       range + "[currencyCharacters count] should between 1 and 3."},
  };
  for (const auto& c : cases) {
    // The amount is dumped on failure because the rows share this one line. refused() must run
    // first, as it clears the callbacks that lastError() reads.
    EXPECT_TRUE(refused(c.amount)) << c.amount.dump();
    EXPECT_EQ(lastError(), (std::pair<int, std::string>{c.error, c.text})) << c.amount.dump();
  }
}

TEST_F(EmvAmountTest, AmountGivenBeforeTheReaderIsKnownTravelsWithTheNextStart) {
  // True here means the amount was accepted for later, not sent: the product is unknown, and
  // setting an amount must not start an Init to find it out.
  EXPECT_TRUE(controller->setAmount({{"amount", "1.50"}, {"currencyCode", "156"}}));
  env.advance(0.5);
  EXPECT_EQ(reader->firmware().initCount(), 0) << "nothing is sent for it";
  reader->firmware().setProduct("0201", "0200");
  controller->startEmv({{"emvOption", 0}});
  ASSERT_TRUE(waitFor([&] { return heardCount("8200") == 1; }, 5));
  // The start command's own items come first and the kept amount follows in the same layout as in
  // an 8206 command, 1.50 being 150 hundredths.
  EXPECT_EQ(sentBody("8200"), "DF390203E8DF200100"
                              "9F0206000000000150"
                              "9F0306000000000000"
                              "5F2A020156"
                              "5F360102"
                              "9C0104");
  // The preset has to be gone after one use, otherwise the following start would carry the same
  // amount again.
  EXPECT_FALSE(record->snapshot().amountDataDict.contains(kKey_AmountDataDict_PresetAmountDict)) << "used up";
}

TEST_F(EmvAmountTest, APadDrawsTheCurrencyCharactersAndRefusesOneItHasNot) {
  readerAsks("0301");
  // For a pad the amount gains a DF32 item between the decimals and the transaction type. Its
  // length byte 10 is hexadecimal, so one character brings 16 bytes of glyph.
  EXPECT_EQ(amountSent({{"amount", "20.50"}, {"currencyCode", "156"}, {"currencyCharacters", platform::Value::array({35})}}),
            "9F0206000000002050"
            "9F0306000000000000"
            "5F2A020156"
            "5F360102"
            "DF3210" +
                currencyGlyphHexByIndex(35) + "9C0104");
  env.advance(0.3);
  // A character without a glyph: the amount does not go out without it.
  EXPECT_TRUE(refused({{"amount", "20.50"}, {"currencyCode", "156"}, {"currencyCharacters", platform::Value::array({38})}}));
  // The error is about the character alone: the amount and currency are the ones accepted above.
  EXPECT_EQ(lastError(), (std::pair<int, std::string>{45, "EmvDeviceErrorType_InvalidInput: Invalid CurrencyCharacter."}));
}

TEST_F(EmvAmountTest, AmountEntryOnThePad) {
  readerAsks("0301");
  // The customer enters the amount on the pad, so the command carries the currency, its decimals
  // and the glyph, but neither 9F02 nor 9C.
  controller->enableInputAmount({{"amountInputType", 1}, {"currencyCode", "156"}, {"currencyCharacters", platform::Value::array({35})}});
  ASSERT_TRUE(waitFor([&] { return heardCount("8202") == 1; }, 3));
  EXPECT_EQ(sentBody("8202"), "5F2A0201565F360102DF3210" + currencyGlyphHexByIndex(35));
  env.advance(0.3);
  // The rows show the order of the checks: a missing currency code is reported although the
  // characters are fine, and a good code without characters is then refused for their count.
  // Unlike setAmount, which takes an amount without characters, the entry on the pad requires
  // them.
  const struct {
    platform::Value input;
    int error;
    const char* text;
  } refusals[] = {
      {{{"currencyCharacters", platform::Value::array({35})}},
       48,
       "ErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3"},
      {{{"currencyCode", "156"}}, 47, "ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 and 3."},
      {{{"currencyCode", "999"}, {"currencyCharacters", platform::Value::array({35})}},
       45,
       "EmvDeviceErrorType_InvalidInput: Do not support currency code: '999'."},
  };
  for (const auto& r : refusals) {
    // enableInputAmount gives no result to test here, so a refusal is seen from the reader having
    // heard nothing new and from the error reported.
    const std::size_t before = reader->firmware().heard().size();
    controller->enableInputAmount(r.input);
    env.advance(0.5);
    EXPECT_EQ(reader->firmware().heard().size(), before) << r.input.dump();
    EXPECT_EQ(lastError(), (std::pair<int, std::string>{r.error, r.text})) << r.input.dump();
  }
}

// The value is scaled by the currency's decimals and padded to twelve digits: 12.5 with two gives
// 1250, 45.678 with three gives 45678, and 1234 with none stays as it is. The padding never
// shortens: 1e10 with two decimals is 1 followed by twelve zeros, so thirteen characters come back
// and the range check has to be made elsewhere.
TEST_F(EmvAmountTest, TwelveDigitForms) {
  EXPECT_EQ(EmvDeviceController::appendLeadingZeroForSetAmount(12.5, 156), "000000001250");
  EXPECT_EQ(EmvDeviceController::appendLeadingZeroForSetAmount(45.678, 48), "000000045678") << "three decimals";
  EXPECT_EQ(EmvDeviceController::appendLeadingZeroForSetAmount(1234, 392), "000000001234") << "no decimals";
  EXPECT_EQ(EmvDeviceController::appendLeadingZeroForSetAmount(1e10, 156).size(), 13u);
}

}  // namespace
