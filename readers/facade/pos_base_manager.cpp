/*
 * Answers whether a reader was detected and, if none was, has the main thread prompt for one.
 */
#include "readers/facade/pos_base_manager.h"

#include "readers/facade/main_thread.h"
#include "readers/facade/reader_intents.h"

bool POSBaseManager::deviceHasConnected() {
  if (detected()) return true;
  readers::runOnMain([] {
    auto intents = readers::intents();
    intents->stopProgress();
    intents->chooseReader();
  });
  return false;
}
