// The world of a reader test: a window with a screen, the jack, the
// Bluetooth radio, a thread the fake readers report from, stand-ins of the
// reader chooser, the scan screen and the PIN screen, and a log of every
// block call.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/thread.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "readers/facade/bt_scan.h"
#include "readers/facade/pin_entry.h"
#include "readers/facade/pos_bt_manager.h"
#include "readers/facade/reader_blocks.h"
#include "tests/support/fake_reader_adapter.h"
#include "tests/support/orin_test.h"

namespace reader_test {

// Stand-in of the reader chooser.
class SelectPOSViewController : public ui::ViewController {};

// Stand-in of the scan screen: it keeps what the adapter gave it and lists
// the devices of its scan as the real screen does.
class BTScanViewController : public ui::ViewController, public BTScanScreen {
 public:
  void setDelegate(std::weak_ptr<BTScanViewControllerDelegate> d) override { delegate = d; }
  void setPosType(int type) override { posType = type; }
  void refresh() {
    std::weak_ptr<BTScanViewController> weak =
        std::static_pointer_cast<BTScanViewController>(shared_from_this());
    POSBTManager::sharedPOSBLManager()->scanBtDevice(posType, [weak](const BTDeviceList& found) {
      if (auto self = weak.lock()) {
        std::lock_guard lock(self->m);
        appendNewDevices(self->devices, found);
      }
    });
  }
  BTDeviceList listed() {
    std::lock_guard lock(m);
    return devices;
  }

  std::weak_ptr<BTScanViewControllerDelegate> delegate;
  int posType = 0;
  std::mutex m;
  BTDeviceList devices;
};

class ReaderTest : public OrinTest {
 protected:
  void SetUp() override {
    ui::registerScreen<SelectPOSViewController>("SelectPOSViewController");
    ui::registerScreen<BTScanViewController>("BTScanViewController");
    showWindow();
    setPasswordEntryFactory([this](PasswordResult result) {
      std::lock_guard lock(m);
      pinScreens.push_back(std::move(result));
    });
    reporter.start();
  }

  void TearDown() override {
    setPasswordEntryFactory({});
    env.runUntilIdle();
    reporter.stop();
  }

  // The application's window with a screen.
  void showWindow() {
    root = std::make_shared<ui::ViewController>();
    window = std::make_shared<ui::Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }

  // Something is in the jack (without a route-change event).
  void jackHolds() {
    audio::AudioSession::sharedInstance()->setRoute(audio::AudioRoute::headset());
  }

  // The reader chooser presented over the window's screen, if any.
  std::shared_ptr<ui::ViewController> chooser() {
    for (auto s = root->presentedViewController(); s; s = s->presentedViewController()) {
      auto nav = std::dynamic_pointer_cast<ui::NavigationController>(s);
      if (nav && nav->topViewController() &&
          nav->topViewController()->className() == "SelectPOSViewController") {
        return nav;
      }
    }
    return nullptr;
  }

  std::vector<std::string> alertTitles() {
    std::vector<std::string> titles;
    for (const auto& a : ui::AlertView::visibleAlerts()) titles.push_back(a->title());
    return titles;
  }

  // ---- Blocks that log their calls ----
  void log(std::string entry) {
    std::lock_guard lock(m);
    calls.push_back(std::move(entry));
    onMainThread.push_back(platform::RunLoop::isMainThread());
  }
  std::vector<std::string> logged() {
    std::lock_guard lock(m);
    return calls;
  }
  std::vector<std::string> takeLog() {
    std::lock_guard lock(m);
    auto out = std::move(calls);
    calls.clear();
    onMainThread.clear();
    return out;
  }
  POSDetectBlock detectBlock() {
    return [this](DetectOutcome outcome, int type) {
      log(outcome == DetectOutcome::NoLink ? "detect: no link" : "detect " + std::to_string(type));
    };
  }
  PsamBlock psamBlock() {
    return [this](const std::string& text, bool failed) {
      log("psam " + text + (failed ? " failed" : ""));
    };
  }
  CardNumberBlock cardNoBlock() {
    return [this](const std::string& text, bool failed) {
      log("cardNo " + text + (failed ? " failed" : ""));
    };
  }
  CardDataBlock cardDataBlock() {
    return [this](const std::string& data, const std::optional<std::string>& pin, bool ok) {
      log("cardData " + data + " " + pin.value_or("nil") + (ok ? " ok" : " failed"));
    };
  }
  StateBlock stateBlock() {
    return [this](const std::string& message, int state) {
      log("state " + std::to_string(state) + " " + message);
    };
  }
  // Answers the PIN screen opened n-th.
  void answerPin(std::size_t index, std::optional<std::string> pin) {
    PasswordResult result;
    {
      std::lock_guard lock(m);
      result = pinScreens.at(index);
    }
    result(std::move(pin));
  }
  std::size_t pinScreenCount() {
    std::lock_guard lock(m);
    return pinScreens.size();
  }

  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<ui::Window> window;
  platform::Thread reporter{"reader library"};
  std::mutex m;
  std::vector<std::string> calls;
  std::vector<bool> onMainThread;
  std::vector<PasswordResult> pinScreens;
};

}  // namespace reader_test
