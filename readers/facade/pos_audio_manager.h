// The reader manager of the audio-jack readers (types 1 to 20): the Tavro
// readers (1, 2, 3), the ZEZUD swiper (4) and the ZEZUD EMV reader (6,
// which also serves every other audio type).
#pragma once

#include <memory>
#include <string>

#include "readers/facade/pos_reader_manager.h"

class POSAudioManager : public POSReaderManager {
 public:
  static std::shared_ptr<POSAudioManager> sharedPOSAudioManager();
  POSAudioManager() = default;
  ~POSAudioManager() override;

  // Only the ZEZUD EMV reader (6) hears the result.
  void posPaySucceed(bool succeeded) override;
  // Only on type 3 (the reader with a printer): the text split at every
  // "," into lines, in 2 copies. An empty text prints nothing.
  void posPrint(const std::string& text) override;

 protected:
  // A plug in the jack, else the alert "请插入设备".
  bool linkCheck() override;
  std::shared_ptr<AudioBaseManager> adapterForType(int type) override;
  std::shared_ptr<AudioBaseManager> connectAdapterForType(int type) override;
  void requestKsn(AudioBaseManager& adapter, int type) override;
};
