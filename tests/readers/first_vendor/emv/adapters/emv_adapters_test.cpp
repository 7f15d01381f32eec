// The adapters of reader types 6 and 21: what each of their readers'
// callbacks becomes at the facade, and their texts and values.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/ui/alert.h"
#include "readers/first_vendor/emv/adapters/audio_kwposic.h"
#include "readers/first_vendor/emv/adapters/bt_kwpos.h"
#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "server/models/model_qk_order.h"
#include "tests/support/asked_intents.h"
#include "tests/support/orin_test.h"
#include "tests/support/recording_reader_listener.h"

namespace {

using Reports = std::vector<std::string>;

// Calls the adapters' reader callbacks by hand and compares the texts recorded at the facade. A
// report starts with its kind, then the reader type, 6 for audio and 21 for the pad, or 0 where a
// key or card read failed. The adapters are shared instances that outlast a test, so audio and pad
// give them this test's own facade first.
class EmvAdaptersTest : public OrinTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    registerAudioKWPOSIC();
    registerBTKWPOS();
    env.runUntilIdle();
  }
  std::shared_ptr<AudioKWPOSIC> audio() {
    auto adapter = AudioKWPOSIC::sharedAudioPosInstance();
    adapter->setListener(facade);
    env.runUntilIdle();
    return adapter;
  }
  std::shared_ptr<BTKWPOS> pad() {
    auto adapter = BTKWPOS::sharedAudioPosInstance();
    adapter->setListener(facade);
    env.runUntilIdle();
    return adapter;
  }
  // Reports may still be queued when a callback returns, so the environment runs first. Taking
  // them also empties the recorder, which is why tests call take alone to discard what the setup
  // or a read's start has reported.
  Reports reports() {
    env.runUntilIdle();
    return facade->take();
  }
  static std::shared_ptr<ui::AlertView> shownAlert() {
    for (const auto& alert : ui::AlertView::visibleAlerts()) {
      if (alert->isVisible()) return alert;
    }
    return nullptr;
  }

  std::shared_ptr<RecordingReaderListener> facade = std::make_shared<RecordingReaderListener>();
};

TEST_F(EmvAdaptersTest, AudioReadersKeyAndFailures) {
  auto adapter = audio();
  // A key of exactly 20 characters is accepted and loses its leading FFFF, leaving the 16
  // characters 9876543210E00001. The next two have 19 and 21 characters and are both refused,
  // which pins the length from either side.
  adapter->onReturnKsn({{"emvKsn", "FFFF9876543210E00001"}});
  for (const char* ksn : {"FFFF9876543210E0000", "FFFF9876543210E000011"}) adapter->onReturnKsn({{"emvKsn", ksn}});
  adapter->onNoDeviceDetected();
  // These five calls leave three state reports, so some of the codes must pass without a word to
  // the facade; the exact comparison below would catch an extra one.
  adapter->onRequestDisplayText(20);
  adapter->onRequestDisplayText(19);
  adapter->onReturnTransactionResult(1, {});
  adapter->onReturnTransactionResult(3, {});
  adapter->onReturnTransactionResult(2, {});
  EXPECT_EQ(reports(), (Reports{"ksn 6 9876543210E00001", "ksn 0 获取失败", "ksn 0 获取失败", "ksn 0 未检测到设备插入",
                                "state 6 2 数据处理已终止", "state 6 2 数据处理已终止", "state 6 2 超时，请重试"}));
}

TEST_F(EmvAdaptersTest, AudioReaderLeavesTheJackWhenAnotherReaderTypeTakesOver) {
  auto adapter = audio();
  auto controller = EmvDeviceController::sharedController();
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeAudio);
  // Leaving has to free the controller completely, its mode, its state and its delegate, or the
  // next reader type would find the jack still taken.
  adapter->detach();
  env.runUntilIdle();
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone);
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateCommLinkUninitialized);
  EXPECT_FALSE(controller->delegate());
  // Chosen again: its audio starts again.
  adapter->setListener(facade);
  env.runUntilIdle();
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeAudio);
  EXPECT_TRUE(controller->delegate());
}

TEST_F(EmvAdaptersTest, AudioReadersCardResultsReachTheReadThatWaits) {
  auto adapter = audio();
  const std::string notIcc =
      "未识别到IC芯片\n请确认您插入的带有IC芯片的银行卡IC芯片表面洁净，卡片位置正确，并重试";
  // The adapter sends a card callback to the kind of read that was asked for last. After
  // getCardData the results come out as cardData; after getCardNo further down, the same codes
  // come out as cardNo.
  adapter->getCardData();
  env.runUntilIdle();
  facade->take();
  adapter->onReturnCheckCardResult(2, {});
  adapter->onReturnCheckCardResult(3, {});
  // Swiped data reaches the facade with FF in front, so C40B36 becomes FFC40B36. The same code
  // without a finalMessage is a transmission error, not an empty success.
  adapter->onReturnCheckCardResult(4, {{"finalMessage", "C40B36"}});
  adapter->onReturnCheckCardResult(4, {});
  adapter->onReturnCheckCardResult(6, {});
  adapter->onError(0, "");
  EXPECT_EQ(reports(), (Reports{"cardData 0 " + notIcc, "cardData 0 刷卡失败,请重试！", "cardData 6 FFC40B36",
                                "cardData 0 数据传输错误，请重试", "state 6 2 设备无应答", "cardData 0 数据传输错误，请重试"}));

  // A card-number read hears its own failures.
  adapter->getCardNo();
  env.runUntilIdle();
  facade->take();
  adapter->onReturnCheckCardResult(4, {});
  // The masked number is passed on as it stands, stars included.
  adapter->onReturnCheckCardResult(4, {{"maskedPAN", "622202*********0123"}});
  adapter->onReturnCheckCardResult(2, {});
  adapter->onReturnCheckCardResult(3, {});
  adapter->onError(3, "");
  adapter->onError(7, "");
  EXPECT_EQ(reports(), (Reports{"cardNo 0 卡号数据错误，请重试", "cardNo 6 622202*********0123", "cardNo 0 " + notIcc,
                                "cardNo 0 刷卡失败,请重试！", "cardNo 0 数据传输错误，请重试", "cardNo 0 获取失败"}));
}

// A read the reader refuses because it is still busy with an earlier
// command ends with a word to the user instead of waiting for nothing.
TEST_F(EmvAdaptersTest, AudioReadersRefusedReadSaysTheReaderIsBusy) {
  auto adapter = audio();
  adapter->getCardData();
  env.runUntilIdle();
  facade->take();
  // Code 11 must end the read that is waiting, so it is tried once for card data and once for the
  // card number; the text is the same and the report kind follows the read.
  adapter->onError(11, "ErrorType_IllegalStateException");
  EXPECT_EQ(reports(), (Reports{"cardData 0 设备繁忙，请稍后重试"}));
  adapter->getCardNo();
  env.runUntilIdle();
  facade->take();
  adapter->onError(11, "ErrorType_IllegalStateException");
  EXPECT_EQ(reports(), (Reports{"cardNo 0 设备繁忙，请稍后重试"}));
}

TEST_F(EmvAdaptersTest, AudioReadersTimeAmountAndOrderIdentifier) {
  const auto instant = platform::parseDate("2024-12-30 08:00:00", "yyyy-MM-dd HH:mm:ss", platform::kShanghaiTimeZone);
  ASSERT_TRUE(instant);
  // The terminal time is written as yyMMddHHmmss in the given zone, so 08:00 in Shanghai stays 08
  // whatever zone the machine runs in.
  EXPECT_EQ(AudioKWPOSIC::terminalTime(*instant, platform::kShanghaiTimeZone), "241230080000");
  EXPECT_EQ(AudioKWPOSIC::orderIdentifier("2024A7"), "323032344737") << "the letter A gives 47";
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(1);
  // The amount is held in hundredths, so 2050 gives 20.50.
  order->setRealAmount(2050);
  EXPECT_EQ(AudioKWPOSIC::orderAmount(), "20.50");
  // The real amount is still 2050 here; with order type 2 both adapters ignore it, each with its
  // own fixed text.
  order->setOrderType(2);
  EXPECT_EQ(AudioKWPOSIC::orderAmount(), "0.01");
  EXPECT_EQ(BTKWPOS::orderAmount(), "0.00") << "a balance enquiry carries no amount to the pad";
  EXPECT_EQ(BTKWPOS::orderTransactionType(), 3);
}

TEST_F(EmvAdaptersTest, AudioReadersPinDoesNotOutliveItsTransaction) {
  auto adapter = audio();
  // Answers the PIN question without a screen, so each onRequestPinEntry below gives the adapter
  // 123456.
  AskedIntents::install()->answerPinsWith("123456");
  // No reader answers here: each request is taken as gone out after Init,
  // or the next, asked while it still waits there, would be refused.
  const auto sentAfterInit = [&] {
    env.runUntilIdle();
    EmvDevice_CmdTempData::sharedInstance()->update(
        [](EmvDeviceCmdFields& f) { f.deviceProductDict.erase(kKey_Wrapper_FunctionName); });
  };
  adapter->getCardData();
  sentAfterInit();
  adapter->onRequestPinEntry();
  sentAfterInit();
  // The transaction ends before the online request: the PIN goes with it.
  adapter->onReturnTransactionResult(2, {});
  adapter->onRequestOnlineProcess("7003CB01AA");
  adapter->onRequestPinEntry();
  sentAfterInit();
  adapter->onRequestOnlineProcess("7003CB01BB");
  // A new read starts without the PIN of the last one.
  adapter->onRequestPinEntry();
  sentAfterInit();
  adapter->getCardData();
  adapter->onRequestOnlineProcess("7003CB01CC");
  AskedIntents::uninstall();
  Reports cardData;
  for (const auto& report : reports()) {
    // The state reports of the ended transaction are left out; a search from position 0 that finds
    // the word at 0 is a test for the start of the text.
    if (report.rfind("cardData", 0) == 0) cardData.push_back(report);
  }
  // In 7003CB01AA the outer tag 70 holds three bytes, CB with length 1 and the value AA, which
  // goes on as FCAA. AA comes after its transaction has ended and CC after a new read has begun,
  // so neither may carry the PIN; BB belongs to the transaction in which it was typed.
  EXPECT_EQ(cardData,
            (Reports{"cardData 6 FCAA", "cardData 6 FCBB pin=123456", "cardData 6 FCCC"}));
}

TEST_F(EmvAdaptersTest, AudioReadersBatteryAlert) {
  auto adapter = audio();
  adapter->onBatteryLow(1);
  env.runUntilIdle();
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "电量极低");
  EXPECT_EQ(alert->message(), "为了不影响您的正常使用，请将设备充电后使用");
}

TEST_F(EmvAdaptersTest, PadsCardResults) {
  auto adapter = pad();
  adapter->getCardData();
  env.runUntilIdle();
  facade->take();
  // Codes 4 and 7 both bring card data, marked with FB in front and sent with the PIN text 000000.
  // Code 4 without a message fails the read, while codes 0 and 6 are reported as states.
  adapter->onDireRuzReturnCheckCardResult(4, {{"finalMessage", "C40B36"}});
  adapter->onDireRuzReturnCheckCardResult(7, {{"finalMessage", "C40B37"}});
  adapter->onDireRuzReturnCheckCardResult(4, {});
  adapter->onDireRuzReturnCheckCardResult(0, {});
  adapter->onDireRuzReturnCheckCardResult(6, {});
  // The pad takes the value of DF41: 0B covers two bytes of tag, one of length and the eight bytes
  // A1 to A8, which go on behind FA. The next message holds CB, as the audio reader sends it, but
  // no DF41, and so ends in an error.
  adapter->onDireRuzRequestOnlineProcess("700BDF4108A1A2A3A4A5A6A7A8");
  adapter->onDireRuzRequestOnlineProcess("7003CB0101");
  EXPECT_EQ(reports(),
            (Reports{"cardData 21 FBC40B36 pin=000000", "cardData 21 FBC40B37 pin=000000",
                     "cardData 0 数据传输错误，请重试", "state 21 2 超时，请重试",
                     "state 21 2 设备无应答", "cardData 21 FAA1A2A3A4A5A6A7A8 pin=000000",
                     "cardData 0 数据传输错误，请重试"}));
  EXPECT_TRUE(adapter->isIC());
}

TEST_F(EmvAdaptersTest, PadsBadSwipeIsReadAgainWithoutAReport) {
  auto adapter = pad();
  ASSERT_TRUE(EmvDeviceController::sharedController()->startAudio());
  auto record = EmvDevice_CmdTempData::sharedInstance();
  // No pad answers here, so the new card check is recognised by the command name left waiting
  // behind the Init command.
  const auto askedCardCheck = [&] {
    return platform::stringOf(record->deviceProductDict(), kKey_CmdNameAfterInitCmd) == "HostCmd_CheckCardMode_0x8100";
  };
  facade->take();
  adapter->onDireRuzReturnCheckCardResult(3, {});
  // The repeat is not immediate: nothing may be asked after 0.7 seconds, and it must have been
  // asked by 0.9.
  env.advance(0.7);
  env.runUntilIdle();
  EXPECT_FALSE(askedCardCheck());
  env.advance(0.2);
  env.runUntilIdle();
  EXPECT_TRUE(askedCardCheck()) << "the card is read again";
  EXPECT_TRUE(reports().empty());
}

TEST_F(EmvAdaptersTest, PadsPinTransactionAndErrorReports) {
  auto adapter = pad();
  facade->take();
  // From here on fifteen callbacks leave eleven reports, so at least four of them are silent. The
  // comparison checks the order and the silence as well as the texts.
  for (int result : {1, 2, 6, 7, 3}) adapter->onDireRuzReturnPinEntryResult(result, "", "");
  adapter->onDireRuzReturnTransactionResult(9, {});
  adapter->onDireRuzReturnTransactionResult(0, {});
  adapter->onDireRuzError(7, "");
  adapter->onDireRuzError(10, "");
  adapter->onDireRuzError(9, "");
  adapter->onDireRuzReturnAmountConfirmResult(false);
  adapter->onDireRuzReturnCancelCheckCardResult(true);
  adapter->onDireRuzReturnCancelCheckCardResult(false);
  adapter->onDireRuzReturnDeviceInfo({{"emvKsn", "FFFF9876543210E00001"}});
  // Eight digits are not taken as a card number, so the read fails instead of passing them on.
  adapter->onDireRuzReturnMagStripeCardNumber(4, "62220212");
  EXPECT_EQ(reports(), (Reports{"state 21 2 已取消", "state 21 2 超时，请重试", "state 21 2 密码格式错", "state 21 2 密码错",
                                "state 21 2 IC卡已移除", "state 21 3 设备繁忙", "state 21 3 设备繁忙，请稍后重试",
                                "state 21 2 已取消", "state 21 2 已取消", "ksn 21 9876543210E00001",
                                "cardNo 0 获取卡号失败，请重试"}));
}

TEST_F(EmvAdaptersTest, PadsBluetoothReports) {
  auto adapter = pad();
  facade->take();
  // A missing list and an empty one are not the same: the two calls leave a single report, of zero
  // devices.
  adapter->onDireRuzBTv4DeviceListRefresh(std::nullopt);
  adapter->onDireRuzBTv4DeviceListRefresh(GA_PeripheralList{});
  adapter->onDireRuzBTv4ScanTimeout();
  // One lost link gives two reports, a failed key for a detection and a state for a card read,
  // since either may be waiting.
  adapter->onDireRuzBTv4Disconnected();
  // The read waiting for the pad, if any, ends with its link.
  EXPECT_EQ(reports(), (Reports{"devices 21 0", "bt 21 5 搜索超时", "ksn 0 设备已断开", "state 21 2 设备已断开"}));
  EXPECT_FALSE(adapter->isConnected());

  adapter->onDireRuzRequestEnableBluetoothInSettings();
  EXPECT_EQ(reports(), (Reports{"bt 21 1 请开启蓝牙开关"}));
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "请开启蓝牙开关");

  // A pad that could not be connected: the detection waiting for it fails.
  adapter->onDireRuzError(12, "GlobalEmvEnum_ErrorType_BTv4FailToStart: Init command no response");
  adapter->onDireRuzBTv4ConnectTimeout();
  EXPECT_EQ(reports(), (Reports{"ksn 0 设备连接失败", "ksn 0 设备连接失败"}));
  EXPECT_FALSE(adapter->isConnected());

  // A link not made: the scan screen in a window of its own.
  adapter->onDireRuzError(15, "");
  EXPECT_EQ(reports(), (Reports{"bt 21 2 设备未连接"}));
  EXPECT_TRUE(adapter->shownSearch());
  adapter->posConnectCancel();
  // The second call finds the screen already on its way out and must do nothing more.
  adapter->posConnectCancel();
  env.runUntilIdle();
  EXPECT_FALSE(adapter->shownSearch()) << "closed, and closing again is harmless";
}

}  // namespace
