/*
 * Writes the built-in recovery sound to a temporary file, starts playing it, removes the file and
 * then resets state in AE1_AudioController. Each step takes its file name from path().
 */
#include "readers/first_vendor/link/audio/ae1_recoverwav.h"

#include "platform/audio/media_player.h"
#include "platform/foundation/paths.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "readers/first_vendor/link/audio/ae1_recover_sound.h"

std::string AE1_Recoverwav::path() { return platform::pathJoin(platform::temporaryDirectory(), kFileName); }

void AE1_Recoverwav::CreateRecoverWavInTemp() {
  const auto& sound = ae1_recover_sound::kBytes;
  // The size goes along because the sound contains zero bytes and cannot be passed as a terminated
  // string.
  platform::writeFileAtomically(path(), {reinterpret_cast<const char*>(sound.data()), sound.size()});
}

void AE1_Recoverwav::DeleteRecoverWavInTemp() {
  if (platform::fileExists(path())) platform::removeItem(path());
}

void AE1_Recoverwav::TryRecover() {
  DeleteRecoverWavInTemp();
  CreateRecoverWavInTemp();
  audio::MediaPlayer::playerWithPath(path())->play();
  DeleteRecoverWavInTemp();
  AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
}
