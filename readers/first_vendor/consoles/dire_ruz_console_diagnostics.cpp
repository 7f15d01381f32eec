// The PIN pad console's test buttons: the log cleared (nothing handed to
// the controller), the reset button that only says its name, the test
// command that sends a fixed online result, and the simulated memory
// warning that ends the process.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

void DireRuz_ViewController::btnAction_ClearDebugLog() {
  logAction("btnAction_ClearDebugLog:");
  TestConsole::btnAction_ClearDebugLog();
}

void DireRuz_ViewController::btnAction_ResetDireRuzController() { logAction("btnAction_ResetDireRuzController:"); }

void DireRuz_ViewController::btnAction_TestCmd() {
  logAction("btnAction_TestCmd:");
  controller_->sendOnlineProcessResult("AABBCC");
}

void DireRuz_ViewController::btnAction_SimulateMemoryWarning() {
  logAction("btnAction_SimulateMemoryWarning:");
  scheduleProcessEnd("performSelector_MemoryWarning");
}
