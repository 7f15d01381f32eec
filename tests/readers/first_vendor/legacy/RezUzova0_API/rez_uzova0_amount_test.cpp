// The amount block, its validation and the delivery of its errors.
#include <gtest/gtest.h>

#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"

namespace {

using Bytes = platform::bytes::Bytes;
using Calls = std::vector<std::string>;
using RezAmountTest = RezCoreTest;

// The cashback key is left out unless a value is given, because a missing cashback and a cashback
// of "0" are treated differently: type 90 rejects the second with an error.
platform::Value rezAmount(const char* amount, const char* currency, int type, const char* cashback = nullptr) {
  platform::Value dict{{"amount", amount}, {"currencyCode", currency}, {"transactionType", type}};
  if (cashback) dict["cashbackAmount"] = cashback;
  return dict;
}

// The block is written as hex: twelve digits of amount, twelve of cashback, four of currency and
// two for the transaction type, 15 bytes in all.
struct BlockCase {
  platform::Value amount;
  const char* block;
};

TEST_F(RezAmountTest, BlocksOfValidAmounts) {
  // Amounts are stored in the currency's smallest unit. Code 156 has two decimals, so 12.34
  // becomes 1234 and 1,5 becomes 150, the comma serving as a decimal point. Code 392 has none, so
  // 7 stays 7, and 048 has three, so 1.234 becomes 1234.
  const BlockCase cases[] = {
      {rezAmount("12.34", "156", 88), "000000001234" "000000000000" "0156" "04"},
      {rezAmount("1,5", "156", 88), "000000000150" "000000000000" "0156" "04"},
      // These types carry no amount; the cashback is not looked at.
      {rezAmount("0", "156", 89, "5"), "000000000000" "000000000000" "0156" "08"},
      {rezAmount("10", "156", 90, "2.5"), "000000001000" "000000000250" "0156" "02"},
      {rezAmount("7", "392", 92), "000000000007" "000000000000" "0392" "10"},
      {rezAmount("1.234", "048", 93), "000000001234" "000000000000" "0048" "12"},
      {rezAmount("12.34", "156", 95), "000000001234" "000000000000" "0156" "FF"},
  };
  for (const auto& c : cases) {
    const std::optional<Bytes> block = core->getAmountCommandData(c.amount);
    ASSERT_TRUE(block) << c.amount.dump();
    EXPECT_EQ(hex(*block), c.block) << c.amount.dump();
  }
  // Errors are delivered a little after the call that caused them, so time has to pass before an
  // empty list proves that none was raised.
  runFor(0.1);
  EXPECT_TRUE(delegate->calls.empty());
}

// The flag tells whether the rejection also takes the controller back to idle. Where it is false,
// the controller stays in the state it was in.
struct AmountErrorCase {
  platform::Value amount;
  const char* error;
  bool idle;
};

TEST_F(RezAmountTest, InvalidAmountsReportTheirErrors) {
  // The limits come from the twelve digits of a field. 1234567890123 has thirteen digits and code
  // 392 adds no decimals. 9999999999.99 fills all twelve by itself, so a cashback of 0.01 pushes
  // the sum to thirteen although each value fits alone.
  const AmountErrorCase cases[] = {
      {rezAmount("12.345", "156", 88),
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. Maximum decimal places "
       "of currency code 156 is 2.",
       true},
      {rezAmount("1.2.3", "156", 88),
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Only accept one '.' or ','.", true},
      {rezAmount("12a", "156", 88), "error 46 GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric", true},
      {rezAmount("0", "156", 88),
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Amount must be larger than zero.", false},
      {rezAmount("1", "156", 88, "1"),
       "error 50 GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType", true},
      {rezAmount("1", "156", 89), "error 49 GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType",
       true},
      {rezAmount("1", "15", 88),
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3", true},
      {rezAmount("1", "15a", 88),
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 2", true},
      {rezAmount("1", "10000", 88),
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 1", true},
      {rezAmount("1", "999", 88), "error 45 : Do not support currency code: '999'.", true},
      {rezAmount("1234567890123", "392", 88),
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange", true},
      {rezAmount("9999999999.99", "156", 90, "0.01"),
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount + cashback.", false},
      {rezAmount("1", "156", 90, "0"),
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Cashback must be larger than zero.", false},
  };
  for (const auto& c : cases) {
    delegate->clear();
    // Set anew for each case, since an earlier rejection may have left the controller idle, which
    // would hide whether this one changes the state.
    core->updateControllerState(RezUzova0Controller::kStateWaitingForResponse);
    EXPECT_FALSE(core->getAmountCommandData(c.amount)) << c.amount.dump();
    EXPECT_EQ(core->getRezUzova0ControllerState(),
              c.idle ? RezUzova0Controller::kStateIdle : RezUzova0Controller::kStateWaitingForResponse)
        << c.amount.dump();
    EXPECT_EQ(callsAfter(1, 0.05), (Calls{c.error})) << c.amount.dump();
  }
}

TEST_F(RezAmountTest, ErrorsInQuickSuccessionArriveAsTheLastOne) {
  EXPECT_FALSE(core->setAmount(rezAmount("12a", "156", 88)));
  // Shorter than the delay of an error report, so the first error is still waiting when the second
  // replaces it.
  env.advance(0.02);
  EXPECT_FALSE(core->setAmount(rezAmount("0", "156", 88)));
  const double second = platform::now();
  EXPECT_EQ(callsAfter(1, 0.2),
            (Calls{"error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Amount must be larger than zero."}));
  // The delay of 0.03 seconds starts again with the second error. Counted from the first it would
  // end 0.01 seconds after the second, outside the tolerance.
  EXPECT_NEAR(delegate->at[0] - second, 0.03, 0.011);
}

TEST_F(RezAmountTest, AmountGivenBeforeTheReaderAsksIsKeptAndTravelsWithTheStart) {
  const platform::Value amount = rezAmount("12.34", "156", 88);
  // Success here means that the amount was kept: the reader has not asked for it, so nothing is
  // sent until the start command takes it along.
  EXPECT_TRUE(core->setAmount(amount));
  runFor(0.3);
  EXPECT_TRUE(firmware().heardCommands().empty());
  EXPECT_EQ(core->presetAmount(), amount);
  core->startEmv(GlobalEmvEnum_EmvOption_StartWithForceOnline, "141231235959");
  ASSERT_TRUE(waitForCommand(0x87));
  // Each pair of digits of the time becomes one byte, so 14 12 31 23 59 59 turns into 0E 0C 1F 17
  // 3B 3B. The last 15 bytes are the amount block in the layout getAmountCommandData() builds.
  EXPECT_EQ(hex(lastHeard(0x87)), "1001" "0E0C1F173B3B" "01" "000000001234000000000000015604");
}

TEST_F(RezAmountTest, CancelSendsF4) {
  core->cancelSetAmount();
  ASSERT_TRUE(waitForCommand(0x04));
  EXPECT_EQ(lastHeard(0x04), Bytes{0xF4});
}

TEST_F(RezAmountTest, TwelveDigitsOfAnAmount) {
  // The amount is scaled by the currency's decimals and filled with zeros to twelve digits: 12.5
  // becomes 1250 for code 156, 12500 for 48, and 12 stays 12 for 392. The unknown code 999 falls
  // back to two decimals here, though an amount block with that code is refused.
  EXPECT_EQ(RezUzova0Controller::appendLeadingZeroForSetAmount(12.5, 156), "000000001250");
  EXPECT_EQ(RezUzova0Controller::appendLeadingZeroForSetAmount(12.5, 999), "000000001250");
  EXPECT_EQ(RezUzova0Controller::appendLeadingZeroForSetAmount(12.5, 48), "000000012500");
  EXPECT_EQ(RezUzova0Controller::appendLeadingZeroForSetAmount(12, 392), "000000000012");
}

}  // namespace
