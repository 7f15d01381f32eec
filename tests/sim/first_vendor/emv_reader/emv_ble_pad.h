// The simulated first-vendor PIN pad on the Bluetooth LE radio: the
// reader's data service, a name that begins "DireRuz", and the EMV
// firmware behind it. It answers the phone's start-up command, hears Init
// byte-stuffed and channel frames as they are, and notifies its answers
// (frames of the one-byte protocol byte-stuffed, channel frames as they
// are), a little after each write. Its card flows take the PIN on its own
// keypad and show amounts.
#pragma once

#include <memory>
#include <string>

#include "tests/sim/first_vendor/ble_link_reader.h"
#include "tests/sim/first_vendor/emv_reader/emv_card_flow.h"
#include "tests/sim/first_vendor/emv_reader/emv_reader_firmware.h"

namespace sim {

class EmvBlePad : public BleLinkReader {
 public:
  static constexpr const char* kName = "DireRuz-R360";
  static constexpr const char* kIdentifier = "7A3C9E10-0301-4000-8000-0000DEADBEEF";
  // How long the pad takes to answer a write.
  static constexpr double kAnswerDelay = 0.01;

  static std::shared_ptr<EmvBlePad> create();
  EmvBlePad();

  EmvReaderFirmware& firmware() { return firmware_; }
  EmvCardFlow& cards() { return cards_; }

  // Comes in range (and advertises), or is switched off: its link drops
  // and what it was doing ends, so that it comes back idle.
  void switchOn();
  void switchOff();

  std::optional<ble::Error> onWrite(const std::string& characteristic, const Bytes& data, bool withResponse) override;

 private:
  void hearWrite(const Bytes& data);
  void transmit(const Bytes& frame);

  EmvReaderFirmware firmware_;
  EmvCardFlow cards_;
};

}  // namespace sim
