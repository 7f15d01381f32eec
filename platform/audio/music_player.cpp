/*
 * Hands out two process-wide players and passes both volume calls to the shared AudioSession, so
 * neither player holds a volume of its own.
 */
#include "platform/audio/music_player.h"

#include "platform/audio/audio_session.h"
#include "platform/foundation/singleton.h"

namespace audio {

std::shared_ptr<MusicPlayer> MusicPlayer::applicationMusicPlayer() {
  static platform::Singleton<MusicPlayer> s;
  return s.get([] { return std::make_shared<MusicPlayer>(); });
}

std::shared_ptr<MusicPlayer> MusicPlayer::systemMusicPlayer() {
  static platform::Singleton<MusicPlayer> s;
  return s.get([] { return std::make_shared<MusicPlayer>(); });
}

float MusicPlayer::volume() const {
  // Zero is the result if outputVolume() leaves its argument untouched.
  float volume = 0;
  AudioSession::sharedInstance()->outputVolume(volume);
  return volume;
}

void MusicPlayer::setVolume(float volume) {
  AudioSession::sharedInstance()->applicationSetOutputVolume(volume);
}

}  // namespace audio
