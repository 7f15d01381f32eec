// The unified console's simulator-server link: the console's operations of
// the online step go to its SimulatorServerLink, whose log entries go on top
// of the console's debug log and whose answer goes to the controller.
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

const std::shared_ptr<SimulatorServerLink>& EmvDevice_ViewController::simulatorServerLink() {
  if (!link_) {
    link_ = std::make_shared<SimulatorServerLink>(
        std::dynamic_pointer_cast<SimulatorServerLink::Console>(shared_from_this()));
  }
  return link_;
}

void EmvDevice_ViewController::startStreamSocket() {
  simulatorServerLink()->startStreamSocket(txtSimulatorServerIpAddress ? txtSimulatorServerIpAddress->text()
                                                                       : std::string());
}

void EmvDevice_ViewController::sendStreamData(const std::string& tlvHex) {
  simulatorServerLink()->sendStreamData(tlvHex);
}

void EmvDevice_ViewController::performSelector_sendStreamData() {
  simulatorServerLink()->performSelector_sendStreamData();
}

void EmvDevice_ViewController::handleEvent(net::Stream& stream, net::StreamEvent event) {
  simulatorServerLink()->handleEvent(stream, event);
}

void EmvDevice_ViewController::prependToDebugLog(const std::string& entry) {
  putOnTopOfDebugLog(entry);
  // The online step that ends without a record is told in the console log
  // as well, which may be kept in a file.
  if (entry.find("TCP/IP Answer Is No Record") != std::string::npos) {
    const auto first = entry.find_first_not_of('\n');
    consoleLog(first == std::string::npos ? entry : entry.substr(first));
  }
}

void EmvDevice_ViewController::sendOnlineProcessResult(const std::string& hex) {
  controller_->sendOnlineProcessResult(hex);
}
