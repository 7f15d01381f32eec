#include "readers/terminal/flog_card_impl.h"

#include "platform/foundation/format.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/thread.h"
#include "readers/terminal/arq/arq_emv.h"
#include "readers/terminal/arq/arq_encryption.h"
#include "readers/terminal/arq/arq_icc.h"
#include "readers/terminal/arq/arq_key.h"
#include "readers/terminal/arq/arq_lcd.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_magc.h"
#include "readers/terminal/arq/arq_service.h"
#include "readers/terminal/error_code.h"

namespace {

constexpr const char* kFlowCardPrompt = "请刷磁条卡或者插IC卡";
constexpr const char* kFlowReadFailed = "刷卡失败，请按'确认'键后重新刷卡";
constexpr const char* kFlowStoppedText = "用户停止刷卡";
constexpr std::uint8_t kFlowEscapeKey = 27;
constexpr int kFlowFailureKeyWait = 6000;  // milliseconds

// The stripe step's results after which the loop neither prompts nor waits
// for a key: an exchange failure or no track 2 (-1), no swipe in time (-4),
// the cancel key (-5), a chip card in the slot (-9).
bool flowQuietReadResult(std::int32_t result) {
  return result == -1 || result == -4 || result == -5 || result == -9;
}

}  // namespace

std::shared_ptr<FlogCardImpl> FlogCardImpl::getFlotCardCtr(std::weak_ptr<FlotCardListener> listener) {
  static platform::Singleton<FlogCardImpl> s;
  auto flow = s.get([] { return std::make_shared<FlogCardImpl>(); });
  std::lock_guard lock(flow->lock_);
  flow->flotListener = std::move(listener);
  return flow;
}

FlogCardImpl::FlogCardImpl() = default;

FlogCardImpl::~FlogCardImpl() = default;

void FlogCardImpl::setDataTransmit(std::shared_ptr<DataTransmit> transmit) {
  std::lock_guard lock(lock_);
  transmit_ = std::move(transmit);
}

std::int32_t FlogCardImpl::startFlotCard(std::int32_t transType, const std::string& cash,
                                         const std::string& transNO, const std::string& orderId,
                                         bool readCardNo) {
  std::shared_ptr<DataTransmit> sender;
  {
    std::lock_guard lock(lock_);
    if (transFlag || inTrade) {
      Log::e(TAG, "A card flow is still running.");
      return -1;
    }
    // The start owns the flow until its worker ends: a second start waits
    // for that, also while this one is still initialising the kernel.
    inTrade = true;
    transFlag = true;
    selfStopFlot = false;
    onlyIccTrans = false;
    showIccAlert = false;
    dataBuffer = Bytes();
    macBuffer = Bytes();
    myTransNo = transNO;
    myOrderId = orderId;
    myCash = cash;
    iccDesPinRandom.clear();
    myTransType = transType;
    myReadCardNo = readCardNo;
    // Nothing of an earlier card's kernel answer (its PIN block above all)
    // is left for this one.
    mEmvReturn = EmvReturn();
    pin.reset();
    sender = transmit_;
    arqLcd = std::make_shared<ArqLcd>(sender);
    arqMagc = std::make_shared<ArqMagc>(sender);
    marqEncryTion = std::make_shared<ArqEncryption>(sender);
    mEmvLib = std::make_shared<ArqEmvLib>(sender);
    mArqIcc = std::make_shared<ArqIcc>(sender);
  }
  const std::int32_t result = ArqEmvCommon(sender).emvInit(0);
  if (result < 0) {
    backOnErr(result, "evm 加载error ");
    inTrade = false;
    return result;
  }
  platform::ConcurrentQueue::global()->dispatch(
      [self = shared_from_this()] { self->processFlotCard(); });
  return 1;
}

void FlogCardImpl::stopFlotCard(bool fromOutside) {
  bool active;
  {
    std::lock_guard lock(lock_);
    active = transFlag.exchange(false);
    macBuffer = Bytes();
    dataBuffer = Bytes();
    myTransNo.clear();
    myOrderId.clear();
    iccDesPinRandom.clear();
    myCash = "0";
    onlyIccTrans = false;
    showIccAlert = false;
    // A request after the flow's own end tells nothing of how it ended.
    if (active) selfStopFlot = fromOutside;
  }
  {
    // A worker pausing between tries goes on to its end.
    std::lock_guard pausing(pauseLock_);
    pauseLock_.broadcast();
  }
  // The cardholder cancelled: the swipe, key or PIN the worker waits for
  // is not waited for any longer, and the worker goes on to its end now.
  if (active && fromOutside) ArqService::sharedInstance()->abandonExchange();
}

void FlogCardImpl::pause(double seconds) {
  std::unique_lock lock(pauseLock_);
  const platform::TimeInterval until = platform::Clock::current().now() + seconds;
  while (transFlag)
    if (!pauseLock_.waitUntil(until)) break;
}

void FlogCardImpl::processFlotCard() {
  inTrade = true;
  if (auto l = lcd()) l->lcdBacklight(1);
  transBeginShow(myTransType, kFlowCardPrompt, flowAmount(), myReadCardNo);
  int linkFailures = 0;
  while (transFlag) {
    std::int32_t result = -1;
    if (onlyIccTrans && !showIccAlert) {
      transBeginShow(myTransType, kFlowCardPrompt, flowAmount(), myReadCardNo);
      showIccAlert = true;
    }
    if (transFlag) result = processMagcFlot();
    if (result == kStepNoExchange) {
      // The link failed: not again at once, and not for ever.
      if (++linkFailures >= kLinkTries) {
        Log::e(TAG, "The stripe read failed on the link %d times.", linkFailures);
        backOnErr(-1, kLinkLostText);
        break;
      }
      pause(kLinkPause);
      continue;
    }
    linkFailures = 0;
    if (transFlag && result < 0 && !flowQuietReadResult(result)) {
      transBeginShow(myTransType, kFlowReadFailed, 0, myReadCardNo);
      if (!transFlag) break;
      std::uint8_t key = 0;
      const auto keys = std::make_shared<ArqKey>(transmit());
      const int waited = keys->getKey(&key, kFlowFailureKeyWait);
      if (!transFlag) break;
      if (waited == 0 && key == kFlowEscapeKey) {
        backOnErr(-100, "用户取消刷卡");
        break;
      }
      transBeginShow(myTransType, kFlowCardPrompt, flowAmount(), myReadCardNo);
    }
    if (transFlag && (result == -9 || onlyIccTrans)) processIccFlot(myTransType, cashText());
  }
  if (selfStopFlot) {
    transBeginShow(myTransType, kFlowStoppedText, flowAmount(), myReadCardNo);
    selfStopFlot = false;
    if (auto l = listener()) l->onBackCancelFLot();
  }
  if (auto l = listener()) l->onBackTransStatus(kStatusEnded);
  inTrade = false;
}

void FlogCardImpl::backOnErr(std::int32_t code, const std::optional<std::string>& msg) {
  if (transFlag) {
    stopEmv(0);
    const std::string text = msg ? *msg : ErrorCode::showErrorMsg(code);
    Log::e(TAG, "card flow error %d: %s", code, text.c_str());
    if (auto l = listener()) l->onFlotError(code, text);
    transBeginShow(myTransType, platform::format("%d:%@", code, text), 0, false);
  }
  stopFlotCard(false);
}

std::shared_ptr<FlotCardListener> FlogCardImpl::listener() const {
  std::lock_guard lock(lock_);
  return flotListener.lock();
}

std::shared_ptr<DataTransmit> FlogCardImpl::transmit() const {
  std::lock_guard lock(lock_);
  return transmit_;
}

std::shared_ptr<ArqLcd> FlogCardImpl::lcd() {
  std::lock_guard lock(lock_);
  // The display serves before the first flow too (the idle screen).
  if (!arqLcd && transmit_) arqLcd = std::make_shared<ArqLcd>(transmit_);
  return arqLcd;
}

std::shared_ptr<ArqMagc> FlogCardImpl::magc() const {
  std::lock_guard lock(lock_);
  return arqMagc;
}

std::shared_ptr<ArqEncryption> FlogCardImpl::encryption() const {
  std::lock_guard lock(lock_);
  return marqEncryTion;
}

std::shared_ptr<ArqIcc> FlogCardImpl::icc() const {
  std::lock_guard lock(lock_);
  return mArqIcc;
}

std::shared_ptr<ArqEmvLib> FlogCardImpl::emvLib() const {
  std::lock_guard lock(lock_);
  return mEmvLib;
}

std::string FlogCardImpl::cashText() const {
  std::lock_guard lock(lock_);
  return myCash;
}

double FlogCardImpl::flowAmount() const { return platform::text::doubleValue(cashText()); }

std::string FlogCardImpl::transNo() const {
  std::lock_guard lock(lock_);
  return myTransNo;
}

std::string FlogCardImpl::orderId() const {
  std::lock_guard lock(lock_);
  return myOrderId;
}
