// The terminal's file store (type 0x08): open, close, read, write, seek,
// delete and size, by file handle. Names are 1 to 13 bytes (GB 18030
// through the wrapper); handles, offsets, positions and sizes travel as 8
// BCD digits, byte counts as 4.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

// Results: the handle, count, position or size, or 0; -1 exchange failed;
// -2 bad arguments (nothing is sent); -5000 - nn for a response code
// 0x50nn; -3 for the command's own failure code; -4 for any other answer
// (getFileSize: -3 for every failure).
class ArqFileOpsCpp : public ArqServerFunction {
 public:
  // The most a read asks for: the answer frame must fit what the receiving
  // side assembles (1,013 data bytes: code, count and 1,009 bytes).
  static constexpr int kMaxRead = 1009;
  // The most a write carries: handle, length and 1,018 bytes fill a request.
  static constexpr int kMaxWrite = 1018;
  static constexpr int kMaxNumber = 99'999'999;  // 8 BCD digits

  using ArqServerFunction::ArqServerFunction;

  int open(const char* name, int mode);
  int close(int handle);
  // Up to `length` (0 to 1,009) bytes into the buffer, which holds that
  // many: the count read.
  int read(int handle, std::uint8_t* buffer, int length);
  int write(int handle, const std::uint8_t* bytes, int length);
  // A new position from an offset of 0 to 99,999,999.
  int lseek(int handle, int offset, int origin);
  int unlink(const char* name);
  int getFileSize(const char* name);

 private:
  // The name rules; the name's length, or -2 (logged).
  static int checkedNameLength(const char* name, const char* tag);
  // The handle, length and byte rules of read, write and seek: 0, or -2.
  static int checkedTransfer(int handle, int length, int maxLength, bool hasBytes, const char* tag,
                             const char* lengthFormat, const char* missingText);
  // Runs the request and sorts out what every file command shares: -1 for
  // a failed exchange, -5000 - nn for 0x50nn, -3 for the command's own
  // failure code (none when 0). Otherwise 0, with the response code.
  int fileExchange(ArqTransceiver& transceiver, std::uint8_t id, int ownCode, const char* ownText,
                   const char* tag, int& respond);
  // The same for the commands that name a file (open with its mode first);
  // the transceiver holding the answer in `answer`.
  int nameExchange(std::uint8_t id, const char* name, std::optional<int> mode, int ownCode,
                   const char* ownText, const char* tag, std::shared_ptr<ArqTransceiver>& answer,
                   int& respond);
};

class ArqFile {
 public:
  explicit ArqFile(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqFile();

  int FileOpen(const std::string& name, int withMode);
  int FileClose(int handle);
  // The bytes read are returned only for a count above 0.
  int FileRead(int handle, std::optional<platform::bytes::Bytes>& withReadBuf, int withRlen);
  // Writes the first `withWlen` bytes of the data: -2 when it has fewer.
  int FileWrite(int handle, const platform::bytes::Bytes& withWriteBuf, int withWlen);
  int FileLseek(int handle, int withOffset, int withMode);
  int FileUnlink(const std::string& name);
  int FileGetFileSize(const std::string& name);

 private:
  std::unique_ptr<ArqFileOpsCpp> pCppObj;
};
