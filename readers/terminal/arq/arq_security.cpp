/*
 * Asks the terminal for its security status and passes the bytes on uninterpreted, through a fixed
 * buffer that is copied out only on success.
 */
#include "readers/terminal/arq/arq_security.h"

#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

int ArqSecurityCpp::getStatus(std::uint8_t* buffer, int capacity) {
  constexpr const char* tag = "ArqSecurityCpp.getStatus";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!buffer) {
    Log::e(tag, "Bad args: stabuf == null.");
    return -2;
  }
  t->setArqTimeOut();
  if (exchange(0x07, 0x01, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond == 0x0701) {
    Log::e(tag, "get security status failed.");
    return -3;
  }
  int ret = 0;
  if (respond == 0) {
    // The length must be exactly 8. Any other length is logged and ends in -4, although the
    // response code was 0.
    const int length = t->getFrameDataLen();
    if (length != 8) Log::e(tag, "Frame data length = %d", length);
    else if ((ret = t->getFrameData(buffer, capacity, 0, 8)) == 8) return 0;
  }
  // Also reached with response code 0, when the length was wrong or the copy fell short. `ret` is
  // 0 if no copy was tried.
  Log::e(tag, "unknown error: respond = %d  ret = %d", respond, ret);
  return -4;
}

ArqSecurity::ArqSecurity(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqSecurityCpp>(arqInstallGroup(transmit))) {}

ArqSecurity::~ArqSecurity() = default;

int ArqSecurity::getStatus(std::optional<platform::bytes::Bytes>& status) {
  // Exactly the size of one status, which is also the smallest capacity that can succeed.
  std::uint8_t scratch[8];
  const int result = pCppObj->getStatus(scratch, sizeof scratch);
  if (result == 0) status = platform::bytes::Bytes(scratch, scratch + 8);
  return result;
}
