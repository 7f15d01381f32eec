// Playback of a sound file (MPEG-1 Layer III). Playing opens the file at
// once and reads its frames; the sound then plays for its duration on the
// one clock. The test face lists every playback the phone started.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"

namespace audio {

// What a file holds: its complete audio frames and their playing time. An
// information frame at the start (tagged "Info") is not audio; it may
// announce the number of audio frames.
struct SoundFileInfo {
  int frames = 0;
  int announcedFrames = -1;  // -1: nothing announced
  int sampleRate = 0;
  int channels = 0;
  double seconds = 0;
};
// Reads the MPEG-1 Layer III frames from the start of the bytes up to the
// first byte that is not a complete frame.
SoundFileInfo readSoundFile(std::span<const std::uint8_t> bytes);

class MediaPlayer {
 public:
  enum class Status { Unknown, ReadyToPlay, Failed };

  // A player of the file at `path`.
  static std::shared_ptr<MediaPlayer> playerWithPath(std::string path);
  explicit MediaPlayer(std::string path) : path_(std::move(path)) {}

  // Opens the file: ReadyToPlay and playing when it holds audio frames,
  // Failed otherwise.
  void play();
  void pause();
  Status status() const;
  bool isPlaying() const;
  const std::string& path() const { return path_; }

  // ---- Test face ----
  struct Playback {
    std::string path;
    SoundFileInfo sound;
    bool played = false;  // the file held audio
  };
  // Every play() of the process, in order.
  static std::vector<Playback> playbacks();

 private:
  mutable std::mutex mutex_;
  std::string path_;
  Status status_ = Status::Unknown;
  SoundFileInfo sound_;
  bool playing_ = false;
  platform::TimeInterval startedAt_ = 0;
  platform::TimeInterval playedBefore_ = 0;  // seconds played before a pause
};

}  // namespace audio
