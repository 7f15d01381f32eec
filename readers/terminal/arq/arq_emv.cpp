/*
 * Sends the terminal's EMV commands and turns each answer into a result number. The Cpp classes
 * share one sequence: take the current transceiver, set its time-out, append the parameters in the
 * order the frame carries them, exchange, then read the response code and data from the same
 * transceiver. The parameters must be complete before the exchange, and the answer is only there
 * after it. The wrapper classes each own one Cpp object, built on what arqInstallGroup gives for
 * the transmit object, and add only the conversion between byte vectors and pointers with lengths.
 */
#include "readers/terminal/arq/arq_emv.h"

#include <algorithm>

#include "readers/terminal/arq/arq_converts.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

namespace {

// These are the first argument of exchange, the command group; the second is the command within
// that group.
constexpr std::uint8_t kEmvProcessType = 0xE0;
constexpr std::uint8_t kEmvFileType = 0xE1;
constexpr std::uint8_t kEmvInitType = 0xE2;
constexpr int kEmvDataBuffer = 1024;  // what the wrapper reads data elements into

// The response data of the answer held, as bytes.
platform::bytes::ByteView emvAnswerData(ArqTransceiver& t) {
  // The response data starts 6 bytes into the transceiver's buffer. The view points into that
  // buffer, so it is to be used while this answer is still held.
  return {t.getTransceiverBuffer() + 6, static_cast<std::size_t>(t.getFrameDataLen())};
}

}  // namespace

int ArqEmvLibCpp::startEmv(const EmvParam* param, EmvReturn* emvReturn) {
  constexpr const char* tag = "Arq.EmvStartWithEmvRet";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!param) {
    Log::e(tag, "Bad args: emvTrans == null.");
    return -2;
  }
  if (!emvReturn) {
    Log::e(tag, "Bad args: emvRet == null.");
    return -2;
  }
  t->setArqTimeOut(kStartTimeOut);
  // The pass takes the PIN on the keypad.
  t->setPersonWait("the terminal waits for its PIN");
  platform::bytes::Bytes request;
  // Filling the request comes before request.data(), because growing the buffer can move its
  // bytes.
  const int length = param->outEmvParam(request, 0);
  t->appendParameter(request.data(), length);
  if (exchange(kEmvProcessType, 0x01, *t, tag) < 0) return -1;
  // This must come before the general test below, which would turn every 0x83nn code into a plain
  // -3. With it, 0x8302 comes back as -3002.
  if (const int code83 = t->check83TypeRespond()) return code83;
  const int respond = t->getFrameRespond();
  if (respond != 0) return -3;
  // The record reads the response code's place as two zero bytes.
  const platform::bytes::ByteView data = emvAnswerData(*t);
  // An answer of 40 bytes becomes a 42-byte buffer: two zero bytes, then the 40 bytes from index 2
  // on.
  platform::bytes::Bytes answer(data.size() + 2, 0);
  std::copy(data.begin(), data.end(), answer.begin() + 2);
  if (emvReturn->inEmvReturn(answer, 0) < 0) {
    Log::e(tag, "The answer of %zu bytes does not hold the record.", data.size());
    return -3;
  }
  return 0;
}

int ArqEmvLibCpp::stopEmv(int transMode, int transRes) {
  constexpr const char* tag = "Arq.StopEmv";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut();
  t->write(transMode);
  t->write(transRes);
  if (exchange(kEmvProcessType, 0x02, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond != 0) {
    Log::e(tag, "serious error: respond = %d    ret = %d", respond, 0);
    return -3;
  }
  Log::e(tag, "Stop emv Processing success.");
  return 0;
}

int ArqEmvLibCpp::getEmvData(int tagCount, const int* tags, std::uint8_t* out, int capacity,
                             int timeOut) {
  constexpr const char* tag = "Arq.getEmvData";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!out) {
    Log::e(tag, "Bad args: tlvBuf = null");
    return -2;
  }
  // A missing list forces the count to 0 before the range check, so whatever count came with it is
  // ignored and the loop below never touches the null pointer.
  if (!tags) {
    Log::e(tag, "Warn: tagBuf == null, set numOfTag to 0");
    tagCount = 0;
  }
  if (tagCount < 0 || tagCount > 255) {
    Log::e(tag, "Bad args: numOfTag = %d", tagCount);
    return -2;
  }
  t->setArqTimeOut(timeOut);
  t->write(tagCount);
  for (int i = 0; i < tagCount; ++i) {
    // Each tag takes two writes, the high part first: 0x9F26 goes as 0x9F and then 0x26, and a
    // short tag such as 0x82 gets a leading zero.
    t->write(tags[i] >> 8);
    t->write(tags[i]);
  }
  if (exchange(kEmvProcessType, 0x03, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  int ret = 0;
  if (respond == 0) {
    std::uint8_t bcd[2];
    // The answer begins with the TLV length as two BCD bytes, and the TLV bytes follow from offset
    // 2.
    if (t->getFrameData(bcd, 2, 0, 2) != 2) {
      Log::e(tag, "Got 2-Bytes BCD failed.");
    } else {
      // The bytes 0x01 0x28 mean 128 bytes of TLV data, not 0x0128. Reading them as a binary
      // number would give 296.
      const int length = static_cast<int>(ArqConverts::bcd2Dec(bcd, 2));
      if (length > capacity) {
        Log::e(tag, "TLV data of %d bytes is more than the %d the buffer holds.", length, capacity);
      } else if ((ret = t->getFrameData(out, capacity, 2, length)) == length) {
        return length;
      }
    }
  }
  // Every failure after the exchange ends here. The logged ret stays 0 unless the copy itself
  // returned something other than the announced length.
  Log::e(tag, "serious error: respond = %d    ret = %d", respond, ret);
  return -4;
}

int ArqEmvCommonCpp::emvInit(int value) {
  constexpr const char* tag = "Arq.EmvInit";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut();
  t->write(value);
  if (exchange(kEmvInitType, 0x01, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond != 0) {
    Log::e(tag, "other error: respond = %d  ret = %d", respond, 0);
    return -4;
  }
  return 0;
}

// The configuration is taken by value, so writing it out works on a copy and not on the caller's
// object.
int ArqEmvFileCpp::emvConfigSet(EmvConfig config) {
  constexpr const char* tag = "Arq.EmvConfigSet";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut();
  platform::bytes::Bytes request;
  // The record is written first: it grows the buffer, so its bytes are only
  // reachable once it is complete.
  const int length = config.outEmvConfig(request, 0);
  t->appendParameter(request.data(), length);
  if (exchange(kEmvFileType, 0x01, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond != 0) {
    Log::e(tag, "other error: respond = %d  ret = %d", respond, 0);
    return -5;
  }
  return 0;
}

int ArqEmvFileCpp::emvAidUpdate(const std::uint8_t* bytes, int length) {
  return recordUpdate(0x03, bytes, length, -7, "Arq.EmvAidUpdate");
}

int ArqEmvFileCpp::emvCapkUpdate(const std::uint8_t* bytes, int length) {
  return recordUpdate(0x06, bytes, length, -6, "Arq.EmvCapkUpdate");
}

// Both record updates run through here and differ only in the command id, the log tag and
// `refused`, the result for a non-zero response code. That keeps a refused application record (-7)
// apart from a refused key record (-6).
int ArqEmvFileCpp::recordUpdate(std::uint8_t id, const std::uint8_t* bytes, int length, int refused,
                                const char* tag) {
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  // A null pointer is accepted together with length 0, which is what an empty vector may hand
  // over; the request then carries no record bytes.
  if (length < 0 || (!bytes && length > 0)) {
    Log::e(tag, "Bad args: inLen err.");
    return -2;
  }
  t->setArqTimeOut();
  t->appendParameter(bytes, length);
  if (exchange(kEmvFileType, id, *t, tag) < 0) return -1;
  const int respond = t->getFrameRespond();
  if (respond != 0) {
    Log::e(tag, "other error: respond = %d   ret = %d", respond, 0);
    return refused;
  }
  return 0;
}

// ---- The wrappers ----

ArqEmvLib::ArqEmvLib(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqEmvLibCpp>(arqInstallGroup(transmit))) {}

ArqEmvLib::~ArqEmvLib() = default;

int ArqEmvLib::startEmv(const EmvParam* param, EmvReturn* returnEmv) {
  return pCppObj->startEmv(param, returnEmv);
}

int ArqEmvLib::stopEmv(int transMode, int returnResault) {
  return pCppObj->stopEmv(transMode, returnResault);
}

int ArqEmvLib::getEmvData(int tagCount, const int* withTagBuf,
                          std::optional<platform::bytes::Bytes>& returnTlvBuf, int withTimeOut) {
  // The data is read into a local buffer first, so returnTlvBuf is replaced only on success. After
  // a negative result it keeps its earlier content, while a result of 0 sets it to present but
  // empty bytes.
  std::uint8_t scratch[kEmvDataBuffer];
  const int result =
      pCppObj->getEmvData(tagCount, withTagBuf, scratch, sizeof scratch, withTimeOut);
  if (result >= 0) returnTlvBuf = platform::bytes::Bytes(scratch, scratch + result);
  return result;
}

ArqEmvCommon::ArqEmvCommon(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqEmvCommonCpp>(arqInstallGroup(transmit))) {}

ArqEmvCommon::~ArqEmvCommon() = default;

int ArqEmvCommon::emvInit(int value) { return pCppObj->emvInit(value); }

ArqEmvFile::ArqEmvFile(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqEmvFileCpp>(arqInstallGroup(transmit))) {}

ArqEmvFile::~ArqEmvFile() = default;

int ArqEmvFile::emvConfigSet(EmvConfig config) { return pCppObj->emvConfigSet(config); }

// The record is only lent for the duration of the call; its bytes are appended to the request
// before the exchange.
int ArqEmvFile::emvAidUpdate(const platform::bytes::Bytes& record) {
  return pCppObj->emvAidUpdate(record.data(), static_cast<int>(record.size()));
}

int ArqEmvFile::emvCapkUpdate(const platform::bytes::Bytes& record) {
  return pCppObj->emvCapkUpdate(record.data(), static_cast<int>(record.size()));
}
