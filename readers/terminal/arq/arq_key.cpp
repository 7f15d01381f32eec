/*
 * Sends the keypad requests to the terminal and turns its replies into result codes and bytes. A
 * command takes the current transceiver, gives it the waiting time and the parameters, runs the
 * exchange, and then reads the response code and the data from that same object, so parameters
 * must be written before the exchange and the reply read after it. The wrapper class at the end
 * lends its own scratch buffers to these commands and copies the bytes out only when the result
 * says there are some.
 */
#include "readers/terminal/arq/arq_key.h"

#include <algorithm>
#include <climits>

#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

namespace {

constexpr std::uint8_t kKeyType = 0x02;

// The terminal's wait plus one second.
int keyExchangeTimeOut(int timeOut) {
  // The sum is formed in 64 bits because adding 1000 to an int near its maximum would overflow. A
  // wait of 30000 gives 31000, while INT_MAX stays INT_MAX.
  return static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(timeOut) + 1000, INT_MAX));
}

// The codes the key commands share: -3, -4, and for the commands the user
// can quit with ESC -5; 0 when it is none of them.
int keyCommonFailure(int respond, const char* tag, bool escapeQuits) {
  if (respond == 0x0201) {
    Log::e(tag, "get key failed.");
    return -3;
  }
  if (respond == 0x0202) {
    Log::e(tag, "TimeOut: No Key Pressed.");
    return -4;
  }
  // Without escapeQuits, 0x0203 falls through to 0, and the caller then handles it with its own
  // unknown codes.
  if (escapeQuits && respond == 0x0203) {
    Log::e(tag, "user press ESC to quit.");
    return -5;
  }
  return 0;
}

}  // namespace

int ArqKeyCpp::getKey(std::uint8_t* keyval, int timeOut) {
  constexpr const char* tag = "ArqKeyCpp.getKey";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!keyval) {
    Log::e(tag, "Bad args: keyval == null");
    return -2;
  }
  t->setArqTimeOut(keyExchangeTimeOut(timeOut));
  t->setPersonWait("the terminal waits for a key");
  t->appendParameterDec2Bcd(timeOut, 4);
  if (exchange(kKeyType, 0x01, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  // Zero from the helper means only that no shared failure matched, so the response code still has
  // to be compared with 0 below.
  if (const int failure = keyCommonFailure(respond, tag, false)) return failure;
  if (respond == 0 && t->getFrameData(keyval, 1, 0, 1) == 1) return 0;
  Log::e(tag, "unknown error: respond = %d", respond);
  return -5;
}

int ArqKeyCpp::getAsciiStr(int x, int y, int minLen, int maxLen, int display, int mode,
                           int timeOut, std::uint8_t* buffer, int capacity) {
  constexpr const char* tag = "ArqKeyCpp.getAsciiStr";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!buffer) {
    Log::e(tag, "Bad args: buf == null");
    return -2;
  }
  t->setArqTimeOut(keyExchangeTimeOut(timeOut));
  for (int b : {x, y, minLen, maxLen, display, mode}) t->write(b);
  t->appendParameterDec2Bcd(timeOut, 4);
  if (exchange(kKeyType, 0x02, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (const int failure = keyCommonFailure(respond, tag, true)) return failure;
  if (respond == 0) {
    // The count is held in one byte, so it can't exceed 255. The characters start at offset 1,
    // right after it: a reply of 3, 'A', 'B', 'C' returns 3 with the three letters in the buffer.
    std::uint8_t count = 0;
    if (t->getFrameData(&count, 1, 0, 1) == 1 && t->getFrameData(buffer, capacity, 1, count) == count)
      return count;
  }
  Log::e(tag, "unknown error: respond = %d", respond);
  return -6;
}

int ArqKeyCpp::getTransAmount(int x, int y, int timeOut, std::uint8_t* buffer, int capacity) {
  constexpr const char* tag = "ArqKeyCpp.getTransAmount";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!buffer) {
    Log::e(tag, "Bad args: buf == null");
    return -2;
  }
  t->setArqTimeOut(keyExchangeTimeOut(timeOut));
  t->write(x);
  t->write(y);
  t->appendParameterDec2Bcd(timeOut, 4);
  if (exchange(kKeyType, 0x03, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (const int failure = keyCommonFailure(respond, tag, true)) return failure;
  if (respond == 0) {
    // The length is compared exactly, since asking for 6 bytes alone would not reveal a longer
    // reply.
    if (t->getFrameDataLen() != 6) Log::e(tag, "Frame data length != 6");
    else if (t->getFrameData(buffer, capacity, 0, 6) == 6) return 0;
  }
  Log::e(tag, "unknown error: respond = %d", respond);
  return -6;
}

// ---- ArqKey ----

ArqKey::ArqKey(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqKeyCpp>(arqInstallGroup(transmit))) {}

ArqKey::~ArqKey() = default;

int ArqKey::getKey(std::uint8_t* key, int inTimeInterval) {
  return pCppObj->getKey(key, inTimeInterval);
}

int ArqKey::getAsciiStrNWriteAtX(int x, int Y, int minLen, int maxLen, int display, int mode,
                                 int inTimeInterval,
                                 std::optional<platform::bytes::Bytes>& returnKeyValues) {
  // 256 bytes hold the longest text a one-byte count can announce, 255.
  std::uint8_t scratch[256];
  const int result = pCppObj->getAsciiStr(x, Y, minLen, maxLen, display, mode, inTimeInterval,
                                          scratch, sizeof scratch);
  // A count of 0 leaves the caller's object as it was, so it should be judged by the result and
  // not by its old content.
  if (result > 0) returnKeyValues = platform::bytes::Bytes(scratch, scratch + result);
  return result;
}

int ArqKey::getTransAmountAtX(int x, int Y, int inTimeInterval,
                              std::optional<platform::bytes::Bytes>& returnKeyValues) {
  std::uint8_t scratch[256];
  const int result = pCppObj->getTransAmount(x, Y, inTimeInterval, scratch, sizeof scratch);
  if (result == 0) returnKeyValues = platform::bytes::Bytes(scratch, scratch + 6);
  return result;
}
