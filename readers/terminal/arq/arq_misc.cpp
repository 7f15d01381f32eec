/*
 * Carries out the terminal's small housekeeping commands, one request and one answer per call. A
 * command takes the current transceiver, checks its arguments, sets the time-out, appends its
 * parameters in the order the terminal reads them, exchanges the frame and only then reads the
 * response code and data. A missing transceiver or a failed exchange gives -1, and lower numbers
 * depend on the command. The ArqMisc methods at the end forward to these, using stack buffers
 * where data comes back and handing out a copy on success.
 */
#include "readers/terminal/arq/arq_misc.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "readers/terminal/arq/arq_converts.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

namespace {

constexpr std::uint8_t kMiscType = 0x0B;

// Time-outs are worked out in 64 bits and cut to INT_MAX here, so a long one cannot turn negative.
int miscClampTimeOut(std::int64_t milliseconds) {
  return static_cast<int>(std::min<std::int64_t>(milliseconds, INT_MAX));
}

// The rules of an NV memory read or write: 0, or -2 (logged).
int miscCheckedMemoryArgs(const void* buffer, int size, int offset, int count,
                          const char* missingText, const char* sizeFormat) {
  if (!buffer) {
    Log::e(ArqMiscCpp::TAG, "%s", missingText);
    return -2;
  }
  // A negative count passes this test and is caught by the next one. A count of 0 passes both.
  if (size < count) {
    // sizeFormat serves as the printf format itself, so a caller's text must hold exactly two int
    // conversions, for the size and then the count.
    Log::e(ArqMiscCpp::TAG, sizeFormat, size, count);
    return -2;
  }
  if (offset < 0 || count < 0) {
    Log::e(ArqMiscCpp::TAG, "Bad args: offset = %d  len = %d", offset, count);
    return -2;
  }
  return 0;
}

}  // namespace

// The answer is awaited for the whole length of the sound plus a margin, so the time-out is worked
// out from the arguments.
int ArqMiscCpp::buzzerCtl(int repeat, int onTime, int offTime) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  if (onTime < 0 || offTime < 0 || repeat < 1) {
    Log::e(TAG, "Bad args: ontime/offtime < 0 or repeat < 1");
    return -2;
  }
  // Widened before adding and multiplying, since even two large int times would overflow.
  const std::int64_t total = static_cast<std::int64_t>(repeat) * (static_cast<std::int64_t>(onTime) + offTime);
  // Three times 200 ms on and 100 ms off make 900, below 1000, so the wait is 1500. Five times
  // make 1500, so the wait is 2000.
  t->setArqTimeOut(total < 1000 ? 1500 : miscClampTimeOut(total + 500));
  t->appendParameter(static_cast<std::uint8_t>(repeat));
  t->appendParameterDec2Bcd(onTime, 4);
  t->appendParameterDec2Bcd(offTime, 4);
  if (exchange(kMiscType, 0x01, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond != 0) {
    Log::e(TAG, "unknown error: respond = %d", respond);
    return -3;
  }
  return 0;
}

int ArqMiscCpp::led(int id, int state) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  if (id < 1 || id > 4) {
    Log::e(TAG, "Bad args: id = %d", id);
    return -2;
  }
  t->setArqTimeOut();
  t->appendParameter(static_cast<std::uint8_t>(id));
  t->appendParameter(static_cast<std::uint8_t>(state));
  if (exchange(kMiscType, 0x02, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond != 0) {
    Log::e(TAG, "unknown error: respond =%d  ret = %d ", respond, 0);
    return -3;
  }
  Log::e(TAG, "led control success.");
  return 0;
}

int ArqMiscCpp::setDate(const char* date) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  // Only the length is checked here. Whether the characters form a date is left to the terminal,
  // which answers 0x0B01 if not.
  if (!date || std::strlen(date) != 14) {
    Log::e(TAG, "Bad Args: date = %s", date ? date : "(null)");
    return -2;
  }
  t->setArqTimeOut();
  // Exactly the 14 characters are sent, without the terminating zero.
  t->appendParameter(reinterpret_cast<const std::uint8_t*>(date), 14);
  if (exchange(kMiscType, 0x03, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond == 0x0B01) {
    Log::e(TAG, "Wrong date format.");
    return -3;
  }
  if (respond != 0) {
    Log::e(TAG, "unknown error: respond = %d", respond);
    return -4;
  }
  return 0;
}

// Sends the same command as setDate and gives the same results.
int ArqMiscCpp::setDateWithOutPermission(const char* date) { return setDate(date); }

// Gives a date only for response code 0 with exactly 14 bytes of data. Every other outcome is
// none, so the reason is found only in the log.
std::optional<std::string> ArqMiscCpp::getDate() {
  auto t = currentTransceiver(TAG);
  if (!t) return std::nullopt;
  t->setArqTimeOut();
  if (exchange(kMiscType, 0x04, *t, TAG) < 0) return std::nullopt;
  const int respond = t->getFrameRespond();
  if (respond == 0) {
    const int length = t->getFrameDataLen();
    // Not zero-terminated, which is why the string is built with an explicit length.
    char date[14];
    if (length == 14 && t->getFrameData(reinterpret_cast<std::uint8_t*>(date), 14, 0, 14) == 14)
      return std::string(date, 14);
    Log::e(TAG, "Got frame data length = %d != 14", length);
  }
  Log::e(TAG, "unknown error: respond = %d", respond);
  return std::nullopt;
}

// Succeeds only when the terminal returns exactly as many bytes as were asked for. A shorter or
// longer answer gives -3, even with response code 0.
int ArqMiscCpp::getRnd(std::uint8_t* rnd, int count) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  if (!rnd) {
    Log::e(TAG, "Bad args: rnd == null.");
    return -2;
  }
  if (count < 1 || count > 255) {
    // The count travels in one byte.
    Log::e(TAG, "Bad args: count = %d", count);
    return -2;
  }
  t->setArqTimeOut();
  t->appendParameter(static_cast<std::uint8_t>(count));
  if (exchange(kMiscType, 0x05, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  // Stays 0 if no data was fetched, so the log line below tells a refused command from a short
  // copy.
  int ret = 0;
  if (respond == 0) {
    const int length = t->getFrameDataLen();
    if (length != count) Log::e(TAG, "Got frame data length = %d != %d", length, count);
    else if ((ret = t->getFrameData(rnd, count, 0, count)) == count) return 0;
  }
  Log::e(TAG, "unknown error: respond = %d  ret = %d", respond, ret);
  return -3;
}

// The answer holds a two-byte BCD count followed by that many bytes. The result is the terminal's
// count, so callers must use it and not assume the count they asked for.
int ArqMiscCpp::readNvSram(int offset, int count, std::uint8_t* destination, int destinationSize) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  if (const int bad = miscCheckedMemoryArgs(destination, destinationSize, offset, count,
                                            "Bad args: rbuf == null.", "Bad args: rbuf.length = %d  < %d"))
    return bad;
  t->setArqTimeOut();
  t->appendParameterDec2Bcd(offset, 4);
  t->appendParameterDec2Bcd(count, 2);
  if (exchange(kMiscType, 0x06, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond == 0x0B02) {
    Log::e(TAG, "Read nvsram failed.");
    return -3;
  }
  int ret = 0;
  if (respond == 0) {
    std::uint8_t bcd[2];
    if ((ret = t->getFrameData(bcd, 2, 0, 2)) == 2) {
      // The bytes 0x01 0x28 mean 128 bytes, which start at offset 2, behind the count.
      const int m = static_cast<int>(ArqConverts::bcd2Dec(bcd, 2));
      // Accepted only when the full announced number of bytes was copied; otherwise the call ends
      // in -4.
      if ((ret = t->getFrameData(destination, destinationSize, 2, m)) == m) return m;
    }
  }
  Log::e(TAG, "unknown error: respond = %d  ret = %d", respond, ret);
  return -4;
}

// The request carries offset, count and then the data. The result is the count the terminal
// reports, which is not compared with `count`, so a caller that needs a complete write must
// compare them.
int ArqMiscCpp::writeNvSram(int offset, int count, const std::uint8_t* source, int sourceSize) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  if (const int bad = miscCheckedMemoryArgs(source, sourceSize, offset, count, "Bad args: wbuf == null.",
                                            "Bad args: wbuf.length = %d  < ^%d"))
    return bad;
  t->setArqTimeOut();
  t->appendParameterDec2Bcd(offset, 4);
  t->appendParameterDec2Bcd(count, 2);
  t->appendParameter(source, count);
  if (exchange(kMiscType, 0x07, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond == 0x0B03) {
    Log::e(TAG, "Write nvsram failed.");
    return -3;
  }
  int ret = 0;
  if (respond == 0) {
    std::uint8_t bcd[2];
    if ((ret = t->getFrameData(bcd, 2, 0, 2)) == 2)
      return static_cast<int>(ArqConverts::bcd2Dec(bcd, 2));
  }
  Log::e(TAG, "unknown error: respond = %d   ret = %d ", respond, ret);
  return -4;
}

// The answer is one length byte and then the item. With a length byte of 5, bytes 1 to 5 are
// copied and 5 is returned.
int ArqMiscCpp::getSystemInfo(int index, std::uint8_t* destination, int destinationSize) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  if (!destination || index < 1 || index > 6) {
    Log::e(TAG, "Bad args: rbuf == null or index = %d", index);
    return -2;
  }
  t->setArqTimeOut();
  t->appendParameter(static_cast<std::uint8_t>(index));
  if (exchange(kMiscType, 0x08, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond == 0x0B04) {
    Log::e(TAG, "parameter type error.");
    return -3;
  }
  int ret = 0;
  if (respond == 0) {
    // One unsigned byte, so an item is at most 255 bytes long. The copy must deliver exactly this
    // many, or the result is -4.
    std::uint8_t k = 0;
    if ((ret = t->getFrameData(&k, 1, 0, 1)) == 1 &&
        (ret = t->getFrameData(destination, destinationSize, 1, k)) == k)
      return k;
  }
  Log::e(TAG, "unknown error: respond = %d  ret = %d", respond, ret);
  return -4;
}

int ArqMiscCpp::setSystemInfo(int key, int value) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  if (key <= 0) {
    Log::e(TAG, "Bad args: key = %d", key);
    return -2;
  }
  t->setArqTimeOut();
  t->appendParameter(static_cast<std::uint8_t>(key));
  t->appendParameter(static_cast<std::uint8_t>(value));
  if (exchange(kMiscType, 0x09, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond == 0x0B04) {
    Log::e(TAG, "parameter type error.");
    return -3;
  }
  if (respond != 0) {
    Log::e(TAG, "unknown error: respond = %d", respond);
    return -4;
  }
  return 0;
}

// Takes no arguments, so -2 here means an unexpected response code and not a bad argument.
int ArqMiscCpp::enterCmdMode() {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  // 24 hours in milliseconds: the call blocks until the terminal answers or a day has passed.
  t->setArqTimeOut(86'400'000);
  if (exchange(kMiscType, 0x0A, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond != 0) {
    Log::e(TAG, "unknown error: respond = %d", respond);
    return -2;
  }
  return 0;
}

// The version follows one leading byte that is skipped. An answer of 9 data bytes therefore gives
// 8 bytes of text, and no terminating zero is added.
int ArqMiscCpp::getRdpVer(std::uint8_t* destination, int destinationSize) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  t->setArqTimeOut();
  if (exchange(kMiscType, 0x0B, *t, TAG) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond != 0) {
    Log::e(TAG, "unknown error: respond = %d", respond);
    return -2;
  }
  const int length = t->getFrameDataLen();
  Log::e(TAG, "len:%d", length);
  if (length < 1) return -2;  // not even the leading byte
  return t->getFrameData(destination, destinationSize, 1, length - 1);
}

// Checks only that the terminal can be reached, within the caller's time-out.
int ArqMiscCpp::echoWithOutPermission(int timeOut) {
  auto t = currentTransceiver(TAG);
  if (!t) return -1;
  t->setArqTimeOut(timeOut);
  // Sent directly and not through the exchange call the other commands use. The response code is
  // not looked at, since any answer will do.
  const int ret = sendRecvMessage(0x00, 0x01, t.get());
  if (ret < 0) {
    Log::e(TAG, "IO Error! ret = %d", ret);
    return -1;
  }
  return 0;
}

// ---- ArqMisc ----

ArqMisc::ArqMisc(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqMiscCpp>(arqInstallGroup(transmit))) {}

ArqMisc::~ArqMisc() = default;

int ArqMisc::buzzerCtlRepeat(int repeat, int onTime, int offTime) {
  return pCppObj->buzzerCtl(repeat, onTime, offTime);
}

int ArqMisc::ledId(int id, int on) { return pCppObj->led(id, on); }

// The length check counts up to the first zero byte, because the text is passed on as a C string.
int ArqMisc::setDate(const std::string& date) { return pCppObj->setDate(date.c_str()); }

int ArqMisc::setDateWithOutPermission(const std::string& date) {
  return pCppObj->setDateWithOutPermission(date.c_str());
}

std::optional<std::string> ArqMisc::getDate() { return pCppObj->getDate(); }

// The scratch buffer holds the largest permitted count, 255. The copy trusts `len` only after a 0,
// which means it passed the range check.
int ArqMisc::getRnd(std::optional<platform::bytes::Bytes>& rnd, int len) {
  std::uint8_t scratch[256];
  const int result = pCppObj->getRnd(scratch, len);
  if (result == 0) rnd = platform::bytes::Bytes(scratch, scratch + len);
  return result;
}

int ArqMisc::readNvSramOffset(int offset, int len,
                              std::optional<platform::bytes::Bytes>& returnBuffer) {
  // Sets the limit for one read: a `len` above 2,048 fails the size check with -2 and nothing is
  // sent.
  std::uint8_t scratch[2048];
  const int result = pCppObj->readNvSram(offset, len, scratch, sizeof scratch);
  // A read of 0 bytes leaves returnBuffer as it was, so callers look at the result first.
  if (result > 0) returnBuffer = platform::bytes::Bytes(scratch, scratch + result);
  return result;
}

int ArqMisc::writeNvSramOffset(int offset, int len, const platform::bytes::Bytes& returnBuffer) {
  // Empty data is passed as null, so it is refused with -2 even when `len` is 0.
  return pCppObj->writeNvSram(offset, len, returnBuffer.empty() ? nullptr : returnBuffer.data(),
                              static_cast<int>(returnBuffer.size()));
}

int ArqMisc::getSystemInfoIndex(int index, std::optional<platform::bytes::Bytes>& returnBuffer) {
  std::uint8_t scratch[200];
  const int result = pCppObj->getSystemInfo(index, scratch, sizeof scratch);
  // Unlike the memory read, a result of 0 counts as success here and sets an empty value.
  if (result >= 0) returnBuffer = platform::bytes::Bytes(scratch, scratch + result);
  return result;
}

int ArqMisc::setSystemInfoKey(int key, int value) { return pCppObj->setSystemInfo(key, value); }

int ArqMisc::enterCmdMode() { return pCppObj->enterCmdMode(); }

int ArqMisc::getRdpVer(std::optional<platform::bytes::Bytes>& version) {
  std::uint8_t scratch[256];
  const int result = pCppObj->getRdpVer(scratch, sizeof scratch);
  // An answer with only the leading byte holds no version text, so a result of 0 leaves `version`
  // unchanged.
  if (result > 0) version = platform::bytes::Bytes(scratch, scratch + result);
  return result;
}

int ArqMisc::echoWithOutPermissionTimeout(int timeOut) {
  return pCppObj->echoWithOutPermission(timeOut);
}
