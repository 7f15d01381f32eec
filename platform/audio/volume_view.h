// The system's volume slider as a view. While one sits in a window (visible
// or not) the system shows no volume overlay when the application changes
// the volume.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace audio {

class AudioSession;

class VolumeView : public ui::View {
 public:
  VolumeView() = default;
  explicit VolumeView(ui::Rect frame) : ui::View(frame) {}
  ~VolumeView() override;

  void willMoveToWindow(ui::Window* newWindow) override;
  std::string kind() const override { return "volume-view"; }

 private:
  bool inWindow_ = false;
  std::weak_ptr<AudioSession> counted_;  // the session that counts this view
};

}  // namespace audio
