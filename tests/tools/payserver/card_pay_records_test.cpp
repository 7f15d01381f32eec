// "TivoxCardPay" with the records the readers send: the card the server
// reads out of them on the receipt and in the transaction record, the test
// cards' PINs checked wherever they were keyed, and records that are not
// whole refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tests/tools/payserver/payment_fixture.h"
#include "tests/tools/payserver/reader_card_records.h"

namespace {

using namespace reader_card_records;
using payment_fixture::kMember;
using platform::Value;

// Runs whole card payments against the payment server and compares what the answer, the order and
// the transaction record say afterwards. Each test walks a table of cases through pay(), which
// registers an order and sends one request for it, then looks the order up by the number pay()
// handed back. The cases of a test share one server, so records and wrong-PIN counts carry over
// from one case to the next, and checks on the newest record must first tie it to the case's own
// order.
class CardPayRecordsTest : public payment_fixture::PaymentTest {
 protected:
  // Pays a new order of 10.00 with the record and the PIN as the phone
  // sends it (the marker "000000" for a PIN the reader took); answers the
  // server's answer, and the order in `orderId`.
  Value pay(const std::string& cardInfo, const std::string& pin, std::string& orderId) {
    // Set before the request goes out, so the caller can look the order up even when the payment
    // is refused.
    orderId = registerOrder(1000);
    // The amount repeats the 1000 the order was registered with. The log number is the same in
    // each payment, so the new order number is what sets one apart from the next.
    return send({{"application", "TivoxCardPay"},
                 {"mobileNo", kMember},
                 {"cardInfo", cardInfo},
                 {"cardPassword", pin},
                 {"merchantId", "0001000001"},
                 {"productId", "0000000000"},
                 {"orderAmt", "1000"},
                 {"orderId", orderId},
                 {"transLogNo", "000042"},
                 {"encodetype", "bankpassword"}});
  }

  // The member's newest transaction record.
  Value newestTradeRecord() {
    const Value records =
        server.control({{"get", "tradeRecords"}, {"mobile", kMember}})["tradeRecords"];
    // A member without records has no front element to take, so a default Value is answered
    // instead.
    return records.empty() ? Value() : records.front();
  }
};

TEST_F(CardPayRecordsTest, TheReceiptAndTheRecordShowTheCardsLastFourDigits) {
  struct Case {
    const char* reader;
    const char* cardInfo;
    const char* pin;
    const char* shown;
  };
  // The mask is twelve asterisks and the last four digits whatever the number's length:
  // 6222021234567890 shows as ************7890, and the 19-digit 6217001234567890123 as
  // ************0123.
  const Case cases[] = {
      {"Tavro printing reader", kTavroPrinting, "000000", "************7890"},
      {"Tavro plain reader", kTavroPlain, "123456", "************7890"},
      {"Tavro Bluetooth, stripe", kTavroBluetoothStripe, "000000", "************7890"},
      {"Tavro Bluetooth, chip", kTavroBluetoothChip, "000000", "************0123"},
      {"audio swiper", kSwiper, "123456", "************0123"},
      {"EMV audio reader, stripe", kEmvStripe, "123456", "************0123"},
      {"EMV audio reader, chip", kEmvChip, "123456", "************7890"},
      {"old EMV audio reader", kOldEmvStripe, "123456", "************0123"},
      {"pad, stripe", kPadStripe, "000000", "************0123"},
      {"pad, chip", kPadChip, "000000", "************7890"},
      {"old pad, chip", kOldPadChip, "000000", "************0123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    std::string orderId;
    const Value answer = pay(c.cardInfo, c.pin, orderId);
    // An assertion, since the receipt and record checks below mean nothing for an unpaid order; a
    // failure here ends the whole test, later cases included.
    ASSERT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump() << lastLog().dump();
    // Each item of the receipt in the plain print format, the card among them.
    const std::string receipt = platform::stringOf(answer, "printInfo");
    for (const std::string& item : platform::text::split(receipt, ","))
      EXPECT_TRUE(item.starts_with("00")) << item;
    // The commas on both sides make the masked number a whole item, so a longer number that merely
    // ends in the same digits does not match.
    EXPECT_NE(receipt.find(std::string(",00持卡人卡号 ") + c.shown + ","), std::string::npos)
        << receipt;
    const Value record = newestTradeRecord();
    // Neighbouring cases show the same masked digits, so the order number is what proves this
    // record is not the previous case's.
    EXPECT_EQ(platform::stringOf(record, "account2"), orderId);
    EXPECT_EQ(platform::stringOf(record, "account"), c.shown) << record.dump();
    EXPECT_EQ(platform::stringOf(server.control({{"order", orderId}})["order"], "printInfo"),
              receipt);
  }
}

TEST_F(CardPayRecordsTest, ATestCardsWrongPinIsRefusedWhereverItWasKeyed) {
  struct Case {
    const char* road;
    const char* cardInfo;
    const char* pin;
  };
  // Three wrong PINs in a row lock a card and are answered 0038 instead of 0055, so no card may
  // take more than two here. In the pad's case the wrong PIN is inside the record; in the last,
  // the reader leaves the PIN to the phone, so the marker is compared as a typed PIN and differs
  // from 123456.
  const Case cases[] = {
      {"typed on the phone", kEmvChip, "654321"},
      {"typed on the phone for a swiper's masked card", kSwiper, "111111"},
      {"keyed on the pad", kPadChipKeyed654321, "000000"},
      {"the marker typed for a card whose PIN the phone takes", kTavroPlain, "000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    std::string orderId;
    const Value answer = pay(c.cardInfo, c.pin, orderId);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0055") << answer.dump();
    EXPECT_EQ(platform::stringOf(answer, "respDesc"), "密码错误");
    EXPECT_EQ(orderStatus(orderId), "created") << "nothing charged";
    // A refused payment must not leave a transaction record of its order.
    EXPECT_NE(platform::stringOf(newestTradeRecord(), "account2"), orderId);
  }
}

TEST_F(CardPayRecordsTest, ACardTheServerDoesNotKnowOrWhosePinIsNotSentPaysWithAnyPin) {
  struct Case {
    const char* card;
    const char* cardInfo;
    const char* pin;
  };
  // The first record is bare digits after the prefix FF: the number 6225880123456789, which has no
  // test PIN to compare, then the expiry 2812.
  const Case cases[] = {
      {"an unknown card", "FF62258801234567892812", "654321"},
      {"a test card swiped on the pad, which sends no PIN", kPadStripe, "000000"},
      {"a test card on the old pad, whose PIN block has no key here", kOldPadChip, "000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    std::string orderId;
    EXPECT_EQ(platform::stringOf(pay(c.cardInfo, c.pin, orderId), "respCode"), "0000");
    EXPECT_EQ(orderStatus(orderId), "paid");
  }
}

TEST_F(CardPayRecordsTest, ARecordThatIsNotWholeIsRefused) {
  const std::string printing = kTavroPrinting;
  struct Case {
    const char* name;
    // A string of its own, because some cases build their record from a temporary that a plain
    // pointer would outlive.
    std::string cardInfo;
  };
  // Two hex digits are one byte, so the first two cases stay valid hex and fail on the length the
  // reply states. The terminal record is read only with the log number and order it was made for.
  const Case cases[] = {
      {"cut short", printing.substr(0, printing.size() - 2)},
      {"its data longer than the reply", printing + "00"},
      {"a terminal record of another payment", kTerminalStripe},
      {"no record", "FB00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string orderId;
    const Value answer = pay(c.cardInfo, "000000", orderId);
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0014") << answer.dump();
    EXPECT_EQ(platform::stringOf(answer, "respDesc"), "卡片信息有误");
    EXPECT_EQ(orderStatus(orderId), "created");
    // The member gets the same words in each case; the reason found while reading the record goes
    // to the server's log.
    EXPECT_FALSE(platform::stringOf(lastLog()["card"], "problem").empty()) << lastLog().dump();
  }
}

}  // namespace
