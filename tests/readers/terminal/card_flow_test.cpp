// Whole card flows on the simulated terminal: a stripe payment with the PIN
// on the keypad, chip payments (contact and contactless), the reads of the
// card number only, and the online result given back to the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/work_in_progress.h"
#include "readers/terminal/tool.h"
#include "tests/readers/terminal/card_flow_fixture.h"

using platform::bytes::Bytes;

namespace {

const std::string kFlowPan = "6222021234567890";

class CardFlowPaymentTest : public CardFlowTest {
 protected:
  // A stripe payment from the swipe to the card data, PIN 123456.
  void completeStripePayment() {
    ASSERT_EQ(startPayment(), 1);
    swipe(sim::zf200StripeCard());
    press(kConfirm);
    pressPin("123456");
    ASSERT_TRUE(listener->ended());
  }
  // A chip payment whose pass takes PIN 123456 on the keypad.
  void completeChipPayment(const sim::Zf200ChipData& card = sim::zf200ChipData()) {
    terminal->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
    ASSERT_EQ(startPayment(), 1);
    insert(sim::zf200ChipCard(card));
    pressPin("123456");
    ASSERT_TRUE(listener->ended());
  }
  // The parameter block's random value of an encryption, PIN entry or
  // MAC request: the 4 bytes before FF and the log number.
  static std::string randomOf(const sim::Zf200Request& request) {
    const std::string data = hex(request.data);
    return data.size() < 16 ? "" : data.substr(data.size() - 16, 8);
  }
};

TEST_F(CardFlowPaymentTest, AStripePaymentHandsOverTheProtectedRecord) {
  ASSERT_EQ(startPayment(), 1);
  EXPECT_EQ(displayFrom(0), (std::vector<std::string>{"backlight 1", dialog("消费", "金额:20.50", "请刷磁条卡或者插IC卡")}));

  swipe(sim::zf200StripeCard());
  EXPECT_EQ(displayFrom(2), std::vector<std::string>{dialog("消费", "请确认卡号,卡号：\n" + kFlowPan, "")});
  EXPECT_EQ(listener->events(), std::vector<std::string>{"card " + kFlowPan});

  press(kConfirm);
  EXPECT_EQ(displayFrom(3), std::vector<std::string>{dialog("消费", "金额:20.50", "输入密码 ")});
  const auto pinEntry = requestsOf(0x06, 0x08);
  ASSERT_EQ(pinEntry.size(), 1u);
  const std::string pinRequest = hex(pinEntry[0].data);
  EXPECT_EQ(pinRequest.substr(0, 14), "01352D01280A10");
  EXPECT_EQ(pinRequest.substr(14, 32), hex(platform::bytes::fromString(kFlowPan)));
  EXPECT_EQ(pinRequest.substr(46, 4), "0008");
  EXPECT_EQ(pinRequest.substr(58), "FF000123");
  EXPECT_EQ(lastTimeOut(), 41000);

  pressPin("123456");
  EXPECT_EQ(displayFrom(4), std::vector<std::string>{dialog("消费", "", "正在交易中,请稍后....")});
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"card " + kFlowPan, "status 2", "status 3",
                                                          "data 2 " + kFlowPan, "status 5"}));

  const sim::TerminalRecord record = lastRecord(2);
  // Marker, track 2 (48 digits), track 3 (64 digits), random, identity and
  // card number lengths.
  EXPECT_EQ(hex(record.lengths), "001820040C10");
  const auto card = sim::zf200StripeCard();
  EXPECT_EQ(record.plaintext, card.track2 + std::string(11, 'F') + card.track3 + std::string(13, 'F'));
  EXPECT_EQ(hex(record.identity), RecordingFlotListener::kDeviceInfo);
  EXPECT_EQ(platform::bytes::toString(record.panField), kFlowPan);
  EXPECT_EQ(record.pinMarker, 0x0C);
  EXPECT_EQ(record.pin, "123456");
  EXPECT_EQ(platform::bytes::toString(record.expiry), "2812");
  EXPECT_TRUE(record.macValid);
  // The randoms of the track, the PIN and the MAC, each its own.
  EXPECT_EQ(hex(record.pinRandom), randomOf(pinEntry[0]));
  EXPECT_NE(record.cipherRandom, record.pinRandom);
  EXPECT_NE(record.pinRandom, record.macRandom);
  EXPECT_NE(record.cipherRandom, record.macRandom);

  // The terminal computed the MAC over the fields and the order id: 88
  // bytes, a whole number of blocks already.
  const auto macs = requestsOf(0x06, 0x09);
  ASSERT_EQ(macs.size(), 1u);
  const std::string mac = hex(macs[0].data);
  const std::string ordered = hex(record.cipher) + hex(record.cipherRandom) + hex(record.pinBlock) +
                              hex(record.pinRandom) + hex(record.identity) + hex(platform::bytes::fromString("ORD1"));
  EXPECT_EQ(mac.substr(0, 6), "010088");
  EXPECT_EQ(mac.substr(6, ordered.size()), ordered);
  EXPECT_EQ(hex(record.macInput), ordered);
  // Every parameter block ends with FF and the log number.
  auto keyed = requestsOf(0x06, 0x0A);
  keyed.insert(keyed.end(), macs.begin(), macs.end());
  ASSERT_EQ(keyed.size(), 2u);
  for (const auto& request : keyed) EXPECT_EQ(hex(request.data).substr(hex(request.data).size() - 8), "FF000123");
}

TEST_F(CardFlowPaymentTest, TrackTwoIsFilledToFortyEightDigitsButNeverCut) {
  struct Case {
    const char* name;
    std::string track2;
    const char* lengths;
    std::string plaintext;
  };
  const std::string longTrack = "6222021234567890D28121011234567890123456789012345678";  // 52
  const Case cases[] = {
      {"37 digits, no track 3", "6222021234567890D28121011234567890123", "001800040C10",
       "6222021234567890D28121011234567890123" + std::string(11, 'F')},
      // The terminal fills the 26 bytes with zero bytes to whole blocks.
      {"52 digits", longTrack, "001A00040C10", longTrack + std::string(12, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto card = sim::zf200StripeCard();
    card.track2 = c.track2;
    card.track3.clear();
    ASSERT_EQ(startPayment(), 1);
    swipe(card);
    press(kConfirm);
    pressPin("1234");
    const sim::TerminalRecord record = lastRecord(2);
    EXPECT_EQ(hex(record.lengths), c.lengths);
    EXPECT_EQ(record.plaintext, c.plaintext);
    EXPECT_TRUE(record.macValid);
  }
}

TEST_F(CardFlowPaymentTest, AChipPaymentTakesThePinDuringThePass) {
  terminal->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
  ASSERT_EQ(startPayment(FlogCardImpl::kPurchase, "20.50", "ORDER-7"), 1);
  insert(sim::zf200ChipCard(sim::zf200ChipData()));
  const auto starts = requestsOf(0xE0, 0x01);
  ASSERT_EQ(starts.size(), 1u);
  // Contact mode, purchase, sequence 8, amount requested, force online,
  // 20.50, PIN algorithm 1 and the chip PIN parameter.
  const std::string start = hex(starts[0].data);
  EXPECT_EQ(start.substr(0, 68), "00030804000100" "000000002050" "000000000000" "00000000000000"
                                 "0000" "00" "0000" "01" "0008");
  EXPECT_EQ(start.substr(76), "FF000123");
  // The holder is asked for the PIN the pass waits for.
  EXPECT_EQ(displayFrom(2), std::vector<std::string>{dialog("消费", "金额:20.50", "输入密码 ")});

  pressPin("123456");
  EXPECT_EQ(displayFrom(3), std::vector<std::string>{dialog("消费", "", "正在交易中,请稍后....")});
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"card " + kFlowPan, "data 1 " + kFlowPan, "status 5"}));
  const auto reads = requestsOf(0xE0, 0x03);
  ASSERT_EQ(reads.size(), 5u);
  EXPECT_EQ(hex(reads[0].data), "01005A");
  EXPECT_EQ(hex(reads[1].data), "015F34");
  EXPECT_EQ(hex(reads[2].data), "015F24");
  EXPECT_EQ(hex(reads[3].data), "010057");
  EXPECT_EQ(hex(reads[4].data),
            "14" "9F26" "9F27" "9F10" "9F37" "9F36" "0095" "009A" "009C" "9F02" "5F2A" "0082" "9F1A"
            "9F03" "9F33" "9F34" "9F35" "9F1E" "0084" "9F09" "9F41");

  const sim::TerminalRecord record = lastRecord(1);
  EXPECT_EQ(record.pan, kFlowPan);
  EXPECT_EQ(record.sequence, "001");
  EXPECT_EQ(platform::bytes::toString(record.expiry), "2812");
  EXPECT_EQ(record.field55, hex(sim::zf200Field55()));
  EXPECT_EQ(record.track2, "6222021234567890D2812220123456789");
  EXPECT_EQ(record.pin, "123456");
  EXPECT_EQ(hex(record.pinRandom), start.substr(68, 8));
  EXPECT_EQ(hex(record.identity), RecordingFlotListener::kDeviceInfo);
  EXPECT_TRUE(record.macValid);
  // Chip plaintext: track 2 and field 55 behind their lengths in hex digits.
  EXPECT_EQ(record.plaintext.substr(0, 2), "21");
  EXPECT_EQ(record.plaintext.substr(35, 4), Tool::formatLenth(static_cast<int>(record.field55.size()), 4));
  // The MAC input ends with the order id and five zero bytes.
  const std::string input = hex(record.macInput);
  EXPECT_EQ(input.substr(input.size() - 24), hex(platform::bytes::fromString("ORDER-7")) + "0000000000");
  const auto macs = requestsOf(0x06, 0x09);
  ASSERT_EQ(macs.size(), 1u);
  EXPECT_EQ(hex(macs[0].data).substr(6, input.size()), input);
}

TEST_F(CardFlowPaymentTest, ANineteenDigitNumberIsPaddedToTwoBlocks) {
  completeChipPayment(sim::zf200ChipData19());
  const sim::TerminalRecord record = lastRecord(1);
  EXPECT_EQ(record.panText, "13" "6222021234567890123" "F" "0000000000");
  EXPECT_EQ(record.pan, "6222021234567890123");
  EXPECT_EQ(record.panField.size(), 16u);
  EXPECT_TRUE(record.macValid);
}

TEST_F(CardFlowPaymentTest, AContactlessCardRunsItsPassInModeOne) {
  terminal->setEmvOutcome({0, 0, {}, "654321", {}});
  ASSERT_EQ(startPayment(), 1);
  insert(sim::zf200ChipCard(sim::zf200ChipData(), true));
  const auto starts = requestsOf(0xE0, 0x01);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(hex(starts[0].data).substr(0, 14), "01030804010100");
  const sim::TerminalRecord record = lastRecord(1);
  EXPECT_EQ(record.pan, kFlowPan);
  EXPECT_EQ(record.pin, "654321");
  EXPECT_TRUE(record.macValid);
}

TEST_F(CardFlowPaymentTest, AReadOfTheNumberOnlyReportsItAndEnds) {
  struct Case {
    const char* name;
    sim::SimZF200::StripeCard card;
  };
  const Case cases[] = {{"stripe card", sim::zf200StripeCard()},
                        {"chip card swiped: no question", sim::zf200SwipedChipCard()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t shown = terminal->displayLog().size();
    const std::size_t events = listener->events().size();
    ASSERT_EQ(startReadOnly(), 1);
    swipe(c.card);
    EXPECT_EQ(displayFrom(shown), (std::vector<std::string>{"backlight 1", dialog("获取卡号", "", "请刷磁条卡或者插IC卡"),
                                                            dialog("获取卡号", "主账号：\n" + kFlowPan, "")}));
    const auto all = listener->events();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(events), all.end()),
              (std::vector<std::string>{"card " + kFlowPan + " only", "status 5"}));
  }
  EXPECT_TRUE(requestsOf(0x06, 0x0A).empty());
  EXPECT_TRUE(requestsOf(0x02, 0x01).empty());
}

TEST_F(CardFlowPaymentTest, AChipReadOfTheNumberRunsSequenceOneAndStopsTheKernel) {
  ASSERT_EQ(startReadOnly(), 1);
  insert(sim::zf200ChipCard(sim::zf200ChipData()));
  const auto starts = requestsOf(0xE0, 0x01);
  ASSERT_EQ(starts.size(), 1u);
  // Sequence 1, no PIN algorithm and no PIN parameter.
  EXPECT_EQ(hex(starts[0].data), "00030104000100" + std::string(54, '0'));
  const auto stops = requestsOf(0xE0, 0x02);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(hex(stops[0].data), "0001");
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"card " + kFlowPan + " only", "status 5"}));
  EXPECT_EQ(terminal->displayLog().back(), dialog("获取卡号", "主账号：\n" + kFlowPan, ""));
}

TEST_F(CardFlowPaymentTest, TheOnlineResultReachesTheKernelOfAChipCardOnly) {
  struct Case {
    const char* name;
    bool chip;
    bool success;
    int length;
    const char* answer;  // authorisation code and online result sent; none: no start
  };
  const Case cases[] = {
      {"chip, approved", true, true, 16, "303001"},
      {"chip, declined", true, false, 16, "303500"},
      {"chip, no field 55", true, true, 0, nullptr},
      {"stripe card", false, true, 16, nullptr},
  };
  const Bytes field55 = hexBytes("910A0102030405060708 3030 8A023030");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.chip) completeChipPayment();
    else completeStripePayment();
    const std::size_t starts = requestsOf(0xE0, 0x01).size();
    const std::string reason = c.success ? "交易成功，请按确认键返回" : "交易失败";
    run([&] {
      flow->sendPayResult(c.success, reason, field55.data(), c.length);
      return 0;
    });
    EXPECT_EQ(terminal->displayLog().back(), dialog("消费", "", reason));
    const auto after = requestsOf(0xE0, 0x01);
    if (!c.answer) {
      EXPECT_EQ(after.size(), starts);
      continue;
    }
    ASSERT_EQ(after.size(), starts + 1);
    const std::string sent = hex(after.back().data);
    EXPECT_EQ(sent.substr(52, 6), c.answer);
    EXPECT_EQ(sent.substr(58, 4 + 32), "0016" + hex(field55));
  }
}

// What the terminal waits for, in the register of work in progress, at
// each wait of a payment: the card, the key that confirms its number, the
// PIN (a swiped card's, or the one a chip card's pass takes); nothing once
// the card data is handed over.
TEST_F(CardFlowPaymentTest, TheRegisterSaysWhatTheTerminalWaitsFor) {
  using platform::WorkInProgress;
  const std::vector<std::string> forCard = {"the terminal waits for a card"};
  const std::vector<std::string> forKey = {"the terminal waits for a key"};
  const std::vector<std::string> forPin = {"the terminal waits for its PIN"};

  ASSERT_EQ(startPayment(), 1);
  EXPECT_EQ(WorkInProgress::forPerson(), forCard);
  swipe(sim::zf200StripeCard());
  EXPECT_EQ(WorkInProgress::forPerson(), forKey);
  press(kConfirm);
  EXPECT_EQ(WorkInProgress::forPerson(), forPin);
  pressPin("123456");
  ASSERT_TRUE(listener->ended());
  EXPECT_TRUE(WorkInProgress::forPerson().empty());

  terminal->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
  ASSERT_EQ(startPayment(), 1);
  insert(sim::zf200ChipCard(sim::zf200ChipData()));
  EXPECT_EQ(WorkInProgress::forPerson(), forPin) << "the pass takes the PIN";
  pressPin("123456");
  EXPECT_TRUE(WorkInProgress::forPerson().empty());
}

TEST_F(CardFlowPaymentTest, ACommandWaitingForTheTerminalsAnswerIsUnderWay) {
  using platform::WorkInProgress;
  const std::string answer = "the terminal's controller waits for its terminal's answer";
  ASSERT_EQ(startPayment(), 1);
  swipe(sim::zf200StripeCard());
  // The key's answer comes; the answer to the display that follows it
  // never does.
  terminal->injectFaults({});
  sim::SimZF200::Faults lost;
  lost.drop = true;
  terminal->injectFaults(lost);
  press(kConfirm);
  const auto underWay = WorkInProgress::underWay();
  EXPECT_NE(std::find(underWay.begin(), underWay.end(), answer), underWay.end()) << testing::PrintToString(underWay);
  EXPECT_TRUE(WorkInProgress::forPerson().empty());
}

}  // namespace
