// The common base of the reader facade and the two reader managers: the
// reader type worked with, whether a reader was detected, and the check
// that asks the person to choose a reader when none was.
#pragma once

#include <atomic>

#include "readers/facade/reader_blocks.h"

class POSBaseManager {
 public:
  POSBaseManager() = default;
  virtual ~POSBaseManager() = default;
  POSBaseManager(const POSBaseManager&) = delete;
  POSBaseManager& operator=(const POSBaseManager&) = delete;

  // The reader type worked with; 0 when none is known.
  int currentPOSType() const { return currentPOSType_.load(); }
  // A key serial number was reported outside a PSAM read.
  bool detected() const { return detected_.load(); }
  void setDetected(bool d) { detected_.store(d); }

  // True when a reader was detected. Otherwise the application is asked
  // (on the main thread) to stop its progress and to let the person choose
  // a reader, and the answer is false.
  bool deviceHasConnected();

  virtual void cancelSwipeAction() {}
  virtual void resetElements() {}
  // Detects a reader of the type; the block hears how the detection ended
  // (exactly once). Without the link (no jack plug, Bluetooth off) the
  // manager alerts and the detection ends as NoLink. Here: not found.
  virtual void startDetect(int /*type*/, POSDetectBlock complete) {
    if (complete) complete(DetectOutcome::NotFound, 0);
  }
  virtual void getPsamNumber(PsamBlock /*result*/) {}
  virtual void getCardNumber(StateBlock /*states*/, CardNumberBlock /*result*/) {}
  virtual void getCardData(StateBlock /*states*/, CardDataBlock /*result*/) {}

 protected:
  void setCurrentPOSType(int type) { currentPOSType_.store(type); }

 private:
  std::atomic<int> currentPOSType_{0};
  std::atomic<bool> detected_{false};
};
