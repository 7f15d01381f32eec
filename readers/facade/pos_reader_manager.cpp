#include "readers/facade/pos_reader_manager.h"

#include <memory>

#include "platform/ui/alert.h"
#include "readers/facade/main_thread.h"
#include "readers/facade/pin_entry.h"

namespace {

// Takes a stored block out of its slot, leaving the slot empty.
template <class F>
F take(F& slot) {
  F out = std::move(slot);
  slot = nullptr;
  return out;
}

}  // namespace

int POSReaderManager::currentPOSCOMMType() const {
  std::lock_guard lock(mutex_);
  return currentPOSCOMMType_;
}

int POSReaderManager::oldPOSType() const {
  std::lock_guard lock(mutex_);
  return oldPOSType_;
}

void POSReaderManager::showAlertMSG(const std::string& text) {
  readers::runOnMain([text] {
    auto alert =
        std::make_shared<ui::AlertView>(text, "", std::weak_ptr<ui::AlertViewDelegate>(), "确定");
    alert->show();
  });
}

std::weak_ptr<NVPOSDelegate> POSReaderManager::weakDelegate() {
  std::shared_ptr<NVPOSDelegate> self = weak_from_this().lock();
  return self;
}

void POSReaderManager::detachAdapter(int type) {
  if (auto adapter = adapterForType(type)) adapter->detach();
}

void POSReaderManager::attachAdapter(const std::shared_ptr<AudioBaseManager>& adapter) {
  if (adapter) adapter->setListener(weakDelegate());
}

// ---- Operations ----

void POSReaderManager::startDetect(int type, POSDetectBlock complete) {
  POSDetectBlock replaced;
  {
    std::lock_guard lock(mutex_);
    // A detection still waiting gives way to this one.
    replaced = take(posDetectComplete_);
    currentPOSCOMMType_ = kCommDetect;
    posDetectComplete_ = std::move(complete);
    detection_ = platform::Work::underWay("the reader is being detected");
  }
  if (replaced) replaced(DetectOutcome::NotFound, 0);
  // Without the link the detection ends at once; the alert says why.
  if (!linkCheck()) {
    endDetection(DetectOutcome::NoLink, 0);
    return;
  }
  POSDetectBlock already;
  int knownType = 0;
  {
    std::lock_guard lock(mutex_);
    if (type == currentPOSType() && detected()) {
      already = take(posDetectComplete_);
      knownType = currentPOSType();
    }
  }
  // The reader is known: answer at once, and read it again all the same.
  if (already) already(DetectOutcome::Found, knownType);
  {
    std::lock_guard lock(mutex_);
    setDetected(false);
    setCurrentPOSType(type);
  }
  startConnectPOS();
}

void POSReaderManager::endDetection(DetectOutcome outcome, int type) {
  POSDetectBlock detect;
  platform::Work work;
  {
    std::lock_guard lock(mutex_);
    if (currentPOSCOMMType_ != kCommDetect) return;
    detect = take(posDetectComplete_);
    work = std::move(detection_);
  }
  const bool ended = detect || work.isHeld();
  work.end();
  if (ended) detectionEnded();
  if (detect) detect(outcome, outcome == DetectOutcome::Found ? type : 0);
}

void POSReaderManager::detectionWaitsForPerson() {
  platform::Work work;
  {
    std::lock_guard lock(mutex_);
    if (currentPOSCOMMType_ != kCommDetect) return;
    work = std::move(detection_);
  }
}

void POSReaderManager::startConnectPOS() {
  if (!linkCheck()) return;
  int type;
  int detachType = 0;
  bool detach = false;
  {
    std::lock_guard lock(mutex_);
    type = currentPOSType();
    if (oldPOSType_ != type) {
      detach = true;
      detachType = oldPOSType_;
      oldPOSType_ = type;
    }
  }
  if (detach) detachAdapter(detachType);
  auto adapter = connectAdapterForType(type);
  if (!adapter) {
    // A type without adapter: a detection finds nothing; a PSAM read never
    // ends.
    endDetection(DetectOutcome::NotFound, 0);
    return;
  }
  attachAdapter(adapter);
  requestKsn(*adapter, type);
}

void POSReaderManager::getPsamNumber(PsamBlock result) {
  if (!deviceHasConnected()) return;
  {
    std::lock_guard lock(mutex_);
    currentPOSCOMMType_ = kCommPsam;
    getPsamNumber_ = std::move(result);
  }
  startConnectPOS();
}

void POSReaderManager::getCardNumber(StateBlock states, CardNumberBlock result) {
  if (!deviceHasConnected()) return;
  {
    std::lock_guard lock(mutex_);
    currentPOSCOMMType_ = kCommCardNo;
    getCardDataStatesChange_ = std::move(states);
    getCardNumber_ = std::move(result);
    ++cardRead_;
  }
  startGetCardNo();
}

void POSReaderManager::startGetCardNo() {
  if (!deviceHasConnected()) return;
  if (auto adapter = adapterForType(currentPOSType())) {
    adapter->getCardNo();
  } else {
    nvGetCardNo("请重新连接刷卡器", false);
  }
}

void POSReaderManager::getCardData(StateBlock states, CardDataBlock result) {
  if (!deviceHasConnected()) return;
  {
    std::lock_guard lock(mutex_);
    currentPOSCOMMType_ = kCommCardData;
    getCardDataStatesChange_ = std::move(states);
    getCardDataResult_ = std::move(result);
    ++cardRead_;
  }
  startGetCardData();
}

void POSReaderManager::startGetCardData() {
  if (!deviceHasConnected()) return;
  if (auto adapter = adapterForType(currentPOSType())) adapter->getCardData();
}

void POSReaderManager::cancelSwipeAction() { nvCancelSwipe("已取消"); }

void POSReaderManager::nvCancelSwipe(const std::string& message) {
  StateBlock states;
  CardNumberBlock cardNo;
  CardDataBlock cardData;
  {
    std::lock_guard lock(mutex_);
    if (currentPOSCOMMType_ == kCommCardNo || currentPOSCOMMType_ == kCommCardData) {
      // The read ends here: what the reader still reports for it is
      // dropped, so a cancelled read can never pay.
      states = take(getCardDataStatesChange_);
      cardNo = take(getCardNumber_);
      cardData = take(getCardDataResult_);
      ++cardRead_;
    }
  }
  withdrawPhonePin();
  // The adapter is stopped only once the read has ended: stopping may make
  // it report a state 2 of its own (an interrupted swipe), on another
  // thread at once, and that must not take the cancel's place.
  if (auto adapter = adapterForType(currentPOSType())) adapter->stopSwipe();
  if (states) states(message, 2);
}

void POSReaderManager::withdrawPhonePin() {
  std::shared_ptr<PasswordRequest> pin;
  platform::Work wait;
  {
    std::lock_guard lock(mutex_);
    pin = std::move(phonePin_);
    phonePin_.reset();
    wait = std::move(phonePinWait_);
  }
  if (pin) pin->withdraw();
}

void POSReaderManager::resetElements() {
  // The blocks go after the lock is released: what they hold may call back.
  PsamBlock psam;
  CardNumberBlock cardNo;
  CardDataBlock cardData;
  StateBlock states;
  {
    std::lock_guard lock(mutex_);
    setDetected(false);
    // A running detection is left to its answer.
    if (!detectionRunning()) currentPOSCOMMType_ = kCommNone;
    psam = take(getPsamNumber_);
    cardNo = take(getCardNumber_);
    cardData = take(getCardDataResult_);
    states = take(getCardDataStatesChange_);
    ++cardRead_;
  }
  withdrawPhonePin();
  resetMore();
}

// ---- Reports ----

void POSReaderManager::nvPOSKsn(int type, const std::string& text) {
  if (type != 0) {
    // The reported type may differ from the one asked for (6 for 5).
    {
      std::lock_guard lock(mutex_);
      setCurrentPOSType(type);
    }
    deviceGetPsam(text);
  } else {
    posConnectFailed();
  }
}

void POSReaderManager::deviceGetPsam(const std::string& text) {
  PsamBlock psam;
  bool psamRead;
  {
    std::lock_guard lock(mutex_);
    psamRead = currentPOSCOMMType_ == kCommPsam;
    if (psamRead) psam = take(getPsamNumber_);
  }
  if (psamRead) {
    if (psam) psam(text, false);
    return;
  }
  posConnectSucceed();
}

void POSReaderManager::posConnectSucceed() {
  int type;
  {
    std::lock_guard lock(mutex_);
    setDetected(true);
    type = currentPOSType();
  }
  endDetection(DetectOutcome::Found, type);
}

void POSReaderManager::posConnectFailed() {
  PsamBlock psam;
  {
    std::lock_guard lock(mutex_);
    setDetected(false);
    if (currentPOSCOMMType_ == kCommPsam && getPsamNumber_) psam = take(getPsamNumber_);
  }
  if (psam) {
    psam("PSAM卡号获取失败", true);
    return;
  }
  endDetection(DetectOutcome::NotFound, 0);
}

void POSReaderManager::nvPOSCardNo(int type, const std::string& text) {
  nvGetCardNo(text, type != 0);
}

void POSReaderManager::nvGetCardNo(const std::string& text, bool succeed) {
  CardNumberBlock cardNo;
  StateBlock states;
  {
    std::lock_guard lock(mutex_);
    cardNo = take(getCardNumber_);
    states = take(getCardDataStatesChange_);
  }
  if (cardNo) cardNo(text, !succeed);
}

void POSReaderManager::nvPOSCardDataPassword(int type, const std::string& data,
                                             const std::optional<std::string>& pin) {
  if (type == 0) {
    nvGetTrackOrICInfoFailed(data);
  } else if (pin) {
    nvGetTrackOrICInfoPassword(data, *pin);
  } else {
    nvGetTrackOrICInfo(data);
  }
}

void POSReaderManager::nvGetTrackOrICInfoFailed(const std::string& message) {
  deliverCardData(std::nullopt, message, std::nullopt, false);
}

void POSReaderManager::nvGetTrackOrICInfoPassword(const std::string& data, const std::string& pin) {
  deliverCardData(std::nullopt, data, pin, true);
}

void POSReaderManager::deliverCardData(std::optional<unsigned> read, const std::string& text,
                                       const std::optional<std::string>& pin, bool succeeded) {
  CardDataBlock cardData;
  StateBlock states;
  {
    std::lock_guard lock(mutex_);
    if (read && *read != cardRead_) return;  // that read has ended
    cardData = take(getCardDataResult_);
    states = take(getCardDataStatesChange_);
    ++cardRead_;
  }
  withdrawPhonePin();
  if (cardData) cardData(text, succeeded ? pin : std::nullopt, succeeded);
}

void POSReaderManager::nvGetTrackOrICInfo(const std::string& data) {
  // The reader did not take the PIN: the phone asks for it, unless nobody
  // waits for this card any more. The card data waits for the answer,
  // which completes only this read.
  unsigned read;
  {
    std::lock_guard lock(mutex_);
    if (!getCardDataResult_) return;
    read = cardRead_;
  }
  std::weak_ptr<POSReaderManager> weak = weak_from_this();
  auto pinRequest = askPasswordOnPhone([weak, data, read](std::optional<std::string> pin) {
    auto self = weak.lock();
    if (!self) return;
    if (pin) {
      self->deliverCardData(read, data, *pin, true);
    } else {
      self->deliverCardData(read, "已取消", std::nullopt, false);
    }
  });
  bool ended;
  {
    std::lock_guard lock(mutex_);
    ended = read != cardRead_;
    if (!ended) {
      phonePin_ = pinRequest;
      phonePinWait_ = platform::Work::forPerson("the card read waits for the PIN on the phone");
    }
  }
  // The read ended while the screen was being shown.
  if (ended) pinRequest->withdraw();
}

void POSReaderManager::nvPOSPosStateMsg(int /*type*/, int state, const std::string& message) {
  posStatesChange(message, state);
}

void POSReaderManager::posStatesChange(const std::string& message, int state) {
  StateBlock states;
  CardNumberBlock cardNo;
  CardDataBlock cardData;
  {
    std::lock_guard lock(mutex_);
    if (state == 2) {
      // Cancelled or failed: the read ends, and its caller closes the
      // prompt. A result the reader sends after this is dropped.
      states = take(getCardDataStatesChange_);
      if (states) {
        cardNo = take(getCardNumber_);
        cardData = take(getCardDataResult_);
        ++cardRead_;
      }
    } else {
      states = getCardDataStatesChange_;
    }
  }
  if (state == 2 && states) withdrawPhonePin();
  if (states) states(message, state);
}

void POSReaderManager::nvWaitingForCardSwipe() { posStatesChange("请刷卡...", 1); }
