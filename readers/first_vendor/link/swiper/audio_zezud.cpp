/*
 * Passes the facade's requests to the swiper's controller as tasks on the main thread, and turns
 * what comes back through the delegate methods into reports. A card-number swipe and a payment
 * swipe both end in the same decode callback; one shared flag, set or cleared when the swipe is
 * requested, decides which report is made.
 */
#include "readers/first_vendor/link/swiper/audio_zezud.h"

#include "platform/foundation/format.h"
#include "platform/foundation/singleton.h"
#include "readers/facade/card_data_string.h"
#include "readers/facade/main_thread.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller.h"
#include "server/models/model_qk_order.h"

namespace {

constexpr const char* kZezudKsnFailed = "获取失败";
constexpr const char* kZezudRetry = "超时，请重试";

}  // namespace

std::shared_ptr<AudioZEZUD> AudioZEZUD::sharedAudioPosInstance() {
  static platform::Singleton<AudioZEZUD> s;
  return s.get([] {
    auto adapter = std::make_shared<AudioZEZUD>();
    // The delegate is registered here and not in the constructor, where no shared_ptr owns the
    // adapter yet. The controller is handed a weak one.
    auto weak = std::weak_ptr<DOzuzuzControllerDelegate>(adapter);
    readers::runOnMain([weak] { DOzuzuzController::sharedController()->setDelegate(weak); });
    return adapter;
  });
}

AudioZEZUD::AudioZEZUD() : AudioBaseManager(kPosType) {}

void registerAudioZEZUD() {
  registerReaderAdapter(AudioZEZUD::kPosType, [] { return AudioZEZUD::sharedAudioPosInstance(); });
}

void AudioZEZUD::setListener(std::weak_ptr<NVPOSDelegate> listener) {
  // Registered anew with each listener, because detachOnMain leaves the controller without a
  // delegate.
  std::weak_ptr<DOzuzuzControllerDelegate> self = std::dynamic_pointer_cast<AudioZEZUD>(shared_from_this());
  readers::runOnMain([self] { DOzuzuzController::sharedController()->setDelegate(self); });
  AudioBaseManager::setListener(std::move(listener));
}

void AudioZEZUD::detachOnMain() {
  AudioBaseManager::detachOnMain();
  auto controller = DOzuzuzController::sharedController();
  // The delegate goes before the stops, so a callback raised by stopping does not reach this
  // adapter.
  controller->setDelegate({});
  controller->stopDOzuzuzBySystem();
  controller->stopAudio();
}

void AudioZEZUD::getKsn() {
  readers::runOnMain([] { DOzuzuzController::sharedController()->getDOzuzuzKsn(); });
}

void AudioZEZUD::getCardNo() {
  isGetCardNo_.store(true);
  readers::runOnMain([] {
    DOzuzuzController::sharedController()->startDOzuzuz("30303030303030303030303030303030", "000000");
  });
}

void AudioZEZUD::getCardData() {
  auto self = std::dynamic_pointer_cast<AudioZEZUD>(shared_from_this());
  readers::runOnMain([self] {
    auto controller = DOzuzuzController::sharedController();
    controller->stopDOzuzuz();
    // Cleared after the old command is stopped and before the new one starts, so that the new
    // swipe's decode is reported as card data.
    self->isGetCardNo_.store(false);
    auto order = ModelQKOrder::shareModelOrder();
    controller->startDOzuzuz(orderNumberText(order->orderId()), order->transLogo());
  });
}

void AudioZEZUD::stopSwipe() {
  readers::runOnMain([] { DOzuzuzController::sharedController()->stopDOzuzuz(); });
}

std::string AudioZEZUD::orderNumberText(const std::string& orderId) {
  std::string out;
  // Each digit becomes two characters: '5' has code 53, and 53 - 48 + 30 is 35, so "507" gives
  // "353037".
  for (unsigned char c : orderId) out += platform::format("%d", (static_cast<int>(c) - 48) + 30);
  return out;
}

std::string AudioZEZUD::decodeResultText(int result) {
  switch (result) {
    case 0:
      return "刷卡失败";
    case 1:
      return "CRC校验出错";
    case 2:
      return "指令出错";
    case 3:
    case 4:
    case 5:
      return "磁道解析出错";
    default:
      return "数据解析出错";
  }
}

void AudioZEZUD::onGetKsnCompleted(const std::string& ksn) {
  // Twenty characters are the least that hold the part reported: the first four are skipped and
  // the next sixteen taken, anything later being dropped.
  if (ksn.size() < 20) {
    didGetKsnFaield(kZezudKsnFailed);
  } else {
    didGetKsn(ksn.substr(4, 16));
  }
}

void AudioZEZUD::onWaitingForCardSwipe() { didPOSStateTypeChange(1, "请刷卡"); }

void AudioZEZUD::onInterrupted() { didPOSStateTypeChange(2, "中断，已取消"); }

void AudioZEZUD::onTimeout() { didPOSStateTypeChange(2, kZezudRetry); }

void AudioZEZUD::onDecodeError(int decodeResult) { didPOSStateTypeChange(2, decodeResultText(decodeResult)); }

void AudioZEZUD::onDecodeCompleted(const platform::Value& decodeData) {
  // Reporting a number does not reset the flag; it stays set until getCardData clears it.
  if (isGetCardNo_.load()) {
    const platform::Value* masked = platform::member(decodeData, "maskedPAN");
    const std::string cardNo = platform::format("%@", masked ? platform::FormatArg(*masked)
                                                             : platform::FormatArg(nullptr));
    if (cardNo.size() < 9) {
      didGetCardNoFaield("卡号数据错误，请重试");
    } else {
      didGetCardNo(cardNo);
    }
    return;
  }
  // Only a card the reader reports with its final message can be paid
  // with: "FF" and nothing usable after it would go to the server.
  const std::string finalMessage = platform::stringOf(decodeData, "finalMessage");
  if (finalMessage.empty()) {
    didGetCardDataFaield("数据解析出错");
    return;
  }
  didGetCardData(cardDataZezudSwipe(finalMessage));
}

void AudioZEZUD::onError(int errorCode, const std::string& /*message*/) {
  // Code -3 is answered as a failed key serial number request; other codes become state 2 with the
  // retry text, and the controller's own message is not passed on.
  if (errorCode == -3) {
    didGetKsnFaield(kZezudKsnFailed);
  } else {
    didPOSStateTypeChange(2, kZezudRetry);
  }
}
