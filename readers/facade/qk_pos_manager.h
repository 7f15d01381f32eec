// QKPOSManager: the one facade over every card-reader family. Screens
// detect a reader, read its PSAM number, a card number or the card data
// with the PIN, cancel a read and hand the online result and a receipt to
// the reader, without knowing which reader is attached. Detection routes
// by the requested type, every other operation by the current type: types
// up to 20 to the audio manager, above 20 to the Bluetooth manager. The
// facade also follows the audio jack: a plug-in detects the audio reader,
// a removal cancels the read and forgets the reader.
//
// A read asked while the plug-in detection is still under way (the first
// read after a launch with a reader already in the jack: the reader met
// before, or with none met the EMV reader the plug is taken for) finds no
// reader: the chooser comes and the read is dropped, as for any read
// without a reader. The facade keeps that read for kPlugDetectionWait
// seconds: when the detection finds the reader meanwhile, the chooser goes
// and the read starts on the reader, so the person need not ask again. A
// failed detection, a cancel, an unplug or a reader chosen on the chooser
// forgets it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/headset_listener.h"
#include "platform/foundation/run_loop.h"
#include "readers/facade/pos_base_manager.h"
#include "readers/facade/reader_blocks.h"

class POSReaderManager;

class QKPOSManager : public POSBaseManager,
                     public audio::HeadsetListenerDelegate,
                     public std::enable_shared_from_this<QKPOSManager> {
 public:
  // The one facade, created on first use: it starts from the saved reader
  // type, listens to the jack, and detects at once when a plug is in.
  static std::shared_ptr<QKPOSManager> sharedQKPOSManager();
  QKPOSManager() = default;
  ~QKPOSManager() override;

  // Detects (or connects) a reader of the type; the block hears how the
  // detection ended, once: found with the type (which is saved), not found
  // (the saved type stays), or no link (no plug, Bluetooth off: the
  // manager alerted).
  void startDetect(int type, POSDetectBlock complete) override;
  // The reader's PSAM number, or "PSAM卡号获取失败" with failed set.
  void getPsamNumber(PsamBlock result) override;
  void getCardNumber(StateBlock states, CardNumberBlock result) override;
  void getCardData(StateBlock states, CardDataBlock result) override;
  // Stops the running card read: state 2 "已取消".
  void cancelSwipeAction() override;
  // The manager in use forgets the reader and every waiting block except a
  // waiting detection.
  void resetElements() override;
  void posPaySucceed(bool succeeded);
  // Prints the receipt (items separated by ",") on a reader with a printer.
  void posPrint(const std::string& text);
  // The current type is a Bluetooth reader (above 20).
  bool isBLPOS() const;
  using POSBaseManager::currentPOSType;

  // audio::HeadsetListenerDelegate (the audio thread).
  void headsetListenerPlugIn(bool pluggedIn) override;

  // How long a read is kept for the plug-in detection of the jack's reader.
  static constexpr platform::TimeInterval kPlugDetectionWait = 8;

  // The type of the last successful detection ("POS_Type"), 0 when none.
  static void setUserPOSType(int type);
  static int getUserPOSType();
  // The last transaction log number handed out, and the next one: the
  // counter the server connection numbers its requests with.
  static void setTransLogo(long number);
  static std::string getTransLogo();

 private:
  // The manager of the current type.
  std::shared_ptr<POSReaderManager> manager() const;
  // The reader choice asked, if any, is no longer wanted (on the main thread).
  static void hideSelectPOSView();
  // Detection without ending a plug-in detection's wait.
  void detect(int type, POSDetectBlock complete);
  // Keeps the read while the plug-in detection runs and no reader is
  // detected (the manager is about to drop it).
  void keepRead(std::function<void()> read);
  // Forgets the kept read (and, with endDetection, the detection's wait).
  void dropKeptRead(bool endDetection);
  // The plug-in detection `detection` ended: a kept read starts when the
  // reader was found.
  void plugDetectionEnded(std::uint64_t detection, bool found);

  // The plug-in detection under way (0: none), and the read kept for it.
  mutable std::mutex keptMutex_;
  std::uint64_t plugDetection_ = 0;
  std::uint64_t lastPlugDetection_ = 0;
  std::function<void()> keptRead_;
  platform::TaskId keptBound_ = 0;
};
