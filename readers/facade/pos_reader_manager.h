// What the audio and the Bluetooth reader managers share: the operation
// states, the stored blocks and the turning of adapter reports into block
// calls. Each manager says how it checks its link and which adapter serves
// a type.
//
// Operation states (currentPOSCOMMType): 0 none, 10 detection, 11 PSAM
// read, 12 card-number read, 13 card-data read. A new operation overwrites
// the state and the blocks of its own kind; a report reaches the block of
// its kind whatever the state, except that a key serial number goes to the
// PSAM block only in state 11 and completes a detection only in state 10.
// Every block is cleared before its one call.
//
// A detection ends through its block, exactly once: found when the reader
// answers with its key serial number, not found when it answers a failure,
// when the type has no adapter or when a newer detection takes its place,
// and as no link when the link check fails. While the phone detects (from
// the start until the reader's answer, a reader found at once being read
// again all the same) the manager holds the work "the reader is being
// detected"; a reset leaves a running detection to its answer.
//
// A card read ends with its result, with state 2 (the reader gave up or
// failed), with a cancel and with a reset. Once it has ended, whatever the
// reader still reports for it is dropped: a cancelled read never reaches
// its caller's result block, and a PIN typed for it goes nowhere.
//
// Calls come from the callers' threads and reports from the adapters'
// threads: the state is kept under a lock, and no block and no adapter is
// ever called while it is held.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/work_in_progress.h"
#include "readers/facade/audio_base_manager.h"
#include "readers/facade/nv_pos_delegate.h"
#include "readers/facade/pin_entry.h"
#include "readers/facade/pos_base_manager.h"

class POSReaderManager : public POSBaseManager,
                         public NVPOSDelegate,
                         public std::enable_shared_from_this<POSReaderManager> {
 public:
  enum CommType {
    kCommNone = 0,
    kCommDetect = 10,
    kCommPsam = 11,
    kCommCardNo = 12,
    kCommCardData = 13
  };

  void startDetect(int type, POSDetectBlock complete) override;
  void getPsamNumber(PsamBlock result) override;
  void getCardNumber(StateBlock states, CardNumberBlock result) override;
  void getCardData(StateBlock states, CardDataBlock result) override;
  void cancelSwipeAction() override;
  void resetElements() override;
  virtual void posPaySucceed(bool succeeded) = 0;
  virtual void posPrint(const std::string& text) = 0;

  // NVPOSDelegate.
  void nvPOSKsn(int type, const std::string& text) override;
  void nvPOSCardNo(int type, const std::string& text) override;
  void nvPOSCardDataPassword(int type, const std::string& data,
                             const std::optional<std::string>& pin) override;
  void nvPOSPosStateMsg(int type, int state, const std::string& message) override;

  int currentPOSCOMMType() const;
  int oldPOSType() const;

  // State 1 "请刷卡..." to the state block of the running card read.
  void nvWaitingForCardSwipe();

  // An alert whose title is the text, with the one button "确定" (shown on
  // the main thread).
  static void showAlertMSG(const std::string& text);

 protected:
  POSReaderManager() = default;

  // The link is there (a jack plug, Bluetooth on); otherwise the manager
  // alerts and answers false.
  virtual bool linkCheck() = 0;
  // The adapter serving the type's reads, or nothing.
  virtual std::shared_ptr<AudioBaseManager> adapterForType(int type) = 0;
  // The adapter that reads the type's key serial number (at detection).
  virtual std::shared_ptr<AudioBaseManager> connectAdapterForType(int type) {
    return adapterForType(type);
  }
  // Asks the adapter for the type's key serial number.
  virtual void requestKsn(AudioBaseManager& adapter, int type) {
    (void)type;
    adapter.getKsn();
  }
  // What a reset forgets besides the common state.
  virtual void resetMore() {}
  // The running detection ended (its block is about to run, or already
  // ran for a reader found at once). Called without the lock.
  virtual void detectionEnded() {}

  // Ends the running detection, if any, with the outcome: its work ends
  // and its block, if still waiting, runs (both after the lock is
  // released). Not under the lock.
  void endDetection(DetectOutcome outcome, int type);
  // A detection runs: started and not answered yet. Under the lock.
  bool detectionRunning() const {
    return currentPOSCOMMType_ == kCommDetect && (posDetectComplete_ || detection_.isHeld());
  }
  // The running detection waits for a person now (the scan screen's
  // pick): its work ends, its block still waits. Not under the lock.
  void detectionWaitsForPerson();

  // Detaches the adapter of `type` (when it has one) from this manager
  // (AudioBaseManager::detach).
  void detachAdapter(int type);
  // Attaches the adapter to this manager.
  void attachAdapter(const std::shared_ptr<AudioBaseManager>& adapter);
  std::weak_ptr<NVPOSDelegate> weakDelegate();

  // Reports of a card read, as both managers turn them into block calls.
  void nvGetCardNo(const std::string& text, bool succeed);
  void nvGetTrackOrICInfoFailed(const std::string& message);
  void nvGetTrackOrICInfoPassword(const std::string& data, const std::string& pin);
  void nvGetTrackOrICInfo(const std::string& data);
  void nvCancelSwipe(const std::string& message);
  void posStatesChange(const std::string& message, int state);

  mutable std::mutex mutex_;  // guards everything below
  int currentPOSCOMMType_ = kCommNone;
  int oldPOSType_ = 0;
  POSDetectBlock posDetectComplete_;
  // Held while a detection runs and the phone, not a person, has its part.
  platform::Work detection_;
  PsamBlock getPsamNumber_;
  CardNumberBlock getCardNumber_;
  CardDataBlock getCardDataResult_;
  StateBlock getCardDataStatesChange_;
  // Counts card reads and their ends: a PIN typed on the phone completes a
  // read only while the count is what it was when the screen was opened.
  unsigned cardRead_ = 0;
  // The PIN screen opened for a read; a read that ends otherwise takes it
  // down (see withdrawPhonePin).
  std::shared_ptr<PasswordRequest> phonePin_;
  // Held while that screen waits for the person's PIN.
  platform::Work phonePinWait_;

 private:
  // The card-data result of the read numbered `read` (any read when
  // none is given): the waiting block gets it, and the read ends.
  void deliverCardData(std::optional<unsigned> read, const std::string& text,
                       const std::optional<std::string>& pin, bool succeeded);
  // Takes down the PIN screen of a read that has ended (called once the
  // lock is released; it does nothing once the screen has answered).
  void withdrawPhonePin();
  void startConnectPOS();
  void startGetCardNo();
  void startGetCardData();
  void deviceGetPsam(const std::string& text);
  void posConnectSucceed();
  void posConnectFailed();
};
