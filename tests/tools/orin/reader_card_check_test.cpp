// A card payment in the app host with each reader family's simulated
// reader, as a bank would see it: the stand-in payment server reads the
// card out of the reader's record, so the receipt and the transaction
// record show the card's own last four digits; it knows the test cards'
// PINs, so a wrong PIN is refused with nothing charged, wherever it was
// keyed. The host runs on the real clock and waits after each command
// until the application is idle, so the scripts need no waits.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::kOwnPaymentUpToTheChooser;
using host_reader_test::kPhonePaymentUpToTheChooser;
using host_reader_test::kSignature;
using host_reader_test::kSignIn;
using host_reader_test::kTavroBluetoothUpToTheCard;
using host_reader_test::kTerminalOrderUpToTheCard;

// A card at the reader and the PIN keyed for it.
struct CardAndPin {
  std::string card;
  std::string pin;
};

struct ReaderCase {
  const char* name;
  // The script of the payment with the card and the PIN.
  std::function<std::string(const CardAndPin&)> script;
  const char* cardInfoKind;
  // The test card paid, its last four digits, and a wrong PIN's road when
  // the reader sends the PIN it took.
  CardAndPin right;
  const char* lastFour;
  std::optional<CardAndPin> wrong;
  // Printed with the case's name by GoogleTest.
  friend void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }
};

std::string pinOnThePhone(const std::string& pin) {
  return "type @psdTextField " + pin + "\nbar Done\n";
}

// ---- The families' scripts ----

// The card is "swipe" (its number is confirmed on the terminal, then the
// PIN keyed) or "insert" (the chip card's pass asks for the PIN).
std::string terminalPayment(const CardAndPin& c) {
  const std::string confirm = c.card == "swipe" ? "terminal keys confirm\n" : "";
  return "terminal on\n" + kSignIn + kTerminalOrderUpToTheCard + "terminal " + c.card + "\n" + confirm +
         "terminal keys " + c.pin + " confirm\nquit\n";
}

std::string swiperPayment(const CardAndPin& c) {
  return kSignIn + "reader plug swiper\n" + kPhonePaymentUpToTheChooser +
         "select \"ZEZUD 音频磁条刷卡器\"\n"
         "bar 下一步\n"
         "reader swipe " +
         c.card + " 4912\n" + pinOnThePhone(c.pin) + kSignature + "quit\n";
}

// The phone met no reader: its "下一步" takes the reader in the jack for the
// EMV reader and reads the card on it.
std::string emvAudioPayment(const std::string& plug, const CardAndPin& c) {
  return kSignIn + "reader plug " + plug + "\n" + kPhonePaymentUpToTheChooser + "reader card " + c.card +
         "\n" + pinOnThePhone(c.pin) + kSignature + "quit\n";
}

// `keys`: the PIN keyed on the pad after the card, if any. The current pad
// shows the amount for the cardholder to accept; the old one is told the
// answer beforehand.
std::string padPayment(const std::string& on, const std::string& name, const std::string& card,
                       const std::string& keys) {
  const std::string amount = on == "on" ? "reader pad amount ok\n" : "";
  const std::string pin = keys.empty() ? "" : "reader pad keys " + keys + "\n";
  return "reader pad " + on + "\n" + kSignIn + kOwnPaymentUpToTheChooser +
         "select \"DireRuz 蓝牙密码键盘\"\nselect " + name + "\nbar 下一步\n" + amount + "reader card " + card +
         "\n" + pin + kSignature + "quit\n";
}

// `model` 1 takes the PIN on the phone, 2 and 17 on the reader's keypad.
std::string tavroAudioPayment(const std::string& model, const std::string& reader,
                              const CardAndPin& c) {
  const std::string pin = model == "1" ? pinOnThePhone(c.pin) : "reader pin " + c.pin + "\n";
  return "reader plug tavro " + model + "\n" + kSignIn + kOwnPaymentUpToTheChooser + "select \"" + reader +
         "\"\nbar 下一步\nreader swipe " + c.card + " 4912\n" + pin + kSignature + "quit\n";
}

// The reader keys its own PIN (123456) for every card.
std::string tavroBluetoothPayment(const CardAndPin& c) {
  return "reader ble add tavro BT-0001\n" + kSignIn + kOwnPaymentUpToTheChooser +
         kTavroBluetoothUpToTheCard + "reader " + c.card + "\n" + kSignature + "quit\n";
}

// The test cards: 6222021234567890, 6222021234567890123 and 6217001234567890
// with the PIN 123456, and 6222029876543210, whose PIN is 888888.
// clang-format off
const ReaderCase kReaderCases[] = {
    {"terminal_stripe", terminalPayment, "FB00",
     {"swipe", "123456"}, "7890", CardAndPin{"swipe", "654321"}},
    {"terminal_chip", terminalPayment, "FA00",
     {"insert", "123456"}, "7890", CardAndPin{"insert", "654321"}},
    {"swiper", swiperPayment, "FF",
     {"6222021234567890123", "123456"}, "0123", CardAndPin{"6222021234567890123", "654321"}},
    {"emv_swipe", [](const CardAndPin& c) { return emvAudioPayment("emv", c); }, "FF",
     {"swipe 6222021234567890123", "123456"}, "0123",
     CardAndPin{"swipe 6222021234567890123", "654321"}},
    {"emv_chip", [](const CardAndPin& c) { return emvAudioPayment("emv", c); }, "FC",
     {"insert 6217001234567890", "123456"}, "7890", CardAndPin{"insert 6217001234567890", "654321"}},
    {"old_emv_chip", [](const CardAndPin& c) { return emvAudioPayment("emv old", c); }, "FC",
     {"insert 6217001234567890", "123456"}, "7890", CardAndPin{"insert 6217001234567890", "654321"}},
    {"pad_chip", [](const CardAndPin& c) { return padPayment("on", "DireRuz-R360", c.card, c.pin); },
     "FA", {"insert 6217001234567890", "123456"}, "7890",
     CardAndPin{"insert 6217001234567890", "654321"}},
    // The pad sends no PIN for a swiped card, nor one the server can read
    // with old firmware: only the card is read.
    {"pad_swipe", [](const CardAndPin& c) { return padPayment("on", "DireRuz-R360", c.card, ""); },
     "FB", {"swipe 6222021234567890123", ""}, "0123", std::nullopt},
    {"old_pad_chip", [](const CardAndPin& c) { return padPayment("on old", "DireRuz-P27", c.card, ""); },
     "FA", {"insert 6222021234567890123", ""}, "0123", std::nullopt},
    {"tavro_plain", [](const CardAndPin& c) { return tavroAudioPayment("1", "Tavro 音频刷卡器", c); },
     "FF00", {"6222021234567890", "123456"}, "7890", CardAndPin{"6222021234567890", "654321"}},
    {"tavro_keypad",
     [](const CardAndPin& c) { return tavroAudioPayment("2", "Tavro 音频密码键盘刷卡器", c); },
     "FE00", {"6222021234567890", "123456"}, "7890", CardAndPin{"6222021234567890", "1234"}},
    {"tavro_printing", [](const CardAndPin& c) { return tavroAudioPayment("17", "Tavro 打印刷卡器", c); },
     "FD00", {"6222021234567890", "123456"}, "7890", CardAndPin{"6222021234567890", "654321"}},
    {"tavro_bluetooth_stripe", tavroBluetoothPayment, "FB00",
     {"swipe 6222021234567890 4912", ""}, "7890", CardAndPin{"swipe 6222029876543210 4912", ""}},
    {"tavro_bluetooth_chip", tavroBluetoothPayment, "FA00",
     {"insert", ""}, "0123", std::nullopt},
};
// clang-format on

// The readers that send the PIN they took, with a wrong PIN's road.
std::vector<ReaderCase> readersWithAWrongPin() {
  std::vector<ReaderCase> out;
  for (const ReaderCase& c : kReaderCases) {
    if (c.wrong) out.push_back(c);
  }
  return out;
}

class ReaderCardTest : public host_reader_test::HostReaderTest,
                       public ::testing::WithParamInterface<ReaderCase> {
 protected:
  // The member's transaction record of the order; null when there is none.
  platform::Value tradeRecordOf(const std::string& orderId) {
    const platform::Value records =
        server.control({{"get", "tradeRecords"}, {"mobile", "13800138000"}})["tradeRecords"];
    for (const auto& record : records) {
      if (platform::stringOf(record, "account2") == orderId) return record;
    }
    return nullptr;
  }
};

class ReaderPaysTest : public ReaderCardTest {};
class ReaderWrongPinTest : public ReaderCardTest {};

TEST_P(ReaderPaysTest, TheReceiptAndTheRecordShowTheCard) {
  const ReaderCase& c = GetParam();
  std::string out;
  const int status = runHostScript(c.script(c.right), out);
  const platform::Value payment = expectPaidOnce(status, out, c.cardInfoKind);
  ASSERT_FALSE(payment.is_null());
  const std::string shown = std::string("************") + c.lastFour;
  const std::string orderId = platform::stringOf(payment["fields"], "orderId");
  EXPECT_NE(
      platform::stringOf(paidOrder(payment), "printInfo").find(",00持卡人卡号 " + shown + ","),
      std::string::npos)
      << paidOrder(payment).dump();
  EXPECT_EQ(platform::stringOf(tradeRecordOf(orderId), "account"), shown)
      << tradeRecordOf(orderId).dump();
}

TEST_P(ReaderWrongPinTest, IsRefusedWithNothingCharged) {
  const ReaderCase& c = GetParam();
  std::string out;
  runHostScript(c.script(*c.wrong), out);
  EXPECT_NE(out.find("alert \"交易失败\": \"密码错误\""), std::string::npos) << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0055") << payments[0].dump();
  EXPECT_EQ(platform::stringOf(paidOrder(payments[0]), "status"), "created");
  EXPECT_TRUE(tradeRecordOf(platform::stringOf(payments[0]["fields"], "orderId")).is_null());
}

std::string caseName(const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EachReader, ReaderPaysTest, ::testing::ValuesIn(kReaderCases), caseName);
INSTANTIATE_TEST_SUITE_P(EachReader, ReaderWrongPinTest,
                         ::testing::ValuesIn(readersWithAWrongPin()), caseName);

}  // namespace
