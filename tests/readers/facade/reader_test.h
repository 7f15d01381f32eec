// The world of a reader test: a window with a screen, the jack, the
// Bluetooth radio, a thread the fake readers report from, the application
// side of the reader code's intents (what was asked of it: the reader
// choice, the searches, the PINs), and a log of every block call.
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
#include "readers/facade/pos_bt_manager.h"
#include "readers/facade/reader_blocks.h"
#include "tests/support/asked_intents.h"
#include "tests/support/fake_reader_adapter.h"
#include "tests/support/orin_test.h"

namespace reader_test {

class ReaderTest : public OrinTest {
 protected:
  void SetUp() override {
    showWindow();
    reporter.start();
  }

  void TearDown() override {
    env.runUntilIdle();
    AskedIntents::uninstall();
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

  // The person is asked to choose a reader.
  bool chooser() const { return asked->choosing(); }
  // The search the adapter asked for and has not closed, if any.
  std::shared_ptr<AskedIntents::Search> search(const std::shared_ptr<FakeReaderAdapter>& adapter) const {
    auto shown = std::dynamic_pointer_cast<AskedIntents::Search>(adapter->shownSearch());
    return shown && !shown->closed ? shown : nullptr;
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
  // Answers the PIN asked n-th.
  void answerPin(std::size_t index, std::optional<std::string> pin) { asked->answerPin(index, std::move(pin)); }
  std::size_t pinScreenCount() const { return asked->pinsAsked(); }

  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<ui::Window> window;
  platform::Thread reporter{"reader library"};
  std::mutex m;
  std::vector<std::string> calls;
  std::vector<bool> onMainThread;
  std::shared_ptr<AskedIntents> asked = AskedIntents::install();
};

}  // namespace reader_test
