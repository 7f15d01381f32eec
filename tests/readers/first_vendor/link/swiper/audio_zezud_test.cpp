// The facade's adapter for the swiper: the controller's callbacks become
// the facade's reports, and the facade's calls reach the simulated swiper.
#include "readers/first_vendor/link/swiper/audio_zezud.h"

#include <gtest/gtest.h>

#include "server/models/model_qk_order.h"
#include "tests/readers/first_vendor/link/swiper/swiper_fixture.h"

namespace {

using link_test::hx;

// What the adapter reports to the facade.
class FacadeRecorder : public NVPOSDelegate {
 public:
  void nvPOSKsn(int type, const std::string& text) override { add("ksn", type, text); }
  void nvPOSCardNo(int type, const std::string& text) override { add("cardNo", type, text); }
  void nvPOSCardDataPassword(int type, const std::string& data, const std::optional<std::string>& pin) override {
    add("cardData", type, data + (pin ? " pin " + *pin : ""));
  }
  void nvPOSPosStateMsg(int type, int state, const std::string& message) override {
    add("state", type, std::to_string(state) + " " + message);
  }
  // Empties the list under the lock, so each call returns only what was reported since the
  // previous one.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  // Gives every report the form "kind type text", which the expected strings below are written in.
  void add(const char* kind, int type, const std::string& text) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::string(kind) + " " + std::to_string(type) + " " + text);
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// Puts the adapter between the simulated swiper and a recorder, so a test can call the
// controller's callbacks directly or drive a whole exchange and read the same kind of report.
class AudioZezudTest : public swiper_test::SwiperOnTheJackTest {
 protected:
  // The order matters: the base sets up first, the adapter is registered before it is looked up as
  // type 4, and the pending work is run last so that a test starts from an idle state. A failed
  // cast stops here and the test body is not run.
  void SetUp() override {
    SwiperOnTheJackTest::SetUp();
    registerAudioZEZUD();
    adapter = std::dynamic_pointer_cast<AudioZEZUD>(readerAdapter(4));
    ASSERT_TRUE(adapter);
    adapter->setListener(facade);
    env.runUntilIdle();
  }

  std::shared_ptr<AudioZEZUD> adapter;
  std::shared_ptr<FacadeRecorder> facade = std::make_shared<FacadeRecorder>();
};

TEST_F(AudioZezudTest, TheControllersCallbacksBecomeTheFacadesReports) {
  EXPECT_EQ(adapter->currentPosType(), 4);
  // The cast picks the delegate base inside the adapter, so that both sides are pointers of one
  // type.
  EXPECT_EQ(DOzuzuzController::sharedController()->delegate().get(), static_cast<DOzuzuzControllerDelegate*>(adapter.get()));
  // Type 4 marks a result from this reader and type 0 a failed one. A serial number of 20 digits
  // loses its leading "ffff" and keeps 16; with 19 digits it is reported as a failure.
  const struct {
    std::function<void(AudioZEZUD&)> callback;
    std::string report;
  } cases[] = {
      {[](auto& a) { a.onGetKsnCompleted("ffff9876543210e00001"); }, "ksn 4 9876543210e00001"},
      {[](auto& a) { a.onGetKsnCompleted("ffff9876543210e0000"); }, "ksn 0 获取失败"},
      {[](auto& a) { a.onWaitingForCardSwipe(); }, "state 4 1 请刷卡"},
      {[](auto& a) { a.onInterrupted(); }, "state 4 2 中断，已取消"},
      {[](auto& a) { a.onTimeout(); }, "state 4 2 超时，请重试"},
      {[](auto& a) { a.onDecodeError(0); }, "state 4 2 刷卡失败"},
      {[](auto& a) { a.onDecodeError(1); }, "state 4 2 CRC校验出错"},
      {[](auto& a) { a.onDecodeError(2); }, "state 4 2 指令出错"},
      {[](auto& a) { a.onDecodeError(4); }, "state 4 2 磁道解析出错"},
      {[](auto& a) { a.onDecodeError(7); }, "state 4 2 数据解析出错"},
      {[](auto& a) { a.onError(-3, "ERROR_FAIL_TO_GET_KSN"); }, "ksn 0 获取失败"},
      {[](auto& a) { a.onError(-13, "ERROR_FAIL_TO_START_CARD_SWIPE"); }, "state 4 2 超时，请重试"},
      {[](auto& a) { a.onDecodeCompleted({{"finalMessage", "A1B2"}}); }, "cardData 4 FFA1B2"},
      // A card without its final message cannot be paid with.
      {[](auto& a) { a.onDecodeCompleted({{"formatID", "34"}}); }, "cardData 0 数据解析出错"},
  };
  for (const auto& c : cases) {
    c.callback(*adapter);
    // Comparing the whole list also catches a second report from the same callback.
    EXPECT_EQ(facade->take(), std::vector<std::string>{c.report});
  }
  // These three callbacks have no counterpart in the facade and must stay silent.
  adapter->onCardSwipeDetected();
  adapter->onNoDeviceDetected();
  adapter->onGetFirmwareVersionCompleted("1.2.3");
  EXPECT_TRUE(facade->take().empty());

  // Each character becomes the hex of its ASCII code: "2" gives 32, "0" gives 30.
  EXPECT_EQ(AudioZEZUD::orderNumberText("20240506"), "3230323430353036");
}

TEST_F(AudioZezudTest, KeySerialNumberCardNumberAndCardDataOverTheJack) {
  adapter->getKsn();
  exchange();
  EXPECT_EQ(facade->take(), std::vector<std::string>{"ksn 4 9876543210e00001"});

  // A card-number swipe: a fixed random number and "000000".
  adapter->getCardNo();
  exchange();
  EXPECT_EQ(reader->heardCommands().back().payload, hx("0000 30303030303030303030303030303030 000000"));
  // The 19 digits come back masked: the first six and last four stay, the nine between become X.
  reader->swipe("6222021234567890123", "2512");
  exchange();
  EXPECT_EQ(facade->take(), (std::vector<std::string>{"state 4 1 请刷卡", "cardNo 4 622202XXXXXXXXX0123"}));

  // Without a card number the card number is refused.
  adapter->getCardNo();
  exchange();
  // The check byte is right, so the refusal below comes from the contents and not from a damaged
  // frame.
  reader->answer(link_test::withCrc8(link_test::cat({hx("53 10"), swiper_test::Bytes(72, 0x33)})));
  exchange();
  EXPECT_EQ(facade->take(), (std::vector<std::string>{"state 4 1 请刷卡", "cardNo 0 卡号数据错误，请重试"}));

  // A payment's swipe: the order number's digit codes and the
  // transaction log number's three bytes.
  auto order = ModelQKOrder::shareModelOrder();
  // The order is shared, and the adapter takes both numbers from it, so they must be set before
  // getCardData().
  order->setOrderId("20240506");
  order->setTransLogo("000123");
  adapter->getCardData();
  exchange();
  EXPECT_EQ(reader->heardCommands().back().payload, hx("0000 3230323430353036 000123"));
  reader->swipe("6222021234567890123", "2512");
  exchange();
  // The card data is the swiper's final message with FF put in front, as in the callback table
  // above.
  EXPECT_EQ(facade->take(),
            (std::vector<std::string>{"state 4 1 请刷卡", "cardData 4 FF" + reader->lastFinalMessage()}));

  // Detached, the controller keeps no delegate: its callbacks are dropped.
  adapter->detach();
  // Lets the work that detaching leaves behind finish before the delegate is checked.
  env.runUntilIdle();
  EXPECT_FALSE(DOzuzuzController::sharedController()->delegate());
  adapter->getKsn();
  exchange();
  EXPECT_TRUE(facade->take().empty());
}

}  // namespace
