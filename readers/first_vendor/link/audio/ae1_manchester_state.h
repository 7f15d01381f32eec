// Bit-to-byte assembly of the audio modem's receiver: the receive state
// (idle, preamble, receiving), the bytes of the packet being received, and
// its end, either by silence or by the length its header announces.
#pragma once

#include <array>
#include <cstdint>

enum AE1_ManchesterStateEnum : std::int32_t {
  kAE1_ManchesterStateIdle = 0,
  kAE1_ManchesterStatePreamble = 1,
  kAE1_ManchesterStateReceiving = 2,
};

enum AE1_ManchesterStateEndDetectingMethod : std::int32_t {
  kAE1_ManchesterStateEndDetectBySilence = 0,
  kAE1_ManchesterStateEndDetectByLength = 1,
};

// Bit-period multiples the receiver compares intervals with, in samples.
struct AE1_ManchesterTimingLimits {
  double T = 0;
  double T025 = 0, T040 = 0, T045 = 0, T055 = 0, T060 = 0, T075 = 0;
  double T125 = 0, T175 = 0, T225 = 0, T6 = 0;
};

class AE1_ManchesterState {
 public:
  static constexpr int kBufferSize = 2048;
  static constexpr int kMaxBytes = 2047;
  static constexpr int kMaxPayloadLength = 400;

  AE1_ManchesterState();

  // T = 44,100 / rate (a real division) and its multiples.
  void SetDataRate(std::uint32_t dataRate);
  void Reset();
  // Sets or clears the next bit of the current byte, most significant first.
  void ReceiveBit(int bit);
  // By length, after each complete byte: answers whether the packet ended.
  bool CheckPacketComplete();
  void ChangeState(AE1_ManchesterStateEnum state);
  // Copies at most `capacity` bytes of the finished packet; clears ready.
  int GetPacket(std::uint8_t* destination, int capacity);
  // 0 by silence, 1 by length; other values are ignored.
  void SetEndDetectingMethod(int method);

  AE1_ManchesterStateEnum state() const { return state_; }
  bool isPacketReady() const { return packetReady_; }
  const AE1_ManchesterTimingLimits& limits() const { return limits_; }
  std::uint32_t sampleRate() const { return sampleRate_; }
  std::uint32_t dataRate() const { return dataRate_; }
  int endDetectingMethod() const { return method_; }
  int byteCount() const { return byteCount_; }

 private:
  void handOver(int length);

  AE1_ManchesterStateEnum state_ = kAE1_ManchesterStateIdle;
  bool packetReady_ = false;
  AE1_ManchesterTimingLimits limits_;
  std::uint32_t sampleRate_ = 44100;
  std::uint32_t dataRate_ = 4000;
  int method_ = kAE1_ManchesterStateEndDetectBySilence;
  std::array<std::uint8_t, kBufferSize> bufferA_{};
  std::array<std::uint8_t, kBufferSize> bufferB_{};
  std::uint8_t* fill_ = bufferA_.data();
  int byteCount_ = 0;
  std::uint8_t* packet_ = bufferB_.data();
  int packetLength_ = 0;
  std::uint8_t mask_ = 0x80;
  int payloadLength_ = 0;
  int kind_ = 0;
  std::uint8_t headerLength_ = 0;
};
