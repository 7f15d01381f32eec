// The Bluetooth reader's reading of the 'm' reply frames: the command set's
// parse rules (tavro_reply.h), except where the Bluetooth reader answers
// otherwise — the key serial number and EMV replies by reader kind, the
// card number as plain text, the terminal information record with its key
// flags, and the parameter-page and IC-response answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "readers/second_vendor/audio/tavro_reply.h"

namespace tavro {

// What the Bluetooth parse reads of the command API's state.
struct BluetoothReplyLink {
  int deviceKind = -1;       // 5: the second layout of the KSN and EMV replies
  int extCtrlMode = 0;       // of the 0x93 card command
  int emvMode = 0;           // of the EMV card command
  std::optional<std::array<std::uint8_t, 4>> expectedMac;
  bool caKeyUpdate = false;  // a CA-key download runs
  int printPackages = 0;
};

// The reader kind that selects the second layout.
inline constexpr int kDeviceKindSecondLayout = 5;

// Parses an accepted frame ('m' to check byte) into `res` (cleared first).
// Of the effects the Bluetooth command API acts on the reports (KSN and
// decode for kind 5, device kind, parameter page, IC response), the CA-key
// download's next page or end, and the next print package; `keyPageError`
// is the status of a refused CA-key page.
int parseBluetoothReply(ByteView frame, const BluetoothReplyLink& link, TavroResult& res, ReplyEffects& effects,
                        std::optional<int>* keyPageError = nullptr);

}  // namespace tavro
