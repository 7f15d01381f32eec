/*
 * Builds a PIN entry request, waits while a person types on the terminal, and returns the 8-byte
 * block from the answer. The parameter struct writes itself into a work area, and both public
 * entries lead to one shared routine, where a flag picks the command and adds the lead and extra
 * bytes. The struct must be filled before the call, because its time-out also sets how long the
 * exchange waits.
 */
#include "readers/terminal/arq/arq_input.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

namespace {

// The terminal's own limit plus one second for the link, as every command
// the holder answers on the terminal has: a PIN confirmed just before the
// terminal gives up still has its answer to travel.
int pinExchangeTimeOut(int seconds) {
  // 60 seconds give 61,000 ms. The sum needs 64 bits: 2,147,483 seconds come to 2,147,484,000 ms,
  // past INT_MAX, and are clamped to it.
  const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000 + 1000;
  return static_cast<int>(std::clamp<std::int64_t>(ms, INT_MIN, INT_MAX));
}

}  // namespace

int PinInput_II::setLimitLen(std::uint8_t value) {
  if (value < 4 || value > 12) return -1;
  limitLen = value;
  return 0;
}

int PinInput_II::setPan(const std::string& value) {
  if (value.empty()) return 0;
  // 122 characters and the 6 bytes before them fill the 128-byte work area exactly, and the count
  // fits the one-byte panLen.
  if (static_cast<int>(value.size()) > kMaxPan) return -1;
  pan = value;
  panLen = static_cast<std::uint8_t>(value.size());
  return 0;
}

int PinInput_II::outParam(std::uint8_t* buffer, int position) const {
  std::uint8_t* p = buffer + position;
  p[0] = static_cast<std::uint8_t>(x);
  p[1] = static_cast<std::uint8_t>(y);
  p[2] = static_cast<std::uint8_t>(type);
  // One byte carries at most 255: a time-out of 300 is sent as 255, while pinEntry still waits
  // 301,000 ms.
  p[3] = static_cast<std::uint8_t>(timeOutS < 256 ? timeOutS : 255);
  p[4] = limitLen;
  p[5] = panLen;
  // Both fields are public and can disagree; taking the smaller keeps the copy from reading past
  // the end of pan.
  const int length = std::min<int>(panLen, static_cast<int>(pan.size()));
  std::memcpy(p + 6, pan.data(), static_cast<std::size_t>(length));
  return 6 + length;
}

int ArqInputCpp::pinInput(const PinInput_II* pin, std::uint8_t* buffer, int capacity) {
  return pinEntry(false, 0, pin, 0, nullptr, buffer, capacity);
}

int ArqInputCpp::commPinInput(int lead, const PinInput_II* pin, int extraLength,
                              const std::uint8_t* extra, std::uint8_t* buffer, int capacity) {
  return pinEntry(true, lead, pin, extraLength, extra, buffer, capacity);
}

int ArqInputCpp::pinEntry(bool withLead, int lead, const PinInput_II* pin, int extraLength,
                          const std::uint8_t* extra, std::uint8_t* buffer, int capacity) {
  const char* tag = withLead ? "ArqInputCpp.commPinInput" : "ArqInputCpp.pinInput";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  // Must come before the next step, which reads the time-out through pin.
  if (!pin || !buffer) {
    Log::e(tag, "Bad args: result = %d", -2);
    return -2;
  }
  t->setArqTimeOut(pinExchangeTimeOut(pin->timeOutS));
  t->setPersonWait("the terminal waits for its PIN");
  if (withLead) t->write(lead);
  std::uint8_t work[PinInput_II::kWorkArea];
  t->appendParameter(work, pin->outParam(work, 0));
  if (withLead) {
    // A null pointer or a length of 0 or less counts as no extra bytes, but the length field is
    // still sent.
    const int length = extra && extraLength > 0 ? extraLength : 0;
    t->appendParameterDec2Bcd(length, 2);
    t->appendParameter(extra, length);
  }
  if (exchange(withLead ? 0x06 : 0xE3, withLead ? 0x08 : 0x03, *t, tag) < 0) return -1;
  // Tested before the general code check, which would turn these refusals into a plain -3.
  if (const int code83 = t->check83TypeRespond()) return code83;
  const int respond = t->getFrameRespond();
  int ret = 0;
  if (respond == 0) {
    const int length = t->getFrameDataLen();
    // The block must be exactly 8 bytes; a longer answer is refused, not cut. ret then stays 0 in
    // the log line below.
    if (length != 8) Log::e(tag, withLead ? "Frame data length = %d != 8" : "Frame data length = %d  != 8", length);
    else if ((ret = t->getFrameData(buffer, capacity, 0, 8)) == 8) return 0;
  }
  Log::e(tag, withLead ? "serious error: respond = %d , ret = %d." : "serious error: respond = %d ret = %d ",
         respond, ret);
  return -3;
}

// ---- ArqInput ----

ArqInput::ArqInput(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqInputCpp>(arqInstallGroup(transmit))) {}

ArqInput::~ArqInput() = default;

int ArqInput::pinInput(const PinInput_II* pin, std::optional<platform::bytes::Bytes>& returnPin) {
  std::uint8_t block[8];
  const int result = pCppObj->pinInput(pin, block, sizeof block);
  if (result == 0) returnPin = platform::bytes::Bytes(block, block + 8);
  return result;
}

int ArqInput::commPinInput(int lead, const PinInput_II* pinInput,
                           const std::optional<platform::bytes::Bytes>& iPara,
                           std::optional<platform::bytes::Bytes>& returnPin) {
  std::uint8_t block[8];
  // An absent parameter block and an empty one produce the same request, since both give length 0.
  const int result = pCppObj->commPinInput(lead, pinInput, iPara ? static_cast<int>(iPara->size()) : 0,
                                           iPara ? iPara->data() : nullptr, block, sizeof block);
  if (result == 0) returnPin = platform::bytes::Bytes(block, block + 8);
  return result;
}
