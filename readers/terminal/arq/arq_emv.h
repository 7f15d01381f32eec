// The terminal's EMV kernel: its processing commands (type 0xE0: start a
// pass, stop it, read data elements), its initialisation check (0xE2) and
// its parameter files (0xE1: the terminal configuration, an application
// record, a CA public key record). The kernel runs in the terminal; the
// phone sends the records of emv_records.h and reads the answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"
#include "readers/terminal/arq/emv_records.h"

// Results: 0 or a count; -1 exchange failed (also for a request over the
// frame limit); -2 bad arguments (nothing is sent); then per command.
class ArqEmvLibCpp : public ArqServerFunction {
 public:
  // The pass runs with the cardholder (the PIN is keyed in during it) for
  // at most 120 s on the terminal; the exchange allows one second more for
  // the link.
  static constexpr int kPassTimeOut = 120'000;
  static constexpr int kStartTimeOut = kPassTimeOut + 1'000;
  using ArqServerFunction::ArqServerFunction;

  // Runs one pass with the parameters and fills `emvReturn` from the answer.
  // The kernel's own outcome is in the record; the result says only whether
  // the exchange worked: -3000 - nn for a response code 0x83nn (the PIN
  // entry the pass runs on the keypad ended without a PIN: 0x8301 ESC,
  // 0x8302 its time-out), -3 for another non-zero response code or an
  // answer that cannot be read whole (the record is then left as it was).
  int startEmv(const EmvParam* param, EmvReturn* emvReturn);
  // -3 for a non-zero response code.
  int stopEmv(int transMode, int transRes);
  // Reads the elements of up to 255 tags (a missing list reads none) into
  // the buffer: the count of TLV bytes. The time-out in milliseconds; a
  // negative one keeps the previous. -4 for a non-zero code, an answer
  // without its length or with fewer bytes than it says, or more bytes than
  // the buffer holds (nothing is copied then).
  int getEmvData(int tagCount, const int* tags, std::uint8_t* out, int capacity, int timeOut);
};

class ArqEmvCommonCpp : public ArqServerFunction {
 public:
  using ArqServerFunction::ArqServerFunction;

  // 0 when the kernel is ready; -4 for a non-zero code (it wants its
  // configuration).
  int emvInit(int value);
};

class ArqEmvFileCpp : public ArqServerFunction {
 public:
  using ArqServerFunction::ArqServerFunction;

  // -5 for a non-zero code.
  int emvConfigSet(EmvConfig config);
  // One application record: -7 for a non-zero code.
  int emvAidUpdate(const std::uint8_t* bytes, int length);
  // One CA public key record: -6 for a non-zero code.
  int emvCapkUpdate(const std::uint8_t* bytes, int length);

 private:
  int recordUpdate(std::uint8_t id, const std::uint8_t* bytes, int length, int refused,
                   const char* tag);
};

class ArqEmvLib {
 public:
  explicit ArqEmvLib(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqEmvLib();

  int startEmv(const EmvParam* param, EmvReturn* returnEmv);
  int stopEmv(int transMode, int returnResault);
  // Reads into 1,024 bytes; the data is returned for a result of 0 or more.
  int getEmvData(int tagCount, const int* withTagBuf,
                 std::optional<platform::bytes::Bytes>& returnTlvBuf, int withTimeOut);

 private:
  std::unique_ptr<ArqEmvLibCpp> pCppObj;
};

class ArqEmvCommon {
 public:
  explicit ArqEmvCommon(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqEmvCommon();

  int emvInit(int value);

 private:
  std::unique_ptr<ArqEmvCommonCpp> pCppObj;
};

class ArqEmvFile {
 public:
  explicit ArqEmvFile(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqEmvFile();

  int emvConfigSet(EmvConfig config);
  int emvAidUpdate(const platform::bytes::Bytes& record);
  int emvCapkUpdate(const platform::bytes::Bytes& record);

 private:
  std::unique_ptr<ArqEmvFileCpp> pCppObj;
};
