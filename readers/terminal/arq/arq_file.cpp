#include "readers/terminal/arq/arq_file.h"

#include <cstring>

#include "platform/foundation/encoding.h"
#include "readers/terminal/arq/arq_converts.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

namespace {

constexpr std::uint8_t kFileType = 0x08;

// A handle the terminal can have issued: 0 to 99,999,999.
bool fileHandleValid(int handle) { return handle >= 0 && handle <= ArqFileOpsCpp::kMaxNumber; }

// A number of `count` BCD bytes at the start of the payload.
std::optional<int> fileBcdAnswer(ArqTransceiver& t, int count) {
  std::uint8_t bcd[4];
  if (t.getFrameData(bcd, count, 0, count) != count) return std::nullopt;
  return static_cast<int>(ArqConverts::bcd2Dec(bcd, count));
}

}  // namespace

int ArqFileOpsCpp::checkedNameLength(const char* name, const char* tag) {
  if (!name || !*name) {
    Log::e(tag, "Bad args: filename == null.");
    return -2;
  }
  const int length = static_cast<int>(std::strlen(name));
  if (length >= 14) {
    Log::e(tag, "Bad args: filename.length = %d", length);
    return -2;
  }
  return length;
}

int ArqFileOpsCpp::fileClassFailure(const ArqTransceiver& t) { return t.check50TypeRespond(); }

int ArqFileOpsCpp::open(const char* name, int mode) {
  constexpr const char* tag = "ArqFileOpsCpp.open";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  const int length = checkedNameLength(name, tag);
  if (length < 0) return length;
  t->setArqTimeOut();
  t->write(mode);
  t->write(length);
  t->appendParameter(reinterpret_cast<const std::uint8_t*>(name), length);
  if (exchange(kFileType, 0x01, *t, tag) < 0) return -1;
  if (const int failure = fileClassFailure(*t)) return failure;
  const int respond = t->getFrameRespond();
  if (respond == 0x0801) {
    Log::e(tag, "open or create file failed.");
    return -3;
  }
  if (respond == 0) {
    const int dataLength = t->getFrameDataLen();
    if (dataLength != 4) Log::e(tag, "Frame data length = %d", dataLength);
    else if (auto handle = fileBcdAnswer(*t, 4)) return *handle;
  }
  Log::e(tag, "unknown error: respond = %d ret = %d", respond, 0);
  return -4;
}

int ArqFileOpsCpp::close(int handle) {
  constexpr const char* tag = "ArqFileOpsCpp.close";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!fileHandleValid(handle)) {
    Log::e(tag, "Bad args.");
    return -2;
  }
  t->setArqTimeOut();
  t->appendParameterDec2Bcd(handle, 4);
  if (exchange(kFileType, 0x02, *t, tag) < 0) return -1;
  if (const int failure = fileClassFailure(*t)) return failure;
  const int respond = t->getFrameRespond();
  if (respond == 0x0802) {
    Log::e(tag, "file close failed.");
    return -3;
  }
  if (respond != 0) {
    Log::e(tag, "unknown error: respond = %d", respond);
    return -4;
  }
  return 0;
}

int ArqFileOpsCpp::read(int handle, std::uint8_t* buffer, int length) {
  constexpr const char* tag = "ArqFileOpsCpp.read";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!fileHandleValid(handle)) {
    Log::e(tag, "Bad args: handle = %d", handle);
    return -2;
  }
  if (length < 0 || length > kMaxRead) {
    Log::e(tag, "Bad args: rlen = %d", length);
    return -2;
  }
  if (!buffer) {
    Log::e(tag, "Bad args: rbuf == null.");
    return -2;
  }
  t->setArqTimeOut();
  t->appendParameterDec2Bcd(handle, 4);
  t->appendParameterDec2Bcd(length, 2);
  if (exchange(kFileType, 0x03, *t, tag) < 0) return -1;
  if (const int failure = fileClassFailure(*t)) return failure;
  const int respond = t->getFrameRespond();
  if (respond == 0x0803) {
    Log::e(tag, "read file failed.");
    return -3;
  }
  int ret = 0;
  if (respond == 0) {
    if (auto count = fileBcdAnswer(*t, 2); !count) {
      Log::e(tag, "Got 2-Bytes BCD failed.");
    } else if (*count <= length && (ret = t->getFrameData(buffer, length, 2, *count)) == *count) {
      return *count;
    }
  }
  Log::e(tag, "unknown error: respond = %d ret = %d", respond, ret);
  return -4;
}

int ArqFileOpsCpp::write(int handle, const std::uint8_t* bytes, int length) {
  constexpr const char* tag = "ArqFileOpsCpp.write";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!fileHandleValid(handle)) {
    Log::e(tag, "Bad args: handle = %d", handle);
    return -2;
  }
  if (length < 0 || length > kMaxWrite) {
    Log::e(tag, "Bad args: wlen = %d", length);
    return -2;
  }
  if (!bytes) {
    Log::e(tag, "Bad args: wbuf == null.");
    return -2;
  }
  t->setArqTimeOut();
  t->appendParameterDec2Bcd(handle, 4);
  t->appendParameterDec2Bcd(length, 2);
  t->appendParameter(bytes, length);
  if (exchange(kFileType, 0x04, *t, tag) < 0) return -1;
  if (const int failure = fileClassFailure(*t)) return failure;
  const int respond = t->getFrameRespond();
  if (respond == 0x0804) {
    Log::e(tag, "write file failed.");
    return -3;
  }
  if (respond == 0) {
    if (auto count = fileBcdAnswer(*t, 2)) return *count;
  }
  Log::e(tag, "unknown error: respond = %d  ret = %d", respond, 0);
  return -4;
}

int ArqFileOpsCpp::lseek(int handle, int offset, int origin) {
  constexpr const char* tag = "ArqFileOpsCpp.lseek";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!fileHandleValid(handle)) {
    Log::e(tag, "Bad args: handle = %d", handle);
    return -2;
  }
  if (offset < 0 || offset > kMaxNumber) {
    // Eight BCD digits carry no sign.
    Log::e(tag, "Bad args: offset = %d", offset);
    return -2;
  }
  t->setArqTimeOut();
  t->appendParameterDec2Bcd(handle, 4);
  t->appendParameterDec2Bcd(offset, 4);
  t->write(origin);
  if (exchange(kFileType, 0x05, *t, tag) < 0) return -1;
  if (const int failure = fileClassFailure(*t)) return failure;
  const int respond = t->getFrameRespond();
  if (respond == 0x0805) {
    Log::e(tag, "lseek file failed.");
    return -3;
  }
  if (respond == 0) {
    if (auto position = fileBcdAnswer(*t, 4)) return *position;
  }
  Log::e(tag, "unknown error: respond =%d   ret = %d ", respond, 0);
  return -4;
}

int ArqFileOpsCpp::unlink(const char* name) {
  constexpr const char* tag = "ArqFileOpsCpp.unlink";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  const int length = checkedNameLength(name, tag);
  if (length < 0) return length;
  t->setArqTimeOut();
  t->write(length);
  t->appendParameter(reinterpret_cast<const std::uint8_t*>(name), length);
  if (exchange(kFileType, 0x06, *t, tag) < 0) return -1;
  if (const int failure = fileClassFailure(*t)) return failure;
  const int respond = t->getFrameRespond();
  if (respond == 0x0806) {
    Log::e(tag, "unlink file failed.");
    return -3;
  }
  if (respond != 0) {
    Log::e(tag, "unknown error: respond = %d", respond);
    return -4;
  }
  return 0;
}

int ArqFileOpsCpp::getFileSize(const char* name) {
  constexpr const char* tag = "ArqFileOpsCpp.getFileSize";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  const int length = checkedNameLength(name, tag);
  if (length < 0) return length;
  t->setArqTimeOut();
  t->write(length);
  t->appendParameter(reinterpret_cast<const std::uint8_t*>(name), length);
  if (exchange(kFileType, 0x07, *t, tag) < 0) return -1;
  if (const int failure = fileClassFailure(*t)) return failure;
  const int respond = t->getFrameRespond();
  if (respond == 0) {
    const int dataLength = t->getFrameDataLen();
    if (dataLength != 4) Log::e(tag, "Frame data length = %d", dataLength);
    else if (auto size = fileBcdAnswer(*t, 4)) return *size;
  }
  Log::e(tag, "unknown error: respond = %d  ret = %d", respond, 0);
  return -3;
}

// ---- ArqFile ----

namespace {

// The name as the terminal stores it; none for text that is not UTF-8.
std::optional<std::string> fileNameBytes(const std::string& name) {
  auto bytes = platform::encoding::toGB18030(name);
  if (!bytes) Log::e("ArqFile", "Bad args: the file name is not UTF-8.");
  return bytes;
}

}  // namespace

ArqFile::ArqFile(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqFileOpsCpp>(arqInstallGroup(transmit))) {}

ArqFile::~ArqFile() = default;

int ArqFile::FileOpen(const std::string& name, int withMode) {
  const auto bytes = fileNameBytes(name);
  return bytes ? pCppObj->open(bytes->c_str(), withMode) : -2;
}

int ArqFile::FileClose(int handle) { return pCppObj->close(handle); }

int ArqFile::FileRead(int handle, std::optional<platform::bytes::Bytes>& withReadBuf,
                      int withRlen) {
  std::uint8_t scratch[1024];
  const int result = pCppObj->read(handle, scratch, withRlen);
  if (result > 0) withReadBuf = platform::bytes::Bytes(scratch, scratch + result);
  return result;
}

int ArqFile::FileWrite(int handle, const platform::bytes::Bytes& withWriteBuf, int withWlen) {
  if (withWlen > static_cast<int>(withWriteBuf.size())) {
    Log::e("ArqFile", "Bad args: wlen = %d is more than the %zu bytes given", withWlen,
           withWriteBuf.size());
    return -2;
  }
  static const std::uint8_t kNoBytes = 0;
  return pCppObj->write(handle, withWriteBuf.empty() ? &kNoBytes : withWriteBuf.data(), withWlen);
}

int ArqFile::FileLseek(int handle, int withOffset, int withMode) {
  return pCppObj->lseek(handle, withOffset, withMode);
}

int ArqFile::FileUnlink(const std::string& name) {
  const auto bytes = fileNameBytes(name);
  return bytes ? pCppObj->unlink(bytes->c_str()) : -2;
}

int ArqFile::FileGetFileSize(const std::string& name) {
  const auto bytes = fileNameBytes(name);
  return bytes ? pCppObj->getFileSize(bytes->c_str()) : -2;
}
