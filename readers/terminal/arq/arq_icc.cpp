/*
 * Asks the terminal for the state of its card slot and hands the status bytes back undecoded. The
 * wrapper supplies a local buffer of the right size, so the argument checks matter only to direct
 * callers of the lower class.
 */
#include "readers/terminal/arq/arq_icc.h"

#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

int ArqIccCpp::iccPresent(std::uint8_t* status, int capacity) {
  constexpr const char* tag = "ArqIccCpp.iccPresent";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!status) {
    Log::e(tag, "Bad args: status == null");
    return -2;
  }
  if (capacity < kStatusBytes) {
    Log::e(tag, "Bad args: status.length = %d < 5", capacity);
    return -2;
  }
  t->setArqTimeOut();
  if (exchange(0x04, 0x01, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  // Needs both a zero code and all 5 bytes; a short answer is logged with respond = 0 and ends in
  // -3.
  if (respond == 0 && t->getFrameData(status, capacity, 0, kStatusBytes) == kStatusBytes) return 0;
  Log::e(tag, "unknown error: respond = %d", respond);
  return -3;
}

// ---- ArqIcc ----

ArqIcc::ArqIcc(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqIccCpp>(arqInstallGroup(transmit))) {}

ArqIcc::~ArqIcc() = default;

int ArqIcc::iccPresent(std::optional<platform::bytes::Bytes>& status) {
  std::uint8_t bytes[ArqIccCpp::kStatusBytes];
  const int result = pCppObj->iccPresent(bytes, sizeof bytes);
  if (result == 0) status = platform::bytes::Bytes(bytes, bytes + sizeof bytes);
  return result;
}
