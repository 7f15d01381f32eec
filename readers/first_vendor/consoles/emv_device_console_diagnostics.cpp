// The unified console's test buttons: the log cleared with the channel
// commands' switch handed to the controller, the simulated memory warning
// that ends the process, the fixed card check and the buttons that only
// say their name.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

#include "platform/foundation/value.h"

void EmvDevice_ViewController::btnAction_ClearDebugLog() {
  logAction("btnAction_ClearDebugLog:");
  controller_->setLogChannelCommand(switchIsLogChannelCommand && switchIsLogChannelCommand->isOn());
  TestConsole::btnAction_ClearDebugLog();
}

void EmvDevice_ViewController::btnAction_SimulateMemoryWarning() {
  logAction("btnAction_SimulateMemoryWarning:");
  scheduleProcessEnd("testMemoryWarning");
}

void EmvDevice_ViewController::btnAction_TempTestOnly() {
  logAction("btnAction_TempTestOnly:");
  controller_->checkCard(platform::Value{{"checkCardTimeout", 26}, {"randomNumber", "0001020304050607"}});
}

void EmvDevice_ViewController::btnAction_TestCmd() { logAction("btnAction_TestCmd:"); }

void EmvDevice_ViewController::btnAction_ResetEmvDeviceController() {
  logAction("btnAction_ResetEmvDeviceController:");
}
