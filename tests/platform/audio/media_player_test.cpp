/*
 * Checks the sound-file reader and the media player with MP3 bytes built in memory. The bytes are
 * written to the temporary directory and opened by path, and the static playbacks list then tells
 * whether a play really took place.
 */
#include "platform/audio/media_player.h"

#include <gtest/gtest.h>

#include "platform/foundation/paths.h"
#include "tests/support/orin_test.h"

namespace {

using audio::MediaPlayer;

// MPEG-1 Layer III frames of 128 kbit/s at 44,100 Hz, mono, all silent; the
// first one an information frame when `announce` is given.
std::string silentFrames(int frames, int announce) {
  std::string bytes;
  for (int k = 0; k < frames; ++k) {
    // A frame holds 1152 samples, so it takes 144 * 128000 / 44100 = 417.96 bytes, which is 417
    // without padding.
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\xC4';
    if (k == 0 && announce >= 0) {
      // The tag follows the 4-byte header and the 17 bytes of side information of a mono frame: 4
      // + 17 = 21.
      frame.replace(21, 4, "Info");
      frame[28] = 1;
      // The frame count is big-endian in bytes 29 to 32 and just its low byte is set, so announce
      // must stay below 256.
      frame[32] = static_cast<char>(announce);
    }
    bytes += frame;
  }
  return bytes;
}

class MediaPlayerTest : public OrinTest {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = platform::pathJoin(platform::temporaryDirectory(), name);
    platform::writeFileAtomically(path, bytes);
    return path;
  }
};

TEST_F(MediaPlayerTest, AFileOfFramesPlaysForItsDuration) {
  // Eleven frames are built but ten are counted, because the information frame is not sound.
  const std::string sound = silentFrames(11, 10);
  const auto info = audio::readSoundFile({reinterpret_cast<const std::uint8_t*>(sound.data()), sound.size()});
  EXPECT_EQ(info.frames, 10);
  EXPECT_EQ(info.announcedFrames, 10);
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(info.channels, 1);
  EXPECT_DOUBLE_EQ(info.seconds, 10 * 1152 / 44100.0);

  auto player = MediaPlayer::playerWithPath(write("sound.mp3", sound));
  player->play();
  EXPECT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
  EXPECT_TRUE(player->isPlaying());
  // Ten frames last 11520 / 44100 = 0.261 s, so 0.27 s is just past the end.
  env.advance(0.27);
  EXPECT_FALSE(player->isPlaying());
  ASSERT_EQ(MediaPlayer::playbacks().size(), 1u);
  EXPECT_TRUE(MediaPlayer::playbacks()[0].played);
}

TEST_F(MediaPlayerTest, WhatHoldsNoCompleteFrameDoesNotPlay) {
  const struct {
    const char* name;
    std::string bytes;
    bool exists;
  } cases[] = {
      {"cut.mp3", silentFrames(1, -1).substr(0, 132), true},
      {"text.mp3", "not a sound", true},
      {"missing.mp3", "", false},
  };
  for (const auto& c : cases) {
    std::string path = platform::pathJoin(platform::temporaryDirectory(), c.name);
    if (c.exists) write(c.name, c.bytes);
    auto player = MediaPlayer::playerWithPath(path);
    player->play();
    EXPECT_EQ(player->status(), MediaPlayer::Status::Failed) << c.name;
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(MediaPlayer::playbacks().back().played);
  }
}

}  // namespace
