#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/view_controller.h"

// A bare screen that writes "<name> appears[ animated]" and
// "<name> disappears[ animated]" into a shared log.
class RecordingScreen : public ui::ViewController {
 public:
  RecordingScreen(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {
    setTitle(name_);
  }
  void viewWillAppear(bool animated) override {
    log_.push_back(name_ + (animated ? " appears animated" : " appears"));
  }
  void viewWillDisappear(bool animated) override {
    log_.push_back(name_ + (animated ? " disappears animated" : " disappears"));
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};
