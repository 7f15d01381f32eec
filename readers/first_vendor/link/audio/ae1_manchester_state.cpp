/*
 * Packs bits into bytes and decides when a packet is done. ReceiveBit fills the buffer behind
 * fill_; the packet ends either in CheckPacketComplete, by the length in its header, or in
 * ChangeState, when receiving falls back to idle by silence. Both go through handOver, which swaps
 * the two buffers, so a finished packet stays readable while the next one fills the other.
 */
#include "readers/first_vendor/link/audio/ae1_manchester_state.h"

#include <algorithm>
#include <cstring>

AE1_ManchesterState::AE1_ManchesterState() { SetDataRate(dataRate_); }

void AE1_ManchesterState::SetDataRate(std::uint32_t dataRate) {
  if (dataRate == 0) return;
  dataRate_ = dataRate;
  const double T = static_cast<double>(sampleRate_) / static_cast<double>(dataRate);
  // The order must match the fields of AE1_ManchesterTimingLimits. At 4,000 bit/s T is 11.025 and
  // T6 is 66.15.
  limits_ = {T,        T * 0.25, T * 0.4,  T * 0.45, T * 0.55, T * 0.6,
             T * 0.75, T * 1.25, T * 1.75, T * 2.25, T * 6};
}

void AE1_ManchesterState::Reset() {
  state_ = kAE1_ManchesterStateIdle;
  packetReady_ = false;
  fill_ = bufferA_.data();
  packet_ = bufferB_.data();
  byteCount_ = 0;
  packetLength_ = 0;
  mask_ = 0x80;
  payloadLength_ = 0;
  kind_ = 0;
  headerLength_ = 0;
}

void AE1_ManchesterState::ReceiveBit(int bit) {
  if (bit) {
    fill_[byteCount_] |= mask_;
  } else {
    // Zeros must be written too, since the buffer may still hold an earlier packet.
    fill_[byteCount_] &= static_cast<std::uint8_t>(~mask_);
  }
  mask_ >>= 1;
  if (mask_ != 0) return;
  mask_ = 0x80;
  // Stops at 2047, the last place of the buffer, which further bytes then overwrite.
  if (byteCount_ < kMaxBytes) ++byteCount_;
  if (method_ == kAE1_ManchesterStateEndDetectByLength) CheckPacketComplete();
}

bool AE1_ManchesterState::CheckPacketComplete() {
  if (byteCount_ == 1) {
    kind_ = fill_[0];
    if ((kind_ >= 0x15 && kind_ <= 0x19) || kind_ == 0x20) {
      headerLength_ = 4;
    } else if (kind_ == 0x55) {
      headerLength_ = 6;
    } else if (kind_ == 0xF1) {
      headerLength_ = 3;
    } else {
      state_ = kAE1_ManchesterStateIdle;
      byteCount_ = 0;
    }
    return false;
  }
  if (byteCount_ == 4) {
    if (kind_ == 0x55) {
      payloadLength_ = fill_[2] | (fill_[3] << 8);
    } else if (kind_ == 0xF1) {
      payloadLength_ = fill_[1];
    } else {
      payloadLength_ = fill_[1] | (fill_[2] << 8);
    }
    if (kind_ != 0xF1) payloadLength_ = std::min(payloadLength_, kMaxPayloadLength);
    return false;
  }
  // With first byte 0x15 and payload length 10, the packet ends at byte 14. A payload length of 0
  // ends it at byte 5, with 4 bytes handed over.
  if (byteCount_ >= 5 && byteCount_ >= headerLength_ + payloadLength_) {
    state_ = kAE1_ManchesterStateIdle;
    byteCount_ = 0;
    if (packetReady_) return false;
    handOver(headerLength_ + payloadLength_);
    return true;
  }
  return false;
}

void AE1_ManchesterState::handOver(int length) {
  packetLength_ = length;
  packetReady_ = true;
  std::swap(fill_, packet_);
}

void AE1_ManchesterState::ChangeState(AE1_ManchesterStateEnum state) {
  if (state == state_) return;
  if (state == kAE1_ManchesterStatePreamble) {
    packetReady_ = false;
    payloadLength_ = 0;
    headerLength_ = 0;
    kind_ = 0;
    byteCount_ = 0;
    mask_ = 0x80;
  } else if (state == kAE1_ManchesterStateIdle) {
    if (state_ == kAE1_ManchesterStateReceiving && method_ == kAE1_ManchesterStateEndDetectBySilence &&
        !packetReady_) {
      // Only whole bytes count; the length may be 0.
      handOver(byteCount_);
    }
    byteCount_ = 0;
    mask_ = 0x80;
  }
  state_ = state;
}

// packetLength_ stays, so a second call copies the same bytes again; check isPacketReady first.
int AE1_ManchesterState::GetPacket(std::uint8_t* destination, int capacity) {
  const int count = std::max(0, std::min(packetLength_, capacity));
  if (count > 0) std::memcpy(destination, packet_, static_cast<std::size_t>(count));
  packetReady_ = false;
  return count;
}

void AE1_ManchesterState::SetEndDetectingMethod(int method) {
  if (method == kAE1_ManchesterStateEndDetectBySilence || method == kAE1_ManchesterStateEndDetectByLength) {
    method_ = method;
  }
}
