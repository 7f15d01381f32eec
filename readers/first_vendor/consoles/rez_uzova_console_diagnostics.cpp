// The audio EMV reader console's test aids: its debug timer, which always
// writes and keeps the statistics of the timings, clearing the log, the
// reset button, and the release test with the button that stops every
// timed loop of the console.
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"

void RezUzova_ViewController::startDebugTimer() {
  transactionTimer = platform::now();
  putOnTopOfDebugLog(platform::format("****** Start date: %@ ******\n", debugDateText(transactionTimer)));
}

void RezUzova_ViewController::printDebugTimer() {
  const platform::TimeInterval finish = platform::now();
  const float duration = static_cast<float>(finish - transactionTimer);
  sumOfTransactionTime += duration;
  if (totalLoopTransactionCount == 1) {
    minTransactionDuration = duration;
    maxTransactionDuration = duration;
  }
  if (duration > maxTransactionDuration) maxTransactionDuration = duration;
  if (duration < minTransactionDuration) minTransactionDuration = duration;
  const int count = isLoopGetDeviceInfo ? loopCounter_GetDeviceInfo : isLoopTransaction ? totalLoopTransactionCount : 0;
  // Outside the loops nothing is counted: the average then shows 0.
  const double average = count == 0 ? 0.0 : sumOfTransactionTime / count;

  putOnTopOfDebugLog(platform::format("****** Finish date: %@ ******\n", debugDateText(finish)));
  putOnTopOfDebugLog(platform::format("****** Duration: %.3fs ******\n", duration));
  if (lblLoopTransactionMsg) lblLoopTransactionMsg->setText(platform::format("Success loop: %d", count));
  putOnTopOfDebugLog(platform::format(
      "************\nSuccess Loop: %d, Duration: %.3fs, Avg: %.3fs\nMin: %.3fs, Max: %.3fs\n************\n", count,
      duration, average, minTransactionDuration, maxTransactionDuration));
  consoleLog(platform::format(
      "Success Loop: %d, Average: %.3fs, Duration: %.3fs, minDuration: %.3fs, maxDuration: %.3fs", count, average,
      duration, minTransactionDuration, maxTransactionDuration));
}

void RezUzova_ViewController::btnAction_ClearDebugLog() {
  logAction("btnAction_ClearDebugLog:");
  TestConsole::btnAction_ClearDebugLog();
}

void RezUzova_ViewController::btnAction_ResetDevice() {
  logAction("btnAction_ResetDevice:");
  controller_->resetRezUzovaController();
}

// Every delayed call of the console on the main run loop goes: the release
// test and every other timed loop.
void RezUzova_ViewController::btnAction_Test1() {
  logAction("btnAction_Test1:");
  auto main = platform::RunLoop::main();
  main->cancelPrevious(this, "testThreading_B");
  main->cancelPrevious(this);
}

void RezUzova_ViewController::btnAction_Release() {
  logAction("btnAction_Release:");
  testRelease();
}

void RezUzova_ViewController::testRelease() {
  consoleLog("--- testRelease ---\n\n");
  performLater("createRezUzovarController", 0, &RezUzova_ViewController::createRezUzovarController);
  performLater("callReleaseRezUzovaController", 0.5, &RezUzova_ViewController::callReleaseRezUzovaController);
  performLater("testRelease", 0.5, &RezUzova_ViewController::testRelease);
}

// Asks for the shared controller, which makes one when there is none.
void RezUzova_ViewController::createRezUzovarController() { sharedController_(); }

void RezUzova_ViewController::callReleaseRezUzovaController() { controller_->releaseRezUzovaController(); }

void RezUzova_ViewController::performLater(const char* selector, double delay,
                                           void (RezUzova_ViewController::*step)()) {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  platform::performAfterDelay(this, selector, delay, [weak, step] {
    if (auto self = std::dynamic_pointer_cast<RezUzova_ViewController>(weak.lock())) ((*self).*step)();
  });
}
