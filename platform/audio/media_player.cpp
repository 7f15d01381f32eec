/*
 * Finds out what an MPEG-1 Layer III file holds by walking its frame headers, and models playback
 * by comparing the clock with the resulting duration. The first play() reads and parses the file,
 * settles the status and adds an entry to a process-wide log; later calls go by that stored
 * result. playedBefore_ and startedAt_ together give the time played, and mutex_ guards them along
 * with the status.
 */
#include "platform/audio/media_player.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/paths.h"
#include "platform/foundation/singleton.h"

namespace audio {

namespace {

struct PlaybackLog {
  std::mutex mutex;
  std::vector<MediaPlayer::Playback> entries;

  static std::shared_ptr<PlaybackLog> shared() {
    static platform::Singleton<PlaybackLog> s;
    return s.get([] { return std::make_shared<PlaybackLog>(); });
  }
};

// Kilobits per second of MPEG-1 Layer III by bitrate index (0 and 15 are
// not playable).
constexpr int kLayer3Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kMpeg1Rates[4] = {44100, 48000, 32000, 0};
constexpr int kLayer3SamplesPerFrame = 1152;

struct FrameHeader {
  int length = 0;
  int sampleRate = 0;
  int channels = 0;
  int sideInfoBytes = 0;
  bool protectedByCrc = false;
};

// The header at `p`, when it starts an MPEG-1 Layer III frame.
bool readHeader(const std::uint8_t* p, FrameHeader& h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  if (((p[1] >> 3) & 3) != 3 || ((p[1] >> 1) & 3) != 1) return false;  // MPEG-1, Layer III
  const int kbps = kLayer3Kbps[p[2] >> 4];
  const int rate = kMpeg1Rates[(p[2] >> 2) & 3];
  if (kbps == 0 || rate == 0) return false;
  const int padding = (p[2] >> 1) & 1;
  // Integer division drops the fraction: 128 kbps at 44100 Hz gives 18432000 / 44100 = 417 bytes,
  // or 418 with the padding byte.
  h.length = 144 * kbps * 1000 / rate + padding;
  h.sampleRate = rate;
  h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
  h.sideInfoBytes = h.channels == 1 ? 17 : 32;
  h.protectedByCrc = (p[1] & 1) == 0;
  return true;
}

}  // namespace

SoundFileInfo readSoundFile(std::span<const std::uint8_t> bytes) {
  SoundFileInfo info;
  std::size_t at = 0;
  bool first = true;
  while (at + 4 <= bytes.size()) {
    FrameHeader h;
    // The loop condition guarantees the four header bytes; a frame cut off by the end of the data
    // ends the walk uncounted.
    if (!readHeader(bytes.data() + at, h) || at + h.length > bytes.size()) break;
    // The tag follows the header, the optional CRC and the side information: offset 36 in a stereo
    // frame without CRC.
    const std::size_t tag = at + 4 + (h.protectedByCrc ? 2 : 0) + h.sideInfoBytes;
    if (first && tag + 16 <= at + h.length && std::memcmp(bytes.data() + tag, "Info", 4) == 0) {
      const std::uint8_t* t = bytes.data() + tag;
      const std::uint32_t flags = (t[4] << 24) | (t[5] << 16) | (t[6] << 8) | t[7];
      if (flags & 1) info.announcedFrames = (t[8] << 24) | (t[9] << 16) | (t[10] << 8) | t[11];
    } else {
      ++info.frames;
      info.sampleRate = h.sampleRate;
      info.channels = h.channels;
    }
    first = false;
    at += h.length;
  }
  // 100 frames at 44100 Hz last 115200 / 44100, about 2.61 seconds. With no audio frame the rate
  // stays 0 and the division is skipped.
  if (info.sampleRate > 0) {
    info.seconds = static_cast<double>(info.frames) * kLayer3SamplesPerFrame / info.sampleRate;
  }
  return info;
}

std::shared_ptr<MediaPlayer> MediaPlayer::playerWithPath(std::string path) {
  return std::make_shared<MediaPlayer>(std::move(path));
}

void MediaPlayer::play() {
  std::lock_guard lock(mutex_);
  if (status_ == Status::Unknown) {
    auto contents = platform::readFile(path_);
    if (contents) {
      sound_ = readSoundFile({reinterpret_cast<const std::uint8_t*>(contents->data()), contents->size()});
    }
    status_ = sound_.frames > 0 ? Status::ReadyToPlay : Status::Failed;
    auto log = PlaybackLog::shared();
    // Taken while mutex_ is held; playbacks() takes the log's mutex alone, so the two are not
    // locked in the opposite order.
    std::lock_guard logLock(log->mutex);
    log->entries.push_back({path_, sound_, status_ == Status::ReadyToPlay});
  }
  if (status_ != Status::ReadyToPlay || playing_) return;
  playing_ = true;
  startedAt_ = platform::now();
}

void MediaPlayer::pause() {
  std::lock_guard lock(mutex_);
  if (!playing_) return;
  // Banks the stretch just played, so that a later play() can count from a new startedAt_.
  playedBefore_ += platform::now() - startedAt_;
  playing_ = false;
}

MediaPlayer::Status MediaPlayer::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool MediaPlayer::isPlaying() const {
  std::lock_guard lock(mutex_);
  return playing_ && playedBefore_ + (platform::now() - startedAt_) < sound_.seconds;
}

std::vector<MediaPlayer::Playback> MediaPlayer::playbacks() {
  auto log = PlaybackLog::shared();
  std::lock_guard lock(log->mutex);
  return log->entries;
}

}  // namespace audio
