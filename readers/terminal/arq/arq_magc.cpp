/*
 * Runs one card read in which the record is both input and output. The record appends its settings
 * to the request, the terminal's answer is awaited, and on response code 0 the same record unpacks
 * that answer. Unpacking checks that all three tracks fit before it copies anything. Other
 * response codes become negative results, and the record's contents belong to this swipe only
 * after a 0.
 */
#include "readers/terminal/arq/arq_magc.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

namespace {

constexpr const char* kMagcTag = "ArqMagcCpp.magcRead";
constexpr const char* kMagcCardTag = "MagcCard";
constexpr int kMagcFixedFields = 18;  // unread byte, account, expiry, service code

// The track behind the length byte at `at`; false when the length byte or
// the track lies beyond the answer. `at` moves past the track.
bool magcTakeTrack(const std::uint8_t* data, int size, int& at, const std::uint8_t*& track,
                   int& length) {
  // With 24 bytes and `at` at 18, a length byte of 2 puts the track at 19 and moves `at` to 21,
  // where the next length byte is read.
  if (at >= size) return false;
  length = data[at++];
  if (length > size - at) return false;
  track = data + at;
  at += length;
  return true;
}

// The track's bytes, kept in the storage it had (a read replaces all three).
void magcStoreTrack(MagcCard::Track& track, const std::uint8_t* bytes, int length) {
  if (length == 0) {
    track.reset();
    return;
  }
  if (!track) track.emplace();
  track->assign(bytes, bytes + length);
}

}  // namespace

int MagcCard::buildTransceiver(ArqTransceiver* transceiver) const {
  if (!transceiver) return 0;
  transceiver->appendParameter(readFlag);
  transceiver->appendParameter(paramBlock.data(), static_cast<int>(paramBlock.size()));
  // Four bytes give eight digits: the default 5000 goes out as 00005000.
  transceiver->appendParameterDec2Bcd(timeout_, 4);
  transceiver->appendParameter(paramByte1);
  // Two BCD bytes hold four digits, so paramData must not exceed 9,999 bytes.
  transceiver->appendParameterDec2Bcd(static_cast<std::int64_t>(paramData.size()), 2);
  transceiver->appendParameter(paramData.data(), static_cast<int>(paramData.size()));
  transceiver->appendParameter(paramByte2);
  return 1;
}

int MagcCard::analyseTransceiver(ArqTransceiver* transceiver) {
  if (!transceiver) {
    Log::e(kMagcCardTag, "Bad argument. trans == NULL.");
    return -2;
  }
  const int size = transceiver->getFrameDataLen();
  if (size <= 0) {
    Log::e(kMagcCardTag, "MagcRead need to call first and have 0 return.");
    return -1;
  }
  // Points into the transceiver's buffer, so everything the record keeps is copied out below.
  const std::uint8_t* data = transceiver->getTransceiverBuffer() + 6;
  const std::uint8_t* tracks[3] = {};
  int lengths[3] = {};
  int at = kMagcFixedFields;
  bool whole = size >= kMagcFixedFields;
  // Stops at the first track that does not fit. A track of length 0 still needs its length byte.
  for (int i = 0; whole && i < 3; ++i) whole = magcTakeTrack(data, size, at, tracks[i], lengths[i]);
  if (!whole) {
    Log::e(kMagcCardTag, "Bad answer: %d bytes end inside its fields or a track.", size);
    // Tracks of an earlier swipe must not pass for this one's. The fixed fields are not touched
    // here, so callers go by the result.
    track1_.reset();
    track2_.reset();
    track3_.reset();
    return -1;
  }
  std::memcpy(mainAccount_.data(), data + 1, mainAccount_.size());
  std::memcpy(expireDate_.data(), data + 11, expireDate_.size());
  std::memcpy(svr_.data(), data + 15, svr_.size());
  magcStoreTrack(track1_, tracks[0], lengths[0]);
  magcStoreTrack(track2_, tracks[1], lengths[1]);
  magcStoreTrack(track3_, tracks[2], lengths[2]);
  return 0;
}

int ArqMagcCpp::magcRead(MagcCard* card) {
  auto t = currentTransceiver(kMagcTag);
  if (!t) return -1;
  if (!card) {
    Log::e(kMagcTag, "Bad args: magc can't be null.");
    return -2;
  }
  card->buildTransceiver(t.get());
  t->setPersonWait("the terminal waits for a card");
  // The host waits a second longer than the terminal, so the terminal's own time-out answer can
  // still arrive: 5000 gives 6000. The sum is made in 64 bits because a time-out near INT_MAX
  // would overflow an int.
  t->setArqTimeOut(
      static_cast<int>(std::min<std::int64_t>(std::int64_t{card->getTimeout()} + 1000, INT_MAX)));
  if (exchange(0x03, 0x01, *t, kMagcTag) < 0) return -1;
  // Codes of the form 0x83nn leave here with their own result, before the switch would turn them
  // into -9.
  if (const int code83 = t->check83TypeRespond()) return code83;
  const int respond = t->getFrameRespond();
  switch (respond) {
    case 0x0000:
      // An answer that does not parse gives -1, like a failed exchange, although the terminal
      // reported success.
      if (card->analyseTransceiver(t.get()) != 0) {
        Log::e(kMagcTag, "####### Fatal error!!! ######");
        return -1;
      }
      return 0;
    case 0x0301:
      Log::e(kMagcTag, "Failed: Read magc failed.");
      return -3;
    case 0x0302:
      Log::e(kMagcTag, "TimeOut: Read magc timeout.");
      return -4;
    case 0x0303:
      Log::e(kMagcTag, "user press ESC to Quit.");
      return -5;
    case 0x0304:
      Log::e(kMagcTag, "Failed: Read magc track1 failed.");
      return -6;
    case 0x0305:
      Log::e(kMagcTag, "Failed: Read magc track2 failed.");
      return -7;
    case 0x0306:
      Log::e(kMagcTag, "Failed: Read magc track3 failed.");
      return -8;
    default:
      Log::e(kMagcTag, "###### unknown error: respond =  %d", respond);
      return -9;
  }
}

// ---- ArqMagc ----

ArqMagc::ArqMagc(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqMagcCpp>(arqInstallGroup(transmit))) {}

ArqMagc::~ArqMagc() = default;

int ArqMagc::magcRead(MagcCard* card) { return pCppObj->magcRead(card); }
