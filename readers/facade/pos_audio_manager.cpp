/*
 * Picks the adapter for an audio reader type, chooses how its key serial number is read, and
 * passes on payment results and receipts. Those two go through only while the current type is the
 * one that handles them; otherwise the call does nothing.
 */
#include "readers/facade/pos_audio_manager.h"

#include "platform/audio/headset_listener.h"
#include "platform/foundation/singleton.h"

namespace {

// The ZEZUD EMV reader serves every audio type without an adapter of its own.
constexpr int kEmvReaderType = 6;
constexpr int kPrinterReaderType = 3;
constexpr int kReceiptCopies = 2;

// Keeps empty pieces: "a,,b" gives three lines, the middle one empty, and a trailing comma adds an
// empty last line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    auto comma = text.find(',', start);
    if (comma == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace

std::shared_ptr<POSAudioManager> POSAudioManager::sharedPOSAudioManager() {
  static platform::Singleton<POSAudioManager> s;
  return s.get([] { return std::make_shared<POSAudioManager>(); });
}

POSAudioManager::~POSAudioManager() = default;

bool POSAudioManager::linkCheck() {
  if (audio::HeadsetListener::sharedHeadsetListener()->hasHeadphone()) return true;
  showAlertMSG("请插入设备");
  return false;
}

std::shared_ptr<AudioBaseManager> POSAudioManager::adapterForType(int type) {
  return readerAdapter(type);
}

// Types 1 to 4 are looked up as given; any other, such as 0 or 5, falls back to type 6, whereas
// adapterForType has no fallback of its own.
std::shared_ptr<AudioBaseManager> POSAudioManager::connectAdapterForType(int type) {
  if (type >= 1 && type <= 4) return readerAdapter(type);
  return readerAdapter(kEmvReaderType);
}

void POSAudioManager::requestKsn(AudioBaseManager& adapter, int type) {
  // The Tavro reader's extended read tells the printing model apart.
  if (type == 2 || type == 3) {
    adapter.getExtKsn();
  } else {
    adapter.getKsn();
  }
}

void POSAudioManager::posPaySucceed(bool succeeded) {
  if (currentPOSType() != kEmvReaderType) return;
  if (auto adapter = readerAdapter(kEmvReaderType)) adapter->posPaySucceed(succeeded);
}

void POSAudioManager::posPrint(const std::string& text) {
  // Empty text stops here because splitLines would turn it into one empty line to print.
  if (currentPOSType() != kPrinterReaderType || text.empty()) return;
  if (auto adapter = readerAdapter(kPrinterReaderType)) {
    adapter->print(splitLines(text), kReceiptCopies);
  }
}
