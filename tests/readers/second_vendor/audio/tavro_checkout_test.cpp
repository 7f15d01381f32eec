// A card payment with the Tavro audio readers, as a person makes it: the
// simulated reader in the jack, chosen on the reader chooser, the checkout,
// the reader's keypad or the phone's PIN screen, the signature, the
// stand-in payment server, and the receipt on the printing reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "checkout/freehand_drawing_view.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/encoding.h"
#include "platform/foundation/text.h"
#include "platform/foundation/work_in_progress.h"
#include "platform/ui/alert.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/second_vendor/audio/audio_tavro.h"
#include "server/models/model_qk_order.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tests/support/checkout_app.h"

namespace {

using platform::Value;

constexpr const char* kTavroPan = "6222021234567890";

std::string tavroUpperHex(tavro::ByteView bytes) { return platform::text::uppercase(tavro::bytesToHex(bytes)); }

std::string tavroHexNumber(std::size_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*zx", digits, value);
  return text;
}

// The data of the reader's last answer to the command, status 0 (what it
// sent on the line, kept by the simulated reader).
std::optional<tavro::Bytes> tavroAnswerData(const sim::TavroAudioReader& reader, unsigned sub) {
  const auto answers = reader.answers();
  for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
    const tavro::Bytes& f = *it;
    if (f.size() < 10 || f[5] != sub || f[6] != 0x00) continue;
    const std::size_t length = std::size_t{f[7]} << 8 | f[8];
    if (9 + length + 1 != f.size()) return std::nullopt;
    return tavro::Bytes(f.begin() + 9, f.begin() + 9 + static_cast<long>(length));
  }
  return std::nullopt;
}

// The keypad readers' card data: the prefix, then the answer's data length
// (2 bytes) and data, in upper case.
std::string expectedKeypadCardInfo(const sim::TavroAudioReader& reader, const std::string& prefix) {
  const auto data = tavroAnswerData(reader, 0x93);
  if (!data) return "no card answer";
  return prefix + platform::text::uppercase(tavroHexNumber(data->size(), 4)) + tavroUpperHex(*data);
}

// The plain reader's card data, from its swipe record (control mode 11:
// the track lengths repeated, a MAC at the end): "FF00", the body's byte
// count, then "0018", the encrypted tracks' length less 24 bytes, "0412",
// the card number's length, the tracks, the random number and the KSN in
// upper-case hex, the card number and the expiry as character codes, the
// MAC in lower-case hex; the lengths in lower-case hex.
std::string expectedPlainCardInfo(const sim::TavroAudioReader& reader) {
  const auto data = tavroAnswerData(reader, 0x03);
  if (!data || data->size() < 9) return "no swipe answer";
  const tavro::Bytes& d = *data;
  std::size_t at = 9;
  auto take = [&](std::size_t n) {
    const std::size_t from = std::min(at, d.size());
    const std::size_t to = std::min(at + n, d.size());
    at = to;
    return tavro::ByteView(d).subspan(from, to - from);
  };
  const auto tracks = take(std::size_t{d[0]} + d[1] + d[2]);
  const auto random = take(d[3]);
  const auto ksn = take(d[4]);
  const auto pan = take(d[5]);
  const auto expiry = take(4);
  const auto mac = take(8);
  std::string body = "0018" + tavroHexNumber(tracks.size() - 24, 2) + "0412" + tavroHexNumber(pan.size(), 2) +
                     tavroUpperHex(tracks) + tavroUpperHex(random) + tavroUpperHex(ksn) + tavroUpperHex(pan) +
                     tavroUpperHex(expiry) + tavro::bytesToHex(mac);
  return "FF00" + tavroHexNumber(body.size() / 2, 4) + body;
}

// Whether the register holds an entry of the words, of either kind.
bool tavroHolds(const std::vector<std::string>& entries, const std::string& words) {
  return std::find(entries.begin(), entries.end(), words) != entries.end();
}

constexpr const char* kTavroAnswerWork = "the Tavro reader's controller waits for its reader's answer";
constexpr const char* kTavroReplyWork = "a reply from the Tavro reader comes in on the audio line";

class TavroCheckoutTest : public checkout_app::CheckoutAppTest<> {
 protected:
  void SetUp() override {
    CheckoutAppTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerTavroAudioAdapter();
    server.control({{"keepSecrets", true}});  // the log shows the PIN marker that arrived
    QKPOSManager::sharedQKPOSManager();
    env.runUntilIdle();
  }

  // The reader goes into the jack.
  void plug(const std::string& model) {
    sim::TavroAudioReader::Link link;
    link.model = model;
    reader = std::make_shared<sim::TavroAudioReader>(link);
    reader->plugIn();
    env.runUntilIdle();
  }

  // "下一步" without a reader known: the chooser; the person picks the row
  // and the reader is detected.
  void chooseReader(const std::string& row) {
    driver.tapBarItem("下一步");
    env.runUntilIdle();
    ASSERT_NE(driver.screen().find("row \"" + row + "\""), std::string::npos) << driver.screen();
    driver.select(row);
    env.advance(2.0);
    ASSERT_EQ(driver.screen().find("row \"" + row + "\""), std::string::npos)
        << "the chooser closes once the reader answers\n" << driver.screen();
  }

  // "下一步" again: the reader waits for the card.
  void startReading() {
    driver.tapBarItem("下一步");
    env.advance(1.5);
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
    ASSERT_NE(driver.screen().find("请刷卡"), std::string::npos) << driver.screen();
  }

  void sign() {
    auto surface = std::dynamic_pointer_cast<FreehandDrawingView>(driver.find("@drawingView"));
    ASSERT_TRUE(surface) << driver.screen();
    surface->drawStroke({{40, 60}, {120, 90}, {200, 70}});
    driver.tap("Done");
    env.runUntilIdle();
  }

  // A receipt line as the reader keeps it: its first two bytes (in GB
  // 18030) are its format, the rest its text.
  static std::string printedText(const std::string& line) {
    const std::string encoded = platform::encoding::toGB18030(line).value_or("");
    return platform::encoding::fromGB18030(encoded.size() > 2 ? encoded.substr(2) : "").value_or("?");
  }

  std::shared_ptr<sim::TavroAudioReader> reader;
};

TEST_F(TavroCheckoutTest, ThePrintingReaderTakesThePinOnItsKeypadAndPrintsTheReceipt) {
  plug("17");
  auto checkout = openCheckout({.needHandsign = true});
  ASSERT_TRUE(checkout);
  chooseReader("Tavro 打印刷卡器");
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 3) << "the reader said it prints";
  startReading();

  auto order = ModelQKOrder::shareModelOrder();
  auto request = reader->lastCardRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->mode, 1);
  EXPECT_EQ(request->ctrlMode, 31);
  EXPECT_EQ((std::vector<int>{request->pinKeyIndex, request->desKeyIndex, request->macKeyIndex}),
            (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(tavro::bytesToHex(request->random), order->transLogo()) << "the log number's 3 bytes";
  EXPECT_EQ(request->amount, "2500");
  const std::string orderId = order->orderId();
  ASSERT_EQ(orderId.size(), 16u);
  EXPECT_EQ(std::string(request->order.begin(), request->order.end()), orderId);

  reader->swipe(kTavroPan, "2512");
  reader->enterPin("123456");
  env.advance(2.0);
  EXPECT_FALSE(app->window()->rootViewController()->presentedViewController()) << "no PIN screen";
  sign();
  env.runUntilIdle();

  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(pays[0]["respCode"], "0000");
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "cardInfo"), expectedKeypadCardInfo(*reader, "FD00"))
      << pays[0].dump();
  EXPECT_EQ(pays[0]["secrets"]["cardPassword"]["pin"], "000000") << "the PIN was taken on the reader";

  // The receipt: one entry a line of the server's print text, two copies.
  env.advance(5.0);
  const std::vector<std::string> lines = platform::text::split(checkout->printInfo, ",");
  ASSERT_GT(lines.size(), 3u) << checkout->printInfo;
  const auto receipts = reader->receipts();
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_TRUE(receipts[0].complete);
  EXPECT_EQ(receipts[0].copies, 2);
  ASSERT_EQ(receipts[0].lines.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(receipts[0].lines[i].text, printedText(lines[i]));
}

TEST_F(TavroCheckoutTest, ThePlainReaderLeavesThePinToThePhone) {
  plug("1");
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  chooseReader("Tavro 音频刷卡器");
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 1);
  startReading();
  reader->swipe(kTavroPan, "2512");
  env.advance(2.0);
  ASSERT_TRUE(driver.exists("@psdTextField")) << "the phone asks for the PIN\n" << driver.screen();
  driver.type("@psdTextField", "123456");
  driver.tapBarItem("Done");
  env.runUntilIdle();

  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "cardInfo"), expectedPlainCardInfo(*reader)) << pays[0].dump();
  EXPECT_EQ(pays[0]["secrets"]["cardPassword"]["pin"], "123456");
  env.advance(5.0);
  EXPECT_TRUE(reader->receipts().empty()) << "this reader does not print";
}

TEST_F(TavroCheckoutTest, TheKeypadReaderTakesThePinOnItsKeypad) {
  plug("2");
  auto checkout = openCheckout({.needHandsign = true});
  ASSERT_TRUE(checkout);
  chooseReader("Tavro 音频密码键盘刷卡器");
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 2);
  startReading();
  auto request = reader->lastCardRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->amount, "2500");
  EXPECT_EQ(std::string(request->order.begin(), request->order.end()), ModelQKOrder::shareModelOrder()->orderId());

  reader->swipe(kTavroPan, "2512");
  reader->enterPin("123456");
  env.advance(2.0);
  EXPECT_FALSE(driver.exists("@psdTextField")) << "no PIN screen\n" << driver.screen();
  sign();
  env.runUntilIdle();

  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(pays[0]["respCode"], "0000");
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "cardInfo"), expectedKeypadCardInfo(*reader, "FE00"))
      << pays[0].dump();
  EXPECT_EQ(pays[0]["secrets"]["cardPassword"]["pin"], "000000") << "the PIN was taken on the reader";
  env.advance(5.0);
  EXPECT_TRUE(reader->receipts().empty()) << "this reader does not print";
}

TEST_F(TavroCheckoutTest, AStripeThePlainReaderCannotReadEndsTheReadWithItsText) {
  plug("1");
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  chooseReader("Tavro 音频刷卡器");
  startReading();
  reader->swipeUnreadable();
  env.advance(2.0);
  EXPECT_EQ(nav->topViewController(), checkout) << driver.screen();
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "磁道数据解析失败，请重新刷卡");
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

TEST_F(TavroCheckoutTest, PullingTheReaderOutWhileItWaitsCancelsOnce) {
  plug("17");
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  chooseReader("Tavro 打印刷卡器");
  startReading();
  reader->unplug();
  env.advance(1.0);
  EXPECT_EQ(nav->topViewController(), checkout) << driver.screen();
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "已取消");
  env.advance(70);
  EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "nothing more is shown\n" << driver.screen();
  EXPECT_TRUE(requestsOf("TivoxCardPay").empty());
}

// What the reader waits for, in the register of work in progress: its
// controller's command is work under way until the reader answers; the
// card read it took is a wait for the person, in the words of what was
// asked, until the card (and, on a keypad reader, the PIN) is in; then the
// card's record coming in on the line is work under way again.
struct TavroWaitCase {
  const char* model;
  const char* row;
  const char* words;
};

class TavroWaitRegisterTest : public TavroCheckoutTest, public ::testing::WithParamInterface<TavroWaitCase> {};

TEST_P(TavroWaitRegisterTest, TheReaderWaitsForWhatTheReadAsked) {
  const TavroWaitCase& c = GetParam();
  plug(c.model);
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  chooseReader(c.row);
  EXPECT_FALSE(tavroHolds(platform::WorkInProgress::underWay(), kTavroAnswerWork)) << "the reader answered";

  driver.tapBarItem("下一步");
  EXPECT_TRUE(tavroHolds(platform::WorkInProgress::underWay(), kTavroAnswerWork))
      << "the card command is sent: its answer is still to come";
  EXPECT_TRUE(platform::WorkInProgress::forPerson().empty());
  env.advance(1.5);
  EXPECT_FALSE(tavroHolds(platform::WorkInProgress::underWay(), kTavroAnswerWork));
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{c.words});

  reader->swipe(kTavroPan, "2512");
  if (std::string(c.model) != "1") {
    env.advance(1.0);
    EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{c.words}) << "the PIN is still to come";
    reader->enterPin("123456");
  }
  // The card's record takes its time on the line: hearing it is work under
  // way, until it has been heard whole and handled.
  env.advance(0.5);
  EXPECT_TRUE(tavroHolds(platform::WorkInProgress::underWay(), kTavroReplyWork))
      << ::testing::PrintToString(platform::WorkInProgress::underWay());
  env.advance(1.5);
  // The reader answered with the card; the plain reader leaves the PIN to
  // the phone, whose screen waits for it.
  std::vector<std::string> afterTheCard;
  if (std::string(c.model) == "1") afterTheCard = {"the card read waits for the PIN on the phone"};
  EXPECT_EQ(platform::WorkInProgress::forPerson(), afterTheCard);
  EXPECT_FALSE(tavroHolds(platform::WorkInProgress::underWay(), kTavroReplyWork))
      << ::testing::PrintToString(platform::WorkInProgress::underWay());
}

INSTANTIATE_TEST_SUITE_P(
    Models, TavroWaitRegisterTest,
    ::testing::Values(TavroWaitCase{"1", "Tavro 音频刷卡器", "the reader waits for a card"},
                      TavroWaitCase{"2", "Tavro 音频密码键盘刷卡器", "the Tavro 2 waits for a card and the PIN on its keypad"},
                      TavroWaitCase{"17", "Tavro 打印刷卡器", "the Tavro 17 waits for a card and the PIN on its keypad"}));

TEST_F(TavroCheckoutTest, ACancelledReadOrAPulledReaderWaitsForNobody) {
  plug("17");
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  chooseReader("Tavro 打印刷卡器");
  startReading();
  ASSERT_EQ(platform::WorkInProgress::forPerson().size(), 1u);
  // The card prompt's Cancel.
  driver.back();
  env.advance(0.5);
  EXPECT_TRUE(platform::WorkInProgress::forPerson().empty()) << driver.screen();
  if (shownAlert()) driver.alert("知道了");
  env.advance(0.5);

  startReading();
  ASSERT_EQ(platform::WorkInProgress::forPerson().size(), 1u);
  reader->unplug();
  env.advance(0.5);
  EXPECT_TRUE(platform::WorkInProgress::forPerson().empty());
  EXPECT_FALSE(tavroHolds(platform::WorkInProgress::underWay(), kTavroAnswerWork));
}

// The printing reader pulled out while it waits for the PIN and put back:
// the read it had ends with the cancel, the same reader back is detected
// again at once, and the next "下一步" reads the card on it, without the
// chooser.
TEST_F(TavroCheckoutTest, ThePrintingReaderPutBackDuringItsPinReadsTheNextCard) {
  plug("17");
  auto checkout = openCheckout();
  ASSERT_TRUE(checkout);
  chooseReader("Tavro 打印刷卡器");
  startReading();
  reader->swipe(kTavroPan, "2512");
  env.advance(0.5);
  reader->unplug();
  env.advance(1.0);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "已取消");
  driver.alert("知道了");
  reader->plugIn();
  env.advance(3.0);
  EXPECT_EQ(nav->topViewController(), checkout) << driver.screen();

  startReading();
  reader->swipe(kTavroPan, "2512");
  reader->enterPin("123456");
  env.advance(3.0);
  alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "交易成功");
  EXPECT_EQ(requestsOf("TivoxCardPay").size(), 1u);
}

}  // namespace
