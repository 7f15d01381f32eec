// A first-vendor Bluetooth LE PIN pad with old firmware on the simulated
// radio: the first vendor's data service (answers notified on "FFA1", the
// phone writes on "FFA2") with the old-firmware pad's firmware. Its name
// begins "DireRuz". Its answers go out from a thread of its own, in order;
// the link can be refused or dropped from its side.
#pragma once

#include <memory>

#include "platform/foundation/thread.h"
#include "tests/sim/first_vendor/ble_link_reader.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_firmware.h"

namespace sim {

class OldPadPeripheral : public BleLinkReader {
 public:
  struct Options {
    std::string identifier = "7D2E1B40-0000-4000-8000-0000000D1E00";
    std::string name = "DireRuz-P27";
  };

  OldPadPeripheral();
  explicit OldPadPeripheral(const Options& options);
  ~OldPadPeripheral() override;

  OldPadFirmware& firmware() { return firmware_; }
  // Connections fail while set.
  void refuseConnections(bool refuse) { setRefusesConnections(refuse); }

  // The firmware's answer to Init (firmware 3.34) as the pad sends it, or
  // with one byte of it changed on the way, so that its check byte no
  // longer matches: a frame to script with firmware().replyTo(0x50, ...).
  static Bytes firmwareAnswer(bool damaged = false);

 private:
  static BleLinkReader::Options linkOptions(const Options& options);

  OldPadFirmware firmware_;
  // Declared last: stopped first, before the firmware it runs goes.
  platform::Thread thread_{"OldPadPeripheral"};
};

}  // namespace sim
