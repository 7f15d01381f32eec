// Recovery after the remote I/O unit could not be set up: a short sound
// file is written to the temporary folder, played, and removed again, and
// the audio session is initialised afresh at its next set-up.
#pragma once

#include <string>

class AE1_Recoverwav {
 public:
  static constexpr const char* kFileName = "recoversound.mp3";

  // Writes the whole recovery sound to "recoversound.mp3", replacing the
  // file atomically.
  static void CreateRecoverWavInTemp();
  // Removes the file when it exists; errors are ignored.
  static void DeleteRecoverWavInTemp();
  static void TryRecover();
  static std::string path();
};
