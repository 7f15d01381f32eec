// PIN entry on the terminal's keypad: the plain PIN entry (type 0xE3) and
// the PIN entry of the encryption group (type 0x06), both answering an
// 8-byte PIN block.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

// One PIN entry's parameters.
struct PinInput_II {
  // The block goes into a work area of this size: 6 bytes, then the
  // account number.
  static constexpr int kWorkArea = 128;
  static constexpr int kMaxPan = kWorkArea - 6;

  int x = 0;
  int y = 0;
  int type = 0;
  int timeOutS = 60;
  std::uint8_t limitLen = 12;
  std::uint8_t panLen = 0;
  std::string pan;

  void setX(int value) { x = value; }
  void setY(int value) { y = value; }
  void setType(int value) { type = value; }
  void setTimeOutS(int value) { timeOutS = value; }
  int getTimeOutS() const { return timeOutS; }
  // 0 for a limit of 4 to 12; otherwise -1 and the limit stays.
  int setLimitLen(std::uint8_t value);
  // The account number's characters: an empty text changes nothing; more
  // than 122 characters give -1 and change nothing.
  int setPan(const std::string& value);
  // Writes the parameter block (x, y, type, time-out in seconds up to 255,
  // limit, account number length, account number) at `position`: its
  // length, 6 + panLen.
  int outParam(std::uint8_t* buffer, int position) const;
};

// Results: 0 with the 8-byte PIN block; -1 exchange failed; -2 no
// parameters or buffer; -3000 - nn for a response code 0x83nn; -3 for any
// other code or answer. The exchange waits the entry's time-out and one
// second more for the link.
class ArqInputCpp : public ArqServerFunction {
 public:
  using ArqServerFunction::ArqServerFunction;

  int pinInput(const PinInput_II* pin, std::uint8_t* buffer, int capacity);
  // The lead byte, the block, then the extra bytes with their 2-byte BCD
  // length (00 00 without them).
  int commPinInput(int lead, const PinInput_II* pin, int extraLength, const std::uint8_t* extra,
                   std::uint8_t* buffer, int capacity);

 private:
  // The two entries differ only by the lead byte and the extra bytes.
  int pinEntry(bool withLead, int lead, const PinInput_II* pin, int extraLength,
               const std::uint8_t* extra, std::uint8_t* buffer, int capacity);
};

class ArqInput {
 public:
  explicit ArqInput(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqInput();

  // The PIN block is returned only on success.
  int pinInput(const PinInput_II* pin, std::optional<platform::bytes::Bytes>& returnPin);
  int commPinInput(int lead, const PinInput_II* pinInput,
                   const std::optional<platform::bytes::Bytes>& iPara,
                   std::optional<platform::bytes::Bytes>& returnPin);

 private:
  std::unique_ptr<ArqInputCpp> pCppObj;
};
