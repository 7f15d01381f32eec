// The music players of the phone. Their volume is the system output volume:
// setting it from the application shows the system's volume overlay unless
// a volume view sits in a window.
#pragma once

#include <memory>

namespace audio {

class MusicPlayer {
 public:
  // The player of this application, and the phone's own music player.
  static std::shared_ptr<MusicPlayer> applicationMusicPlayer();
  static std::shared_ptr<MusicPlayer> systemMusicPlayer();

  float volume() const;
  void setVolume(float volume);  // kept within 0 ... 1
};

}  // namespace audio
