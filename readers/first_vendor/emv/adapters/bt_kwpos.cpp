/*
 * Carries the facade's requests as commands to the one shared pad controller, posted to the main
 * thread, and turns the controller's callbacks into facade reports. A payment runs from the amount
 * on the pad through its confirmation to a card check; a swiped card then yields its data at once,
 * while an inserted one starts a chip transaction whose data arrives with the request for online
 * processing. Callbacks carry no context of their own, so shared atomics supply it: isGetCardNo_
 * tells a card number read from a payment, stage_ tells stopSwipe what to cancel, and isIC_ tells
 * posPaySucceed whether the pad expects a result. The counter releasesPending_ separates the
 * adapter's own cancels from requested ones.
 */
#include "readers/first_vendor/emv/adapters/bt_kwpos.h"

#include <cstdio>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/facade/card_data_string.h"
#include "readers/facade/main_thread.h"
#include "readers/first_vendor/emv/adapters/emv_adapter_texts.h"
#include "readers/first_vendor/emv/dire_ruz_controller.h"
#include "readers/first_vendor/link/swiper/audio_zezud.h"
#include "server/models/model_qk_order.h"

namespace {

// The facade's values this adapter acts on.
constexpr int kPadNoCard = 0;
constexpr int kPadInserted = 1;
constexpr int kPadNotIcc = 2;
constexpr int kPadBadSwipe = 3;
constexpr int kPadSwiped = 4;
constexpr int kPadNoResponse = 6;
// Handled exactly like kPadSwiped when a card check returns.
constexpr int kPadResult7 = 7;

constexpr const char* kPadCardNumberFailed = "获取卡号失败，请重试";
constexpr const char* kPadDisconnected = "设备已断开";
constexpr const char* kPadConnectFailed = "设备连接失败";
// The pad's number of the error of a connect that failed.
constexpr int kPadBTv4FailToStart = 12;
constexpr const char* kPadBluetoothOff = "请开启蓝牙开关";
constexpr const char* kPadRetryButton = "确认重试";

std::shared_ptr<DireRuzController> padReader() { return DireRuzController::sharedController(); }

// The check-card dictionary of a card read for the current order.
platform::Value padCardRead() {
  auto order = ModelQKOrder::shareModelOrder();
  // The card check waits 30; the chip transaction that may follow sends the same two order keys
  // but allows 120 for each of its steps.
  return platform::Value{{"checkCardTimeout", BTKWPOS::kCheckCardTimeout},
                         {"orderID", AudioZEZUD::orderNumberText(order->orderId())},
                         {"randomNumber", order->transLogo()}};
}

}  // namespace

const std::vector<std::string>& BTKWPOS::namePrefixes() {
  static const std::vector<std::string> prefixes{"ZEZUD", "DireRuz", "WP", "MPOS", "R360", "R188"};
  return prefixes;
}

std::shared_ptr<BTKWPOS> BTKWPOS::sharedAudioPosInstance() {
  static platform::Singleton<BTKWPOS> s;
  return s.get([] {
    // Registration as delegate happens here and not in the constructor, because a weak pointer to
    // the adapter exists only once a shared_ptr owns it.
    auto adapter = std::make_shared<BTKWPOS>();
    std::weak_ptr<DireRuzControllerDelegate> weak = adapter;
    readers::runOnMain([weak] { padReader()->setDelegate(weak); });
    return adapter;
  });
}

BTKWPOS::BTKWPOS() : BTBaseManager(kPosType) {}

void registerBTKWPOS() {
  registerReaderAdapter(BTKWPOS::kPosType, [] { return BTKWPOS::sharedAudioPosInstance(); });
}

// Needs an adapter already owned by a shared_ptr; shared_from_this throws otherwise, so the
// constructor must not call it.
std::shared_ptr<BTKWPOS> BTKWPOS::self() { return std::static_pointer_cast<BTKWPOS>(shared_from_this()); }

// ---- Asked by the manager and the scan screen ----

void BTKWPOS::setListener(std::weak_ptr<NVPOSDelegate> listener) {
  // Detaching leaves the controller without a delegate, so an adapter that is taken up again has
  // to put itself back before any callback can reach it.
  std::weak_ptr<DireRuzControllerDelegate> delegate = self();
  readers::runOnMain([delegate] { padReader()->setDelegate(delegate); });
  BTBaseManager::setListener(std::move(listener));
}

void BTKWPOS::detachAtOnce() {
  BTBaseManager::detachAtOnce();
  // With the stage idle a late stopSwipe sends no cancel, and with isIC_ down a late posPaySucceed
  // sends no result. The release count goes too: a leftover count would swallow the answer to a
  // real cancel in the next session.
  stage_.store(Stage::Idle);
  releasesPending_.store(0);
  isIC_.store(false);
  setIsConnected(false);
}

void BTKWPOS::detachOnMain() {
  BTBaseManager::detachOnMain();
  // Covers the two held steps, the retry after a bad swipe and the final confirmation. The
  // confirmation's lambda does not look at the adapter at all, so without this it would still go
  // to the pad after detaching.
  platform::cancelPreviousPerformRequests(this);
  auto pad = padReader();
  // Taken away before the link is closed, so that a deliberate detach does not come back through
  // onDireRuzBTv4Disconnected, which reports a lost link and starts the audio.
  pad->setDelegate({});
  pad->stopScanBTv4();
  pad->disconnectBTv4();
}

bool BTKWPOS::searchTakes(const ble::SimulatedPeripheral& peripheral) const {
  // A peripheral without a name counts as an empty string and matches no prefix. The comparison is
  // case-sensitive and looks at the start only: "MPOS-12" is taken, "mpos-12" and "X-MPOS" are
  // not.
  const std::string name = peripheral.name().value_or("");
  for (const auto& prefix : namePrefixes()) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

void BTKWPOS::stopScanning() {
  readers::runOnMain([] { padReader()->stopScanBTv4(); });
}

void BTKWPOS::scanNewDevices() {
  readers::runOnMain([] {
    auto pad = padReader();
    pad->stopScanBTv4();
    pad->scanBTv4(namePrefixes(), kScanTimeout);
  });
}

void BTKWPOS::connectBT_Peripheral(const std::shared_ptr<BTDevice>& device) {
  // The cast gives null for a null device or one of another BTDevice type; the connect call is
  // then still made, with a null peripheral.
  auto pad = std::dynamic_pointer_cast<DireRuzPadDevice>(device);
  std::shared_ptr<ble::Peripheral> peripheral = pad ? pad->peripheral() : nullptr;
  readers::runOnMain([peripheral] { padReader()->connectBTv4(peripheral, kConnectTimeout); });
}

void BTKWPOS::connectBT_UUID(const std::string& identifier) {
  readers::runOnMain([identifier] { padReader()->connectBTv4withUUID(identifier, kConnectTimeout); });
}

void BTKWPOS::getKsn() {
  readers::runOnMain([] {
    auto pad = padReader();
    // The audio stays stopped while the pad is in use; onDireRuzBTv4Disconnected starts it again.
    // The answer to the information request arrives in onDireRuzReturnDeviceInfo.
    pad->stopAudio();
    pad->getDeviceInfo();
  });
}

void BTKWPOS::getCardNo() {
  // The flag and the stage are set before the command is posted, so a callback finds the right
  // kind of read and a stopSwipe finds something to cancel.
  isGetCardNo_.store(true);
  stage_.store(Stage::Card);
  readers::runOnMain([] { padReader()->getMagStripeCardNumber(); });
}

void BTKWPOS::getCardData() {
  isGetCardNo_.store(false);
  // The strong reference keeps the adapter alive until the posted block has run.
  auto adapter = self();
  readers::runOnMain([adapter] {
    // A balance enquiry reads the card at once; a payment shows its amount
    // first.
    if (ModelQKOrder::shareModelOrder()->orderType() == 2) {
      adapter->startGetCardData();
    } else {
      adapter->showAmountOnPad();
    }
  });
}

void BTKWPOS::stopSwipe() {
  // Reading and clearing the stage in one atomic step means that a second stopSwipe finds Idle and
  // sends nothing. The card check and the chip transaction share one cancel command; only the
  // amount screen has its own.
  const Stage stage = stage_.exchange(Stage::Idle);
  readers::runOnMain([stage] {
    if (stage == Stage::Amount) {
      padReader()->cancelSetAmount();
    } else if (stage != Stage::Idle) {
      padReader()->cancelCheckCard();
    }
  });
}

void BTKWPOS::posPaySucceed(bool succeeded) {
  // The flag rises when the pad asks for online processing and falls when a swiped card's data is
  // read, so the outcome of a swiped payment stops here.
  if (!isIC_.load()) return;
  readers::runOnMain([succeeded] { padReader()->sendOnlineProcessResult(succeeded ? kApproved : ""); });
}

void BTKWPOS::posConnectCancel() {
  readers::runOnMain([] { padReader()->stopScanBTv4(); });
  closeSearchWindow();
}

void BTKWPOS::posDidConnect() {
  readers::runOnMain([] { padReader()->stopScanBTv4(); });
  // The link alone does not finish the detection: the serial number is asked for next, and its
  // arrival or failure is what the facade hears.
  getKsn();
  closeSearchWindow();
}

// ---- Amount and card ----

std::string BTKWPOS::orderAmount() {
  auto order = ModelQKOrder::shareModelOrder();
  // A balance enquiry carries no amount: the pad refuses one with it.
  if (order->orderType() == 2) return "0.00";
  char text[40];
  // The order holds its amount in hundredths, so 1234 becomes "12.34" and 5 becomes "0.05".
  std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(order->realAmount()) / 100.0);
  return text;
}

int BTKWPOS::orderTransactionType() { return ModelQKOrder::shareModelOrder()->orderType() == 2 ? 3 : 0; }

void BTKWPOS::showAmountOnPad() {
  // The pad can also ask for the amount inside a chip transaction. The stage then stays
  // Transaction, so that stopSwipe still cancels the card operation and not merely the amount
  // screen.
  if (stage_.load() != Stage::Transaction) stage_.store(Stage::Amount);
  padReader()->setAmount(orderAmount(), "", kCurrencyCode, orderTransactionType(), std::vector<int>{kYuanCharacter});
}

void BTKWPOS::startGetCardData() {
  // Also the restart point after a bad swipe or the not-a-chip-card alert, so the stage is set
  // anew on each entry.
  stage_.store(Stage::Card);
  padReader()->checkCard(padCardRead());
}

void BTKWPOS::reportCardNumber(const std::string& cardNumber) {
  // Cleared before the facade is told, so that a new read started from within the report does not
  // have its stage overwritten afterwards. Numbers of up to 8 characters, an empty one included,
  // count as failures; 9 is the shortest accepted.
  stage_.store(Stage::Idle);
  if (cardNumber.size() < 9) {
    didGetCardNoFaield(kPadCardNumberFailed);
  } else {
    didGetCardNo(cardNumber);
  }
}

void BTKWPOS::releasePadAfterSwipe() {
  auto pad = padReader();
  // A pad gone meanwhile has nothing to leave.
  if (!pad->isDevicePresent()) return;
  // Counted before the cancel is sent, so that even an immediate answer is recognised as the
  // adapter's own. Counting for an absent pad would leave a release that no answer takes back.
  ++releasesPending_;
  pad->cancelCheckCard();
}

// Whichever button closes the alert, the card is read again. The Bluetooth-off alert is created
// without a delegate and so does not lead here.
void BTKWPOS::alertViewDidDismissWithButtonIndex(ui::AlertView& /*alert*/, int /*buttonIndex*/) { startGetCardData(); }

// ---- The pad's callbacks ----

bool BTKWPOS::implements(DireRuzControllerDelegate::Callback callback) const {
  using Cb = DireRuzControllerDelegate::Callback;
  // An override added to this class must be listed here as well, or it is answered as not
  // implemented. The connected callback's enumerator is named differently from its method,
  // onDireRuzBTv4Connected.
  switch (callback) {
    case Cb::onDireRuzBTv4DeviceListRefresh:
    case Cb::onDireRuzBTv4ConnectedWithPeripheral:
    case Cb::onDireRuzBTv4Disconnected:
    case Cb::onDireRuzBTv4ScanTimeout:
    case Cb::onDireRuzBTv4ConnectTimeout:
    case Cb::onDireRuzRequestEnableBluetoothInSettings:
    case Cb::onDireRuzReturnDeviceInfo:
    case Cb::onDireRuzReturnMagStripeCardNumber:
    case Cb::onDireRuzReturnEmvCardNumber:
    case Cb::onDireRuzWaitingForCard:
    case Cb::onDireRuzReturnCheckCardResult:
    case Cb::onDireRuzReturnCancelCheckCardResult:
    case Cb::onDireRuzRequestSetAmount:
    case Cb::onDireRuzReturnAmountConfirmResult:
    case Cb::onDireRuzRequestSelectApplication:
    case Cb::onDireRuzReturnPinEntryResult:
    case Cb::onDireRuzRequestFinalConfirm:
    case Cb::onDireRuzRequestOnlineProcess:
    case Cb::onDireRuzReturnTransactionResult:
    case Cb::onDireRuzError:
    case Cb::onDireRuzBatteryLow:
      return true;
    default:
      return false;
  }
}

void BTKWPOS::onDireRuzBTv4DeviceListRefresh(const std::optional<GA_PeripheralList>& foundDevices) {
  // A missing list is ignored, whereas an empty one is still passed on as a search result with no
  // devices.
  if (!foundDevices) return;
  BTDeviceList devices;
  for (const auto& peripheral : *foundDevices) devices.push_back(std::make_shared<DireRuzPadDevice>(peripheral));
  didFineNewDevices(devices);
}

void BTKWPOS::onDireRuzBTv4Connected(const std::shared_ptr<ble::Peripheral>& /*peripheral*/) {
  padReader()->stopScanBTv4();
  isBTConnected();
}

void BTKWPOS::onDireRuzBTv4Disconnected() {
  setIsConnected(false);
  stage_.store(Stage::Idle);
  // Answers to cancels sent over the lost link are no longer expected; a count left standing would
  // hide the first real cancel after reconnecting.
  releasesPending_.store(0);
  auto pad = padReader();
  pad->stopScanBTv4();
  pad->disconnectBTv4();
  // The adapter does not know whether the facade waits for a serial number or for a card, so both
  // waits are ended, this one and the read below.
  didGetKsnFaield(kPadDisconnected);
  // A read waiting for the pad ends with it.
  didPOSStateTypeChange(2, kPadDisconnected);
  pad->startAudio();
}

void BTKWPOS::onDireRuzBTv4ScanTimeout() {
  closeSearchWindow();
  didPOSBTStateChange(5, "搜索超时");
}

void BTKWPOS::onDireRuzBTv4ConnectTimeout() { connectFailed(); }

void BTKWPOS::connectFailed() {
  setIsConnected(false);
  didGetKsnFaield(kPadConnectFailed);
}

void BTKWPOS::onDireRuzRequestEnableBluetoothInSettings() {
  posConnectCancel();
  auto alert = std::make_shared<ui::AlertView>(kPadBluetoothOff, "", std::weak_ptr<ui::AlertViewDelegate>{}, "确定");
  alert->show();
  didPOSBTStateChange(1, kPadBluetoothOff);
}

void BTKWPOS::onDireRuzReturnDeviceInfo(const platform::Value& deviceInfo) {
  const std::string ksn = platform::stringOf(deviceInfo, "emvKsn");
  if (ksn.size() == 20) {
    // Drops the first 4 of the 20 characters and keeps the other 16: "00001234567890123456" is
    // reported as "1234567890123456". Any other length is a failure.
    didGetKsn(ksn.substr(4, 16));
  } else {
    didGetKsnFaield(emv_adapter_texts::kKsnFailed);
  }
}

void BTKWPOS::onDireRuzReturnMagStripeCardNumber(int /*result*/, const std::string& cardNumber) {
  // The result code is not consulted; the length check in reportCardNumber decides. The pad is
  // released afterwards in either case, also when the number was refused.
  reportCardNumber(cardNumber);
  releasePadAfterSwipe();
}

void BTKWPOS::onDireRuzReturnEmvCardNumber(const std::string& cardNumber) { reportCardNumber(cardNumber); }

void BTKWPOS::onDireRuzWaitingForCard() { didPOSStateTypeChange(1, emv_adapter_texts::kSwipe); }

void BTKWPOS::onDireRuzReturnCheckCardResult(int result, const platform::Value& cardDataDict) {
  const bool cardNumber = isGetCardNo();
  switch (result) {
    case kPadNoCard:
      stage_.store(Stage::Idle);
      didPOSStateTypeChange(2, emv_adapter_texts::kTimeout);
      return;
    case kPadInserted: {
      // A chip card does not bring its number with this result, so it is asked for separately and
      // arrives in onDireRuzReturnEmvCardNumber. The stage stays Card until then, which keeps the
      // read cancellable.
      if (cardNumber) {
        padReader()->getEmvCardNumber();
        return;
      }
      // Set before the transaction starts, because showAmountOnPad spares only this stage when the
      // pad asks for the amount.
      stage_.store(Stage::Transaction);
      auto order = ModelQKOrder::shareModelOrder();
      padReader()->startEmvWithData(platform::Value{{"checkCardTimeout", kEmvStepTimeout},
                                                    {"setAmountTimeout", kEmvStepTimeout},
                                                    {"selectApplicationTimeout", kEmvStepTimeout},
                                                    {"onlineProcessTimeout", kEmvStepTimeout},
                                                    {"finalConfirmTimeout", kEmvStepTimeout},
                                                    {"emvOption", 0},
                                                    {"orderID", AudioZEZUD::orderNumberText(order->orderId())},
                                                    {"randomNumber", order->transLogo()}});
      return;
    }
    case kPadNotIcc: {
      // The read is tried again when the cardholder has seen the alert.
      auto alert = std::make_shared<ui::AlertView>(emv_adapter_texts::notIccCard(), "",
                                                   std::weak_ptr<ui::AlertViewDelegate>(self()), kPadRetryButton);
      alert->show();
      return;
    }
    case kPadBadSwipe: {
      // Held weakly, so a retry that outlives the adapter does nothing. The stage remains Card
      // during the pause.
      std::weak_ptr<BTKWPOS> weak = self();
      platform::holdWorkFor(
          "the PIN pad's adapter reads the card again", kBadSwipeRetryDelay, platform::RunLoop::current(),
          [weak] {
            if (auto adapter = weak.lock()) adapter->startGetCardData();
          },
          this, "startGetCardData");
      return;
    }
    case kPadSwiped:
    case kPadResult7: {
      if (cardNumber) {
        reportCardNumber(platform::stringOf(cardDataDict, "maskedPAN"));
      } else {
        stage_.store(Stage::Idle);
        // Lowered before the data is handed over, so that a payment outcome arriving right after
        // it is not sent to the pad on account of an earlier chip card.
        isIC_.store(false);
        const std::string finalMessage = platform::stringOf(cardDataDict, "finalMessage");
        if (finalMessage.empty()) {
          didGetCardDataFaield(emv_adapter_texts::kDataError);
        } else {
          didGetCardData(cardDataDireRuzSwipe(finalMessage), std::string(kPinOnThePad));
        }
      }
      // Runs for a card number, for card data and for unusable data alike. The stage is already
      // Idle, so a stopSwipe from within the report does not add a second cancel.
      releasePadAfterSwipe();
      return;
    }
    case kPadNoResponse:
      stage_.store(Stage::Idle);
      didPOSStateTypeChange(2, emv_adapter_texts::kNoResponse);
      return;
    default:
      return;
  }
}

void BTKWPOS::onDireRuzReturnCancelCheckCardResult(bool isSuccess) {
  // The end of a swiped card's read is nobody's cancel.
  int pending = releasesPending_.load();
  // Takes one release off the count without going below zero, even if a detach clears it at the
  // same moment: a failed exchange reloads the count and the loop checks it again. Afterwards
  // pending holds the count before the decrement. With 1 outstanding, the first answer brings it
  // to 0 and is swallowed; the next finds 0 and is treated as a requested cancel.
  while (pending > 0 && !releasesPending_.compare_exchange_weak(pending, pending - 1)) {
  }
  if (pending > 0) return;
  if (isSuccess) didPOSStateTypeChange(2, emv_adapter_texts::kCancelled);
}

void BTKWPOS::onDireRuzRequestSetAmount() { showAmountOnPad(); }

void BTKWPOS::onDireRuzReturnAmountConfirmResult(bool isConfirmed) {
  if (isConfirmed) {
    startGetCardData();
    return;
  }
  stage_.store(Stage::Idle);
  didPOSStateTypeChange(2, emv_adapter_texts::kCancelled);
}

void BTKWPOS::onDireRuzRequestSelectApplication(const platform::Value& applications) {
  // The cardholder is not asked: the first application, index 0, is taken. An empty list or a
  // value that is not an array gets no reply.
  if (applications.is_array() && !applications.empty()) padReader()->selectApplication(0);
}

void BTKWPOS::onDireRuzReturnPinEntryResult(int result, const std::string& /*epb*/, const std::string& /*ksn*/) {
  const char* message = nullptr;
  // Only these four results end the read. Any other returns without a report, and the encrypted
  // PIN passed along is not used, since the card data goes out with the fixed PIN marker.
  switch (result) {
    case 1:
      message = emv_adapter_texts::kCancelled;
      break;
    case 2:
      message = emv_adapter_texts::kTimeout;
      break;
    case 6:
      message = "密码格式错";
      break;
    case 7:
      message = "密码错";
      break;
    default:
      return;
  }
  stage_.store(Stage::Idle);
  didPOSStateTypeChange(2, message);
}

void BTKWPOS::onDireRuzRequestFinalConfirm() {
  // The pad waits for the confirmation: the pause before it is work under
  // way, until the controller holds the command's own wait.
  platform::holdWorkFor(
      "the PIN pad's adapter confirms the transaction", kFinalConfirmDelay, platform::RunLoop::current(),
      [] { padReader()->sendFinalConfirmResult(true); }, this, "sendFinalConfirmResult");
}

void BTKWPOS::onDireRuzRequestOnlineProcess(const std::string& tlv) {
  auto items = padReader()->decodeTlv(tlv);
  // The records may be wrapped in an outer tag 70, in which case its content is decoded in turn.
  // The inner value is read before items is replaced, so the iterator is still valid when used.
  if (auto inner = items.find("70"); inner != items.end()) items = padReader()->decodeTlv(inner->second);
  // Raised before the record is checked and handed over, so that the outcome can reach the pad
  // even if it comes from within the report or the record turns out to be missing.
  isIC_.store(true);
  auto record = items.find("DF41");
  if (record == items.end() || record->second.empty()) {
    didGetCardDataFaield(emv_adapter_texts::kDataError);
    return;
  }
  didGetCardData(cardDataDireRuzChip(record->second), std::string(kPinOnThePad));
}

void BTKWPOS::onDireRuzReturnTransactionResult(int result, const platform::Value& /*data*/) {
  // The transaction is over, so a later stopSwipe has nothing to cancel. Results other than the
  // three below end it without a report.
  stage_.store(Stage::Idle);
  if (result == 1) didPOSStateTypeChange(2, emv_adapter_texts::kTerminated);
  if (result == 3) didPOSStateTypeChange(2, emv_adapter_texts::kTimeout);
  if (result == 9) didPOSStateTypeChange(2, "IC卡已移除");
}

void BTKWPOS::onDireRuzError(int errorType, const std::string& /*errorMessage*/) {
  // The busy errors leave the stage as it is. A connect that failed to start ends the same way as
  // one that timed out.
  switch (errorType) {
    case 7:
      didPOSStateTypeChange(3, "设备繁忙");
      return;
    case 10:
      didPOSStateTypeChange(3, "设备繁忙，请稍后重试");
      return;
    case 15:
      isBTNotConnect();
      return;
    case kPadBTv4FailToStart:
      connectFailed();
      return;
    default:
      return;
  }
}

void BTKWPOS::onDireRuzBatteryLow(int batteryStatus) { emv_adapter_texts::showBatteryAlert(batteryStatus); }
