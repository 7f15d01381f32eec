// The front of the audio modem's receiver: the render thread feeds it the
// microphone samples, it decodes them and keeps the finished packets for
// the hub, posting "kNotif_SignalStart_AE" when a response starts and
// "kNotif_SignalEnd_AE" when a packet is complete (on the render thread).
// From a frame's preamble until its packet is handed on (or the frame is
// lost) it holds the frame as work under way: the reader may send one
// unasked (a card swiped), and what the phone does next waits for it.
//
// Settings made from another thread (data rate, end detection, batch mode)
// take effect on the render thread at the start of the next buffer. The
// packet store between the render thread and the hub's thread is lock-free:
// up to three unread packets; a fourth drops the oldest.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/audio/audio_types.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/first_vendor/link/audio/ae1_manchester_real_time_decoder.h"

inline constexpr const char* kNotif_SignalStart_AE = "kNotif_SignalStart_AE";
inline constexpr const char* kNotif_SignalEnd_AE = "kNotif_SignalEnd_AE";

// The finished packets between the render thread (one producer) and the
// hub's threads (consumers, one at a time).
class AE1_PacketStore {
 public:
  static constexpr int kCapacity = 2000;  // bytes a stored packet keeps
  static constexpr int kUnread = 3;       // packets kept unread

  AE1_PacketStore();
  // Producer: where the next packet is written, then its commit. Answers
  // whether an unread packet had to be dropped for it.
  std::uint8_t* writeBuffer() { return slots_[writeSlot_].bytes.data(); }
  bool commit(int length);
  // Consumer: the oldest unread packet, or empty bytes.
  platform::bytes::Bytes fetch();
  int unread() const;

 private:
  // One word holds the order of the unread slots, their count and the slot
  // a consumer is copying: [count:2][q0:3][q1:3][q2:3][reading:3].
  static constexpr int kSlots = kUnread + 2;  // + the one written + the one read
  static constexpr std::uint32_t kNone = 7;
  // A slot's bytes are left unset when it is made: only the first
  // `length`, which the producer wrote before its commit, are ever read
  // (a decoder is made at every start of the hub, and zeroing five slots
  // of 2,000 bytes each time was most of its cost).
  struct Slot {
    std::array<std::uint8_t, kCapacity> bytes;
    int length = 0;
  };
  std::array<Slot, kSlots> slots_;
  std::atomic<std::uint32_t> word_;
  int writeSlot_ = 0;          // the producer's own
  std::mutex consumerMutex_;   // consumers take turns; the producer never waits
};

class AE1_DecoderController {
 public:
  AE1_DecoderController();

  // Decodes `frames` samples of every buffer of the list (render thread).
  void decodeSignal(const audio::AudioBufferList* bufferList, std::uint32_t frames);
  // The oldest stored packet, or empty bytes.
  platform::bytes::Bytes getSignalResult();
  void SetDataRate(double dataRate);
  void setDecodeMethod_EndDetectBySlience();
  void setDecodeMethod_EndDetectByLength();
  void setBatchMode(int count);
  std::string getAudioDecoderVersion() const { return "133"; }
  double inputDataRate() const { return inputDataRate_.load(); }
  void setInputDataRate(double dataRate) { SetDataRate(dataRate); }

  int unreadPacketCount() const { return store_.unread(); }
  // The receiver itself; only while nothing decodes concurrently.
  const AE1_ManchesterRealTimeDecoder& realtimeDecoder() const { return realtimeDecoder_; }

 private:
  void applySettings();  // render thread

  AE1_ManchesterRealTimeDecoder realtimeDecoder_;
  AE1_PacketStore store_;
  std::atomic<double> inputDataRate_{0};
  std::atomic<int> endDetectingMethod_{kAE1_ManchesterStateEndDetectByLength};
  std::atomic<int> batchRequest_{0};
  std::atomic<bool> batchRequested_{false};
  std::atomic<std::uint32_t> settingsVersion_{1};
  std::uint32_t appliedVersion_ = 0;  // render thread
  AE1_ManchesterStateEnum previousState_ = kAE1_ManchesterStateIdle;
  // The frame coming in (render thread).
  platform::Work frameComingIn_;
};
