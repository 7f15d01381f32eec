// The terminal's magnetic-stripe reader (type 0x03): one command waits for a
// swipe and answers the account number, expiry date, service code and the
// three tracks as read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/arq_server_function.h"

class ArqTransceiver;

// One swipe: the request's settings (passed to the terminal unchanged) and,
// after a read that returned 0, what the terminal read. The record owns its
// tracks; a track the terminal reports with length 0 is absent.
class MagcCard {
 public:
  static constexpr int kDefaultTimeout = 5000;  // milliseconds
  using Track = std::optional<platform::bytes::Bytes>;

  // ---- The request ----
  std::uint8_t readFlag = 7;
  std::array<std::uint8_t, 10> paramBlock{};
  std::uint8_t paramByte1 = 0;
  platform::bytes::Bytes paramData;  // sent behind its 2-byte BCD length
  std::uint8_t paramByte2 = 0;

  // The low byte of the value.
  void setReadFlag(int flag) { readFlag = static_cast<std::uint8_t>(flag); }
  // How long the terminal waits for a swipe; 0 or less keeps 5,000 ms.
  void setTimeout(int milliseconds) {
    timeout_ = milliseconds > 0 ? milliseconds : kDefaultTimeout;
  }
  int getTimeout() const { return timeout_; }

  // Appends the read request: flag, the 10 bytes, the time-out as 8 BCD
  // digits, paramByte1, the data's BCD length and the data, paramByte2.
  // 1; 0 without a transceiver.
  int buildTransceiver(ArqTransceiver* transceiver) const;
  // Reads the answer's data (after the response code): an unread first
  // byte, account number (10), expiry date (4), service code (3), then each
  // track behind its one-byte length. 0; -1 for an answer without data,
  // one that ends inside the fixed fields or a length byte, or one that
  // declares a track longer than the bytes that follow (the tracks are then
  // absent); -2 without a transceiver.
  int analyseTransceiver(ArqTransceiver* transceiver);

  // ---- The results ----
  const std::array<std::uint8_t, 10>& getMainAccount() const { return mainAccount_; }
  const std::array<std::uint8_t, 4>& getExpireDate() const { return expireDate_; }
  const std::array<std::uint8_t, 3>& getSvr() const { return svr_; }
  const Track& getTrack2Data() const { return track2_; }
  const Track& getTrack3Data() const { return track3_; }

 private:
  int timeout_ = kDefaultTimeout;
  std::array<std::uint8_t, 10> mainAccount_{};
  std::array<std::uint8_t, 4> expireDate_{};
  std::array<std::uint8_t, 3> svr_{};
  Track track1_;  // read and kept; the card flow has no use for it
  Track track2_;
  Track track3_;
};

// Results of magcRead: 0; -1 exchange failed or the answer did not parse;
// -2 no record; -3000 - nn for a response code 0x83nn; -3 read failed
// (0x0301); -4 no swipe before the terminal's time-out (0x0302); -5 the
// user pressed the cancel key (0x0303); -6, -7, -8 track 1, 2, 3 failed
// (0x0304 to 0x0306); -9 any other code.
class ArqMagcCpp : public ArqServerFunction {
 public:
  using ArqServerFunction::ArqServerFunction;

  // Waits the record's time-out plus one second for the answer.
  int magcRead(MagcCard* card);
};

class ArqMagc {
 public:
  explicit ArqMagc(const std::shared_ptr<DataTransmit>& transmit);
  ~ArqMagc();

  // The results are read from the record afterwards.
  int magcRead(MagcCard* card);

 private:
  std::unique_ptr<ArqMagcCpp> pCppObj;
};
