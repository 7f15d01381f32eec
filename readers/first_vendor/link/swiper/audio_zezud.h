// The reader facade's adapter for the first vendor's audio-jack swiper,
// reader type 4: it reads the key serial number, a card number or the card
// data for a payment through the swiper's controller and turns the
// controller's callbacks into the facade's reports. The PIN is never taken
// on this reader: the facade asks for it on the phone.
//
// The facade may call in from any thread (the jack's listener reports on
// the audio thread); the adapter drives the controller on the main thread,
// where the controller's callbacks, and so its reports, come too.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "readers/facade/audio_base_manager.h"
#include "readers/first_vendor/link/swiper/dozuzuz_controller_delegate.h"

class AudioZEZUD : public AudioBaseManager, public DOzuzuzControllerDelegate {
 public:
  static constexpr int kPosType = 4;

  // The one adapter (reader type 4), the delegate of the swiper's controller.
  static std::shared_ptr<AudioZEZUD> sharedAudioPosInstance();
  AudioZEZUD();

  // The adapter becomes the controller's delegate, and the manager is kept.
  void setListener(std::weak_ptr<NVPOSDelegate> listener) override;
  // The controller's key serial number request.
  void getKsn() override;
  // A swipe for the card number (random number "30" x 16, data "000000").
  void getCardNo() override;
  // A swipe for the current order: any running command stopped, the order
  // number's digit codes as the random number, the transaction log number
  // as data.
  void getCardData() override;
  void stopSwipe() override;
  bool isGetCardNo() const { return isGetCardNo_.load(); }

  // The random-number text of an order number: each character c as the
  // decimal number (c - 48) + 30 ("30" to "39" for the digits).
  static std::string orderNumberText(const std::string& orderId);
  // The facade's text of a decode result.
  static std::string decodeResultText(int result);

  // ---- DOzuzuzControllerDelegate ----
  void onGetFirmwareVersionCompleted(const std::string&) override {}
  void onGetKsnCompleted(const std::string& ksn) override;
  void onGetBatteryVoltageCompleted(const std::string&) override {}
  void onWaitingForDevice() override {}
  void onWaitingForCardSwipe() override;
  void onCardSwipeDetected() override {}
  void onDecodingStart() override {}
  void onInterrupted() override;
  void onIllegalStateError() override {}
  void onTimeout() override;
  void onDecodeError(int decodeResult) override;
  void onDecodeCompleted(const platform::Value& decodeData) override;
  void onError(int errorCode, const std::string& message) override;
  void onNoDeviceDetected() override {}

 protected:
  // Detaching, on the main thread: the controller is left without a
  // delegate, its running request given up (without its resends and
  // time-out) and its audio stopped: the jack is free for the reader type
  // that takes over.
  void detachOnMain() override;

 private:
  std::atomic<bool> isGetCardNo_{false};
};

// Registers the swiper's adapter for reader type 4 with the facade.
void registerAudioZEZUD();
