// The terminal's miscellaneous commands (type 0x0B, and the echo of type
// 0x00): buzzer, lights, clock, random numbers, non-volatile memory, system
// information, command mode, platform version.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

class ArqMiscCpp : public ArqServerFunction {
 public:
  static constexpr const char* TAG = "ArqMisc";
  using ArqServerFunction::ArqServerFunction;

  // Times in milliseconds; -2 for a negative time or a repeat below 1.
  int buzzerCtl(int repeat, int onTime, int offTime);
  // Light 1 to 4.
  int led(int id, int state);
  // A date of exactly 14 characters, "yyyyMMddHHmmss"; -3 when the terminal
  // cannot take it.
  int setDate(const char* date);
  int setDateWithOutPermission(const char* date);
  // The terminal's 14-character date, or none.
  std::optional<std::string> getDate();
  // `count` (1 to 255) random bytes into `rnd`.
  int getRnd(std::uint8_t* rnd, int count);
  // Reads `count` bytes of the terminal's memory from `offset`: the number
  // of bytes read.
  int readNvSram(int offset, int count, std::uint8_t* destination, int destinationSize);
  // Writes `count` bytes of `source`: the number written.
  int writeNvSram(int offset, int count, const std::uint8_t* source, int sourceSize);
  // System information item 1 to 6: its length.
  int getSystemInfo(int index, std::uint8_t* destination, int destinationSize);
  int setSystemInfo(int key, int value);
  int enterCmdMode();
  // The platform version's text: its length.
  int getRdpVer(std::uint8_t* destination, int destinationSize);
  // 0 whenever the terminal answers at all.
  int echoWithOutPermission(int timeOut);
};

// The application's face of the group: data and UTF-8 text.
class ArqMisc {
 public:
  explicit ArqMisc(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqMisc();

  int buzzerCtlRepeat(int repeat, int onTime, int offTime);
  int ledId(int id, int on);
  int setDate(const std::string& date);
  int setDateWithOutPermission(const std::string& date);
  std::optional<std::string> getDate();
  // The out-parameters are set only on success.
  int getRnd(std::optional<platform::bytes::Bytes>& rnd, int len);
  int readNvSramOffset(int offset, int len, std::optional<platform::bytes::Bytes>& returnBuffer);
  // `returnBuffer` holds the bytes to write.
  int writeNvSramOffset(int offset, int len, const platform::bytes::Bytes& returnBuffer);
  int getSystemInfoIndex(int index, std::optional<platform::bytes::Bytes>& returnBuffer);
  int setSystemInfoKey(int key, int value);
  int enterCmdMode();
  int getRdpVer(std::optional<platform::bytes::Bytes>& version);
  int echoWithOutPermissionTimeout(int timeOut);

 private:
  std::unique_ptr<ArqMiscCpp> pCppObj;
};
