/*
 * Turns the manager's calls into commands for the audio reader on the main thread, and the
 * reader's callbacks into results and state changes for the listener. reading_ keeps which read
 * was asked for last, so that a failure reaches the right handler. A chip payment goes from
 * checkCard through startEmvWithData and the reader's requests for amount, application, PIN and
 * confirmation to onRequestOnlineProcess(), and posPaySucceed() then answers the reader. A typed
 * PIN is kept from its screen until that online request; pinMutex_ guards both the PIN and the
 * screen.
 */
#include "readers/first_vendor/emv/adapters/audio_kwposic.h"

#include <cstdio>

#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/work_in_progress.h"
#include "platform/ui/alert.h"
#include "readers/facade/card_data_string.h"
#include "readers/facade/main_thread.h"
#include "readers/facade/pin_entry.h"
#include "readers/first_vendor/emv/adapters/emv_adapter_texts.h"
#include "readers/first_vendor/emv/rez_uzova_controller.h"
#include "readers/first_vendor/link/swiper/audio_zezud.h"
#include "server/models/model_qk_order.h"

namespace {

// The facade's values this adapter acts on.
constexpr int kKwposicNoCard = 0;
constexpr int kKwposicInserted = 1;
constexpr int kKwposicNotIcc = 2;
constexpr int kKwposicBadSwipe = 3;
constexpr int kKwposicSwiped = 4;
constexpr int kKwposicNoResponse = 6;
constexpr int kKwposicResult7 = 7;
constexpr int kKwposicResult8 = 8;
// Each callback has its own numbering: 7 is a card check result in onReturnCheckCardResult() but a
// communication error in onError(). Compare a constant only with the argument it belongs to.
constexpr int kKwposicTerminated = 1;
constexpr int kKwposicSetAmountTimeout = 3;
constexpr int kKwposicCardRemoved = 14;
constexpr int kKwposicDisplayTerminated = 20;
constexpr int kKwposicCommError = 7;
constexpr int kKwposicBusy = 11;
constexpr int kKwposicNotStarted = 10;
// Upper end of the range, 0 to 5 inclusive, that onError() reports as a data error.
constexpr int kKwposicLastInputError = 5;

constexpr const char* kKwposicNumberRandom = "000000";
constexpr const char* kKwposicNumberOrder = "30303030303030303030303030303030";

std::shared_ptr<RezUzovaController> kwposicReader() { return RezUzovaController::sharedController(); }

}  // namespace

std::shared_ptr<AudioKWPOSIC> AudioKWPOSIC::sharedAudioPosInstance() {
  static platform::Singleton<AudioKWPOSIC> s;
  return s.get([] {
    auto adapter = std::make_shared<AudioKWPOSIC>();
    // The reader gets only a weak reference, and the task posted to the main thread does not keep
    // the adapter alive either.
    std::weak_ptr<RezUzovaControllerDelegate> weak = adapter;
    readers::runOnMain([weak] {
      auto reader = kwposicReader();
      // The delegate is set before the audio starts, so that callbacks set off by the start find a
      // receiver.
      reader->setDelegate(weak);
      reader->setDetectDeviceChange(true);
      reader->startAudio();
    });
    return adapter;
  });
}

// The reader is not touched here: shared_from_this() works only once a shared_ptr owns the object,
// so the delegate is set in sharedAudioPosInstance().
AudioKWPOSIC::AudioKWPOSIC() : AudioBaseManager(kPosType) {}

void registerAudioKWPOSIC() {
  registerReaderAdapter(AudioKWPOSIC::kPosType, [] { return AudioKWPOSIC::sharedAudioPosInstance(); });
}

std::shared_ptr<AudioKWPOSIC> AudioKWPOSIC::self() {
  return std::static_pointer_cast<AudioKWPOSIC>(shared_from_this());
}

// ---- Asked by the manager ----

void AudioKWPOSIC::setListener(std::weak_ptr<NVPOSDelegate> listener) {
  // Sets delegate and audio again because detachOnMain() takes both away; the single instance may
  // be attached again after that.
  std::weak_ptr<RezUzovaControllerDelegate> delegate = self();
  readers::runOnMain([delegate] {
    auto reader = kwposicReader();
    reader->setDelegate(delegate);
    reader->startAudio();
  });
  AudioBaseManager::setListener(std::move(listener));
}

// Clears only the adapter's own state and leaves the reader's commands to detachOnMain(). With the
// flag down, a late posPaySucceed() sends nothing.
void AudioKWPOSIC::detachAtOnce() {
  AudioBaseManager::detachAtOnce();
  awaitsOnlineResult_.store(false);
  takePin();
  withdrawPinScreen();
}

void AudioKWPOSIC::detachOnMain() {
  AudioBaseManager::detachOnMain();
  // The jack is this reader's while it is attached: another reader type
  // taking over gets it free of this reader's audio.
  platform::cancelPreviousPerformRequests(this);
  auto reader = kwposicReader();
  // The delegate goes first, so that callbacks from the reset and the stop no longer reach this
  // adapter.
  reader->setDelegate({});
  reader->resetRezUzovaController();
  reader->stopAudio();
}

void AudioKWPOSIC::getKsn() {
  // Set before the command is posted, so that even an early failure is reported as a KSN failure.
  reading_.store(Reading::Ksn);
  readers::runOnMain([] { kwposicReader()->getKsn(); });
}

// Reads the number without an order, hence the fixed order and random values. What an earlier
// transaction left behind, its PIN and its open online request, is dropped first.
void AudioKWPOSIC::getCardNo() {
  reading_.store(Reading::CardNumber);
  awaitsOnlineResult_.store(false);
  takePin();
  readers::runOnMain([] {
    kwposicReader()->checkCard(platform::Value{
        {"checkCardTimeout", kCheckCardTimeout}, {"orderID", kKwposicNumberOrder}, {"randomNumber", kKwposicNumberRandom}});
  });
}

void AudioKWPOSIC::getCardData() {
  reading_.store(Reading::CardData);
  awaitsOnlineResult_.store(false);
  takePin();
  readers::runOnMain([] {
    // The order is read when the task runs on the main thread, not when getCardData() is called,
    // so it must be in place by then.
    auto order = ModelQKOrder::shareModelOrder();
    kwposicReader()->checkCard(platform::Value{{"checkCardTimeout", kCheckCardTimeout},
                                               {"orderID", orderIdentifier(order->orderId())},
                                               {"randomNumber", order->transLogo()}});
  });
}

// The PIN and its screen go at once on the calling thread; the reader is reset when the main
// thread gets to it.
void AudioKWPOSIC::stopSwipe() {
  awaitsOnlineResult_.store(false);
  takePin();
  withdrawPinScreen();
  readers::runOnMain([] { kwposicReader()->resetRezUzovaController(); });
}

void AudioKWPOSIC::posPaySucceed(bool succeeded) {
  // The exchange lets one answer through for each online request: a second call, or one with no
  // request open, finds false and sends nothing.
  if (!awaitsOnlineResult_.exchange(false)) return;
  readers::runOnMain([succeeded] { kwposicReader()->sendOnlineProcessResult(succeeded ? kApproved : kDeclined); });
}

// ---- Texts and values ----

std::string AudioKWPOSIC::orderIdentifier(const std::string& orderId) { return AudioZEZUD::orderNumberText(orderId); }

std::string AudioKWPOSIC::terminalTime(double instant, std::string_view timeZone) {
  // Calendar years ("yy"): the week-based year ("YY") reads one year on
  // in the last days of December.
  return platform::formatDate(instant, "yyMMddHHmmss", timeZone);
}

// The order's amount is in hundredths: 12345 gives "123.45" and 5 gives "0.05". Orders of type 2
// give "0.01" whatever their amount.
std::string AudioKWPOSIC::orderAmount() {
  auto order = ModelQKOrder::shareModelOrder();
  if (order->orderType() == 2) return "0.01";
  char text[40];
  std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(order->realAmount()) / 100.0);
  return text;
}

void AudioKWPOSIC::setPin(std::string pin) {
  std::lock_guard lock(pinMutex_);
  psdStr_ = std::move(pin);
}

// Swapping leaves psdStr_ empty, so a PIN is handed out once at most. Callers that ignore the
// result use this to discard the PIN.
std::string AudioKWPOSIC::takePin() {
  std::lock_guard lock(pinMutex_);
  std::string pin;
  pin.swap(psdStr_);
  return pin;
}

// The screen is taken out under the lock but withdrawn after it is released, so that whatever the
// withdrawal sets off can take pinMutex_. A second call finds no screen and does nothing.
void AudioKWPOSIC::withdrawPinScreen() {
  std::shared_ptr<PasswordRequest> screen;
  {
    std::lock_guard lock(pinMutex_);
    screen.swap(pinScreen_);
  }
  if (screen) screen->withdraw();
}

// Sends the failure to the handler of the read in reading_, after closing a PIN screen that has
// lost its purpose.
void AudioKWPOSIC::readFailed(const std::string& message) {
  withdrawPinScreen();
  switch (reading_.load()) {
    case Reading::Ksn:
      didGetKsnFaield(message);
      return;
    case Reading::CardNumber:
      didGetCardNoFaield(message);
      return;
    case Reading::CardData:
      didGetCardDataFaield(message);
      return;
  }
}

// ---- The reader's callbacks ----

bool AudioKWPOSIC::implements(RezUzovaControllerDelegate::Callback callback) const {
  using Cb = RezUzovaControllerDelegate::Callback;
  // Only the three named callbacks are declined. A callback added to the enumeration counts as
  // implemented until it is listed here.
  switch (callback) {
    case Cb::onRequestCheckServerConnectivity:
    case Cb::onDevicePlugged:
    case Cb::onDeviceUnplugged:
      return false;
    default:
      return true;
  }
}

void AudioKWPOSIC::onReturnKsn(const platform::Value& ksnDict) {
  const std::string ksn = platform::stringOf(ksnDict, "emvKsn");
  // Only a text of exactly 20 characters is accepted, and its first four are dropped:
  // "ABCD1234567890123456" gives "1234567890123456".
  if (ksn.size() == 20) {
    didGetKsn(ksn.substr(4, 16));
  } else {
    didGetKsnFaield(emv_adapter_texts::kKsnFailed);
  }
}

void AudioKWPOSIC::onWaitingForCard() { didPOSStateTypeChange(1, emv_adapter_texts::kSwipe); }

void AudioKWPOSIC::onReturnCheckCardResult(int result, const platform::Value& cardDataDict) {
  // Separates a plain card-number read from a payment read; inserted and swiped cards take
  // different paths for the two.
  const bool cardNumber = isGetCardNo();
  switch (result) {
    case kKwposicNoCard:
    case kKwposicResult7:
    case kKwposicResult8:
      didPOSStateTypeChange(2, emv_adapter_texts::kTimeout);
      return;
    case kKwposicInserted:
      if (cardNumber) {
        // The number alone needs no EMV transaction; the answer comes in onReturnEmvCardNumber().
        kwposicReader()->getEmvCardNumber();
        return;
      }
      {
        auto order = ModelQKOrder::shareModelOrder();
        // Starts the transaction whose requests the callbacks below answer. Order and random value
        // are read from the order again and should match those sent with checkCard, so the order
        // must not change between the two.
        kwposicReader()->startEmvWithData(platform::Value{{"terminalTime", terminalTime(platform::now())},
                                                          {"checkCardTimeout", kEmvStepTimeout},
                                                          {"setAmountTimeout", kEmvStepTimeout},
                                                          {"selectApplicationTimeout", kEmvStepTimeout},
                                                          {"onlineProcessTimeout", kEmvStepTimeout},
                                                          {"finalConfirmTimeout", kEmvStepTimeout},
                                                          {"orderID", orderIdentifier(order->orderId())},
                                                          {"randomNumber", order->transLogo()}});
      }
      return;
    case kKwposicNotIcc:
      // A card-number read waits for a card number: its failures go there.
      readFailed(emv_adapter_texts::notIccCard());
      return;
    case kKwposicBadSwipe:
      readFailed(emv_adapter_texts::kBadSwipe);
      return;
    case kKwposicSwiped: {
      if (cardNumber) {
        const std::string number = platform::stringOf(cardDataDict, "maskedPAN");
        // The length counts mask characters too: 8 characters are refused, 9 are accepted.
        if (number.size() < 9) {
          didGetCardNoFaield(emv_adapter_texts::kBadCardNumber);
        } else {
          didGetCardNo(number);
        }
        return;
      }
      // Only a card read with its final message can be paid with.
      const std::string finalMessage = platform::stringOf(cardDataDict, "finalMessage");
      if (finalMessage.empty()) {
        didGetCardDataFaield(emv_adapter_texts::kDataError);
        return;
      }
      didGetCardData(cardDataZezudSwipe(finalMessage));
      return;
    }
    case kKwposicNoResponse:
      didPOSStateTypeChange(2, emv_adapter_texts::kNoResponse);
      return;
    default:
      return;
  }
}

void AudioKWPOSIC::onReturnEmvCardNumber(const std::string& cardNumber) {
  // The same lower limit of 9 characters as for a swiped card.
  if (cardNumber.size() < 9) {
    didGetCardNoFaield(emv_adapter_texts::kBadCardNumber);
  } else {
    didGetCardNo(cardNumber);
  }
}

// Answered at once from the current order; the user is not asked for an amount.
void AudioKWPOSIC::onRequestSetAmount() { kwposicReader()->setAmount(orderAmount(), "", kCurrencyCode, 0); }

void AudioKWPOSIC::onRequestSelectApplication(const platform::Value& applications) {
  // Takes the first application without asking; the check makes sure that index 0 exists.
  if (applications.is_array() && !applications.empty()) kwposicReader()->selectApplication(0);
}

// The screen's answer may come on another thread or after the adapter is gone, so it moves to the
// main thread and locks the weak reference there. No value means cancelled, which is not the same
// as an empty PIN: that one is sent on.
void AudioKWPOSIC::onRequestPinEntry() {
  std::weak_ptr<AudioKWPOSIC> weak = self();
  auto screen = askPasswordOnPhone([weak](std::optional<std::string> pin) {
    readers::runOnMain([weak, pin] {
      auto adapter = weak.lock();
      if (!adapter) return;
      if (!pin) {
        kwposicReader()->cancelPinEntry();
        adapter->didPOSStateTypeChange(2, emv_adapter_texts::kCancelled);
        return;
      }
      // Stored before it is sent, because the reader may go on to onRequestOnlineProcess(), which
      // takes the PIN from here.
      adapter->setPin(*pin);
      kwposicReader()->sendPinEntryResult(*pin);
    });
  });
  // Kept so that withdrawPinScreen() can close the screen if the transaction ends before the user
  // has answered.
  std::lock_guard lock(pinMutex_);
  pinScreen_ = std::move(screen);
}

// Confirms without asking the user, once kFinalConfirmDelay has passed.
void AudioKWPOSIC::onRequestFinalConfirm() {
  // The reader waits for the confirmation: the pause before it is work
  // under way, until the controller holds the command's own wait.
  platform::holdWorkFor(
      "the EMV reader's adapter confirms the transaction", kFinalConfirmDelay, platform::RunLoop::current(),
      [] { kwposicReader()->sendFinalConfirmResult(true); }, this, "sendFinalConfirmResult");
}

void AudioKWPOSIC::onRequestOnlineProcess(const std::string& tlv) {
  auto items = kwposicReader()->decodeTlv(tlv);
  // When tag 70 is present its contents replace the outer items, so finalMessage is then looked
  // for only inside it.
  if (auto inner = items.find("70"); inner != items.end()) items = kwposicReader()->decodeTlv(inner->second);
  // Taken before the message is checked, so the PIN does not stay behind when the data turns out
  // unusable.
  const std::string pin = takePin();
  // Raised before the listener hears anything, since it may call posPaySucceed() from within the
  // call, and that sends nothing while the flag is down.
  awaitsOnlineResult_.store(true);
  auto finalMessage = items.find("finalMessage");
  if (finalMessage == items.end() || finalMessage->second.empty()) {
    didGetCardDataFaield(emv_adapter_texts::kDataError);
    return;
  }
  // An empty PIN is passed on as no PIN at all.
  didGetCardData(cardDataZezudChip(finalMessage->second), pin.empty() ? std::nullopt : std::optional<std::string>(pin));
}

void AudioKWPOSIC::onReturnTransactionResult(int result, const platform::Value& /*data*/) {
  takePin();
  awaitsOnlineResult_.store(false);
  // The transaction is over: a PIN typed now would go nowhere.
  withdrawPinScreen();
  // Only the three results named here change the state; any other result just clears what the
  // transaction left.
  if (result == kKwposicTerminated) didPOSStateTypeChange(2, emv_adapter_texts::kTerminated);
  if (result == kKwposicSetAmountTimeout) didPOSStateTypeChange(2, emv_adapter_texts::kTimeout);
  // The card taken out ends the read: nothing more comes from the reader.
  if (result == kKwposicCardRemoved) didPOSStateTypeChange(2, emv_adapter_texts::kCardRemoved);
}

void AudioKWPOSIC::onRequestDisplayText(int displayText) {
  if (displayText != kKwposicDisplayTerminated) return;
  withdrawPinScreen();
  didPOSStateTypeChange(2, emv_adapter_texts::kTerminated);
}

void AudioKWPOSIC::onError(int errorType, const std::string& /*errorMessage*/) {
  if (errorType == kKwposicCommError) {
    readFailed(emv_adapter_texts::kKsnFailed);
  } else if (errorType == kKwposicBusy) {
    // The reader still works on an earlier command and refused this one:
    // the read does not start (or cannot go on), which the user is told.
    readFailed(emv_adapter_texts::kBusy);
  } else if (errorType == kKwposicNotStarted) {
    // The audio is started again and the listener hears nothing of this error.
    kwposicReader()->startAudio();
  } else if (errorType >= 0 && errorType <= kKwposicLastInputError) {
    // These errors go straight to the handlers and not through readFailed(), so a PIN screen is
    // not withdrawn here.
    if (isGetCardNo()) {
      didGetCardNoFaield(emv_adapter_texts::kDataError);
    } else {
      didGetCardDataFaield(emv_adapter_texts::kDataError);
    }
  }
}

void AudioKWPOSIC::onNoDeviceDetected() { didGetKsnFaield(emv_adapter_texts::kNoDevice); }

void AudioKWPOSIC::onBatteryLow(int batteryStatus) { emv_adapter_texts::showBatteryAlert(batteryStatus); }
