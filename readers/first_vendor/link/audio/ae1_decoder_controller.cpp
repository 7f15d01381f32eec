/*
 * Turns audio samples from the input callback into decoded packets and keeps them until a consumer
 * collects them. decodeSignal feeds samples to the realtime decoder, commits each finished packet
 * to the packet store and posts a notification; getSignalResult then takes the oldest packet out.
 * The store shares one atomic word between both sides, so the decoding side never waits for a
 * lock. Setters only record values and bump a version, and the decoding side applies them before
 * its next buffer list. Decoding must stay on one thread at a time, since the write slot and
 * decoder state are unguarded.
 */
#include "readers/first_vendor/link/audio/ae1_decoder_controller.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"

namespace {

constexpr const char* kAE1DecoderLogTag = "AE1_DecoderController";

// The word holds the count from bit 12 up, then three 3-bit queue entries, oldest first, and the
// slot being read in the low three bits. Count 2, queue 1 and 4, reading 3 packs to 8192 + 512 +
// 256 + 3 = 8963, and packetAt(8963, 1) gives 4. Slot numbers and kNone must therefore fit in 0 to
// 7.
constexpr std::uint32_t packetCount(std::uint32_t w) { return w >> 12; }
constexpr std::uint32_t packetAt(std::uint32_t w, int k) { return (w >> (9 - 3 * k)) & 7; }
constexpr std::uint32_t readingSlot(std::uint32_t w) { return w & 7; }
constexpr std::uint32_t packedStore(std::uint32_t count, std::uint32_t q0, std::uint32_t q1, std::uint32_t q2,
                                    std::uint32_t reading) {
  return (count << 12) | (q0 << 9) | (q1 << 6) | (q2 << 3) | reading;
}

}  // namespace

AE1_PacketStore::AE1_PacketStore() : word_(packedStore(0, 0, 0, 0, kNone)) {}

// Publishes the filled write slot and picks another to fill next. With slots 0, 1, 2 queued, none
// being read and slot 3 just written, the queue becomes 1, 2, 3, slot 0 is written next and the
// result is true, because the oldest packet was displaced.
bool AE1_PacketStore::commit(int length) {
  slots_[writeSlot_].length = std::clamp(length, 0, kCapacity);
  const auto mine = static_cast<std::uint32_t>(writeSlot_);
  std::uint32_t old = word_.load(std::memory_order_acquire);
  std::uint32_t next = 0;
  bool dropped = false;
  std::uint32_t freeSlot = 0;
  // A failed exchange reloads `old`, so queue, drop flag and free slot are all worked out again
  // from the new word.
  do {
    std::uint32_t queue[kUnread + 1];
    std::uint32_t count = packetCount(old);
    for (std::uint32_t k = 0; k < count; ++k) queue[k] = packetAt(old, static_cast<int>(k));
    dropped = count == kUnread;
    if (dropped) {
      for (std::uint32_t k = 1; k < count; ++k) queue[k - 1] = queue[k];
      --count;
    }
    queue[count++] = mine;
    for (std::uint32_t k = count; k < kUnread; ++k) queue[k] = 0;
    next = packedStore(count, queue[0], queue[1], queue[2], readingSlot(old));
    // A slot neither queued nor being read becomes the next one written:
    // a consumer only ever takes queued slots.
    for (freeSlot = 0; freeSlot < kSlots; ++freeSlot) {
      bool used = freeSlot == readingSlot(old);
      for (std::uint32_t k = 0; k < count; ++k) used = used || queue[k] == freeSlot;
      if (!used) break;
    }
  } while (!word_.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
  writeSlot_ = static_cast<int>(freeSlot);
  return dropped;
}

platform::bytes::Bytes AE1_PacketStore::fetch() {
  // The word has room for a single slot being read, so consumers must take turns.
  std::lock_guard lock(consumerMutex_);
  std::uint32_t old = word_.load(std::memory_order_acquire);
  std::uint32_t slot = 0;
  for (;;) {
    const std::uint32_t count = packetCount(old);
    if (count == 0) return {};
    slot = packetAt(old, 0);
    // Leaving the queue and being marked as read happen in one exchange; otherwise commit could
    // choose this slot for writing during the copy below.
    const std::uint32_t next = packedStore(count - 1, packetAt(old, 1), packetAt(old, 2), 0, slot);
    if (word_.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire)) break;
  }
  const Slot& s = slots_[slot];
  platform::bytes::Bytes packet(s.bytes.begin(), s.bytes.begin() + s.length);
  old = word_.load(std::memory_order_acquire);
  // Only the low three bits change, and the loop keeps any packet committed meanwhile. The slot is
  // released after the copy is complete.
  while (!word_.compare_exchange_weak(old, (old & ~std::uint32_t{7}) | kNone, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
  }
  return packet;
}

int AE1_PacketStore::unread() const { return static_cast<int>(packetCount(word_.load(std::memory_order_acquire))); }

AE1_DecoderController::AE1_DecoderController() { applySettings(); }

void AE1_DecoderController::SetDataRate(double dataRate) {
  inputDataRate_.store(dataRate);
  // Bumped after the value is stored, so whoever sees the new version also sees the value.
  settingsVersion_.fetch_add(1);
}

void AE1_DecoderController::setDecodeMethod_EndDetectBySlience() {
  endDetectingMethod_.store(kAE1_ManchesterStateEndDetectBySilence);
  settingsVersion_.fetch_add(1);
}

void AE1_DecoderController::setDecodeMethod_EndDetectByLength() {
  endDetectingMethod_.store(kAE1_ManchesterStateEndDetectByLength);
  settingsVersion_.fetch_add(1);
}

void AE1_DecoderController::setBatchMode(int count) {
  batchRequest_.store(count);
  batchRequested_.store(true);
  settingsVersion_.fetch_add(1);
}

void AE1_DecoderController::applySettings() {
  // Read before the values: a setter that runs in between leaves a newer version behind, and the
  // next call applies it.
  const std::uint32_t version = settingsVersion_.load();
  if (version == appliedVersion_) return;
  appliedVersion_ = version;
  const double rate = inputDataRate_.load();
  // Converting a double outside the 32-bit range is undefined, so such rates, NaN and anything
  // below 1 leave the decoder's rate as it was.
  if (rate >= 1 && rate <= 4294967295.0) realtimeDecoder_.SetDataRate(static_cast<std::uint32_t>(rate));
  realtimeDecoder_.SetEndDetectingMethod(endDetectingMethod_.load());
  // The exchange starts a batch once per request; a later change of rate or end detection does not
  // restart it.
  if (batchRequested_.exchange(false)) realtimeDecoder_.startBatchMode(batchRequest_.load());
}

void AE1_DecoderController::decodeSignal(const audio::AudioBufferList* bufferList, std::uint32_t frames) {
  if (!bufferList) return;
  applySettings();
  for (std::uint32_t b = 0; b < bufferList->numberBuffers && b < audio::AudioBufferList::kMaxBuffers; ++b) {
    const audio::AudioBuffer& buffer = bufferList->buffers[b];
    if (!buffer.data) continue;
    const auto* samples = static_cast<const std::int16_t*>(buffer.data);
    // Samples are two bytes each, so a 600-byte buffer yields at most 300 even when 512 frames are
    // announced.
    const std::uint32_t count = std::min<std::uint32_t>(frames, buffer.dataByteSize / 2);
    for (std::uint32_t k = 0; k < count; ++k) {
      if (realtimeDecoder_.InputSample(samples[k])) {
        const int length = realtimeDecoder_.GetPacket(store_.writeBuffer(), AE1_PacketStore::kCapacity);
        if (store_.commit(length)) ORIN_LOG(Error, kAE1DecoderLogTag, "ERROR - AE index out of range 1");
        // The hub takes the packet on from a task of its own, queued here.
        platform::NotificationCenter::defaultCenter()->post(kNotif_SignalEnd_AE);
        frameComingIn_.end();
      }
      const AE1_ManchesterStateEnum state = realtimeDecoder_.GetState();
      // Comparing with the previous sample's state posts the start once per transition, not for
      // every sample received.
      if (previousState_ == kAE1_ManchesterStatePreamble && state == kAE1_ManchesterStateReceiving) {
        platform::NotificationCenter::defaultCenter()->post(kNotif_SignalStart_AE);
      }
      if (previousState_ == kAE1_ManchesterStateIdle && state != kAE1_ManchesterStateIdle) {
        frameComingIn_ =
            platform::Work::underWay("a frame from the reader comes in on the audio line");
      } else if (state == kAE1_ManchesterStateIdle) {
        frameComingIn_.end();
      }
      // Kept across calls, so a frame that spans several buffer lists is still followed as one.
      previousState_ = state;
    }
  }
}

platform::bytes::Bytes AE1_DecoderController::getSignalResult() { return store_.fetch(); }
