/*
 * Turns each file operation into one request to the terminal and one checked answer. The lower
 * layer refuses bad arguments before sending, appends the fields, and runs a shared exchange that
 * sorts out the common failures before any payload is read. That exchange can return 0 with a
 * non-zero response code, so each command still tests the code itself. The wrapper on top converts
 * names to GB 18030 and supplies the buffers. An open file is known here only by its handle, which
 * the caller keeps.
 */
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
  // Four bytes hold the widest field, 8 digits, so count must not exceed 4; the callers pass 2 or
  // 4. The bytes 00 00 01 28 give 128, and a copy of any other size than count gives no number
  // rather than a partial one.
  std::uint8_t bcd[4];
  if (t.getFrameData(bcd, count, 0, count) != count) return std::nullopt;
  return static_cast<int>(ArqConverts::bcd2Dec(bcd, count));
}

}  // namespace

// Counts bytes up to the terminating zero: 13 passes, 14 is refused. A valid name has at least one
// byte, so nameExchange can tell a failure by the negative result.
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

// The checks run in the order handle, length, bytes, and only the first failure is logged.
// lengthFormat must take exactly one int, the refused length.
int ArqFileOpsCpp::checkedTransfer(int handle, int length, int maxLength, bool hasBytes,
                                   const char* tag, const char* lengthFormat,
                                   const char* missingText) {
  if (!fileHandleValid(handle)) {
    Log::e(tag, "Bad args: handle = %d", handle);
    return -2;
  }
  if (length < 0 || length > maxLength) {
    Log::e(tag, lengthFormat, length);
    return -2;
  }
  if (!hasBytes) {
    Log::e(tag, "%s", missingText);
    return -2;
  }
  return 0;
}

// A result of 0 means only that no shared failure matched. Any other non-zero code is still in
// respond, and the caller must test it before trusting the payload. After a failed exchange
// respond keeps the caller's value.
int ArqFileOpsCpp::fileExchange(ArqTransceiver& t, std::uint8_t id, int ownCode,
                                const char* ownText, const char* tag, int& respond) {
  if (exchange(kFileType, id, t, tag) < 0) return -1;
  if (const int failure = t.check50TypeRespond()) return failure;
  respond = t.getFrameRespond();
  if (ownCode != 0 && respond == ownCode) {
    Log::e(tag, "%s", ownText);
    return -3;
  }
  return 0;
}

// The transceiver is fetched first, so without one the result is -1 even for a bad name. Handing
// it back through answer lets open and getFileSize read the payload after this call.
int ArqFileOpsCpp::nameExchange(std::uint8_t id, const char* name, std::optional<int> mode,
                                int ownCode, const char* ownText, const char* tag,
                                std::shared_ptr<ArqTransceiver>& answer, int& respond) {
  answer = currentTransceiver(tag);
  if (!answer) return -1;
  const int length = checkedNameLength(name, tag);
  if (length < 0) return length;
  answer->setArqTimeOut();
  // The mode goes ahead of the name's length; unlink and getFileSize pass none, so their requests
  // start with the length.
  if (mode) answer->write(*mode);
  answer->write(length);
  answer->appendParameter(reinterpret_cast<const std::uint8_t*>(name), length);
  return fileExchange(*answer, id, ownCode, ownText, tag, respond);
}

int ArqFileOpsCpp::open(const char* name, int mode) {
  constexpr const char* tag = "ArqFileOpsCpp.open";
  std::shared_ptr<ArqTransceiver> t;
  int respond = 0;
  if (const int failure = nameExchange(0x01, name, mode, 0x0801, "open or create file failed.", tag, t, respond))
    return failure;
  if (respond == 0) {
    // Only a payload of exactly 4 bytes counts as a handle: 00 00 00 07 returns 7. Any other size
    // ends in -4 although the code was 0.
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
  // The range check above keeps the handle within the 8 digits that 4 BCD bytes can carry.
  t->appendParameterDec2Bcd(handle, 4);
  int respond = 0;
  if (const int failure = fileExchange(*t, 0x02, 0x0802, "file close failed.", tag, respond))
    return failure;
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
  if (const int bad = checkedTransfer(handle, length, kMaxRead, buffer != nullptr, tag,
                                      "Bad args: rlen = %d", "Bad args: rbuf == null."))
    return bad;
  t->setArqTimeOut();
  // Handle 7 and length 1009 go out as 00 00 00 07 10 09.
  t->appendParameterDec2Bcd(handle, 4);
  t->appendParameterDec2Bcd(length, 2);
  int respond = 0;
  if (const int failure = fileExchange(*t, 0x03, 0x0803, "read file failed.", tag, respond))
    return failure;
  int ret = 0;
  if (respond == 0) {
    // The payload is a 2-byte count, then the file's bytes from offset 2. The count is compared
    // with length before the copy, so an answer claiming more than was asked never reaches the
    // buffer: with length 100, a count of 101 ends in -4. The copy must then yield exactly that
    // count.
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
  if (const int bad = checkedTransfer(handle, length, kMaxWrite, bytes != nullptr, tag,
                                      "Bad args: wlen = %d", "Bad args: wbuf == null."))
    return bad;
  t->setArqTimeOut();
  t->appendParameterDec2Bcd(handle, 4);
  t->appendParameterDec2Bcd(length, 2);
  t->appendParameter(bytes, length);
  int respond = 0;
  if (const int failure = fileExchange(*t, 0x04, 0x0804, "write file failed.", tag, respond))
    return failure;
  if (respond == 0) {
    // This is the terminal's own count, not compared with length, so a caller that needs every
    // byte stored must compare the two.
    if (auto count = fileBcdAnswer(*t, 2)) return *count;
  }
  Log::e(tag, "unknown error: respond = %d  ret = %d", respond, 0);
  return -4;
}

// The offset passes through checkedTransfer in the place of a length, with kMaxNumber as its
// limit. No buffer is involved, so the byte rule is given as met. The origin is sent unchecked.
int ArqFileOpsCpp::lseek(int handle, int offset, int origin) {
  constexpr const char* tag = "ArqFileOpsCpp.lseek";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  // Eight BCD digits carry no sign.
  if (const int bad = checkedTransfer(handle, offset, kMaxNumber, true, tag,
                                      "Bad args: offset = %d", ""))
    return bad;
  t->setArqTimeOut();
  t->appendParameterDec2Bcd(handle, 4);
  t->appendParameterDec2Bcd(offset, 4);
  t->write(origin);
  int respond = 0;
  if (const int failure = fileExchange(*t, 0x05, 0x0805, "lseek file failed.", tag, respond))
    return failure;
  if (respond == 0) {
    if (auto position = fileBcdAnswer(*t, 4)) return *position;
  }
  Log::e(tag, "unknown error: respond =%d   ret = %d ", respond, 0);
  return -4;
}

int ArqFileOpsCpp::unlink(const char* name) {
  constexpr const char* tag = "ArqFileOpsCpp.unlink";
  std::shared_ptr<ArqTransceiver> t;
  int respond = 0;
  if (const int failure = nameExchange(0x06, name, std::nullopt, 0x0806, "unlink file failed.", tag, t, respond))
    return failure;
  // Nothing is read from the payload, so the code alone decides.
  if (respond != 0) {
    Log::e(tag, "unknown error: respond = %d", respond);
    return -4;
  }
  return 0;
}

int ArqFileOpsCpp::getFileSize(const char* name) {
  constexpr const char* tag = "ArqFileOpsCpp.getFileSize";
  std::shared_ptr<ArqTransceiver> t;
  int respond = 0;
  // An own code of 0 switches off that test in fileExchange, so every code outside 0x50nn comes
  // back here and, unless it is 0, ends in -3.
  if (const int failure = nameExchange(0x07, name, std::nullopt, 0, "", tag, t, respond)) return failure;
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
  // The 13-byte limit applies after this conversion: six Chinese characters of 2 bytes each make
  // 12 and pass, seven make 14 and are refused.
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
  // Larger than kMaxRead, and read refuses a longer withRlen before it touches the buffer, so the
  // array cannot overflow.
  std::uint8_t scratch[1024];
  const int result = pCppObj->read(handle, scratch, withRlen);
  if (result > 0) withReadBuf = platform::bytes::Bytes(scratch, scratch + result);
  return result;
}

int ArqFile::FileWrite(int handle, const platform::bytes::Bytes& withWriteBuf, int withWlen) {
  // Only this layer knows how many bytes there really are. A negative withWlen passes here and is
  // refused by write.
  if (withWlen > static_cast<int>(withWriteBuf.size())) {
    Log::e("ArqFile", "Bad args: wlen = %d is more than the %zu bytes given", withWlen,
           withWriteBuf.size());
    return -2;
  }
  // An empty vector may give a null data pointer, which write would refuse as a missing buffer.
  // Pointing at this byte lets a zero-length write go through; with length 0 it is not part of the
  // data.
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
