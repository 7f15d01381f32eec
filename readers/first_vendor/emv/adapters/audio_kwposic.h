// The reader facade's adapter for the first vendor's audio-jack EMV reader,
// reader type 6. It reads the key serial number, a card number, and the
// card data of a payment through the reader's public controller: a swiped
// card gives its data at once (the phone then asks for the PIN); an
// inserted chip card runs a transaction in which the adapter gives the
// amount, picks the first application, takes the PIN on the phone's PIN
// screen and confirms, and reports the card data when the reader asks for
// the online authorisation. The payment's outcome goes back to the chip
// card's transaction. A read that ends before the PIN is typed (the card
// taken out, the transaction over, a cancel) takes its PIN screen away.
//
// The facade may call from any thread; the adapter drives the controller
// on the main thread, where the controller's callbacks come too.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "readers/facade/audio_base_manager.h"
#include "readers/facade/pin_entry.h"
#include "readers/first_vendor/emv/rez_uzova_controller_delegate.h"

class AudioKWPOSIC : public AudioBaseManager, public RezUzovaControllerDelegate {
 public:
  static constexpr int kPosType = 6;
  static constexpr int kCheckCardTimeout = 15;
  static constexpr int kEmvStepTimeout = 30;
  static constexpr const char* kCurrencyCode = "156";
  static constexpr const char* kApproved = "8A023030";
  static constexpr const char* kDeclined = "8A023035";
  static constexpr double kFinalConfirmDelay = 0.3;

  // The one adapter: made the reader's delegate, plug detection on, audio
  // started.
  static std::shared_ptr<AudioKWPOSIC> sharedAudioPosInstance();
  AudioKWPOSIC();

  // The adapter takes the reader's callbacks again (which resets the
  // reader) and its audio starts.
  void setListener(std::weak_ptr<NVPOSDelegate> listener) override;
  void getKsn() override;
  void getCardNo() override;
  void getCardData() override;
  void stopSwipe() override;
  // The online result, approved or declined, to a chip card's transaction
  // that waits for it; nothing otherwise (a swiped card has none: a reader
  // of old firmware would wait on it for an answer that never comes).
  void posPaySucceed(bool succeeded) override;

  bool isGetCardNo() const { return reading_.load() == Reading::CardNumber; }
  // The order number's characters as decimal texts of (code - 48 + 30).
  static std::string orderIdentifier(const std::string& orderId);
  // The terminal time of a transaction: yyMMddHHmmss in the zone (the
  // device's when empty).
  static std::string terminalTime(double instant, std::string_view timeZone = {});
  // The amount the reader is given for the current order, in yuan.
  static std::string orderAmount();

  // ---- RezUzovaControllerDelegate ----
  bool implements(RezUzovaControllerDelegate::Callback callback) const override;
  void onReturnKsn(const platform::Value& ksnDict) override;
  void onWaitingForCard() override;
  void onReturnCheckCardResult(int result, const platform::Value& cardDataDict) override;
  void onReturnEmvCardNumber(const std::string& cardNumber) override;
  void onRequestSetAmount() override;
  void onRequestSelectApplication(const platform::Value& applications) override;
  void onRequestPinEntry() override;
  void onRequestFinalConfirm() override;
  void onRequestOnlineProcess(const std::string& tlv) override;
  void onReturnTransactionResult(int result, const platform::Value& data) override;
  void onRequestDisplayText(int displayText) override;
  void onError(int errorType, const std::string& errorMessage) override;
  void onNoDeviceDetected() override;
  void onBatteryLow(int batteryStatus) override;

 protected:
  // Detaching: a transaction under way is given up at once (its PIN
  // screen taken away, its confirmation not sent); on the main thread the
  // reader is left without a delegate, its delayed steps cancelled, and its
  // audio stops, leaving the jack to the next reader.
  void detachAtOnce() override;
  void detachOnMain() override;

 private:
  // What the manager waits for.
  enum class Reading { Ksn, CardNumber, CardData };

  std::shared_ptr<AudioKWPOSIC> self();
  // A failure of the read under way, reported where the manager waits.
  void readFailed(const std::string& message);
  void setPin(std::string pin);
  std::string takePin();
  // The read has ended before the PIN was typed: its PIN screen goes.
  void withdrawPinScreen();

  std::atomic<Reading> reading_{Reading::Ksn};
  // A chip card's transaction waits for the online result.
  std::atomic<bool> awaitsOnlineResult_{false};
  std::mutex pinMutex_;
  // The PIN typed on the phone during a chip transaction, until the card
  // data goes out with it.
  std::string psdStr_;
  // The phone's PIN screen of the running chip transaction.
  std::shared_ptr<PasswordRequest> pinScreen_;
};

// Registers the adapter for reader type 6 with the facade.
void registerAudioKWPOSIC();
