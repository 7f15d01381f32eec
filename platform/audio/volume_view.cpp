/*
 * Keeps the session's count of volume views in windows true: one up when this view enters a
 * window, one down when it leaves or is destroyed there.
 */
#include "platform/audio/volume_view.h"

#include "platform/audio/audio_session.h"

namespace audio {

VolumeView::~VolumeView() {
  if (!inWindow_) return;
  if (auto session = counted_.lock()) session->countVolumeViewsInWindows(-1);
}

void VolumeView::willMoveToWindow(ui::Window* newWindow) {
  const bool inWindow = newWindow != nullptr;
  // Moving from one window straight to another leaves the count unchanged.
  if (inWindow == inWindow_) return;
  inWindow_ = inWindow;
  if (inWindow) {
    auto session = AudioSession::sharedInstance();
    counted_ = session;
    session->countVolumeViewsInWindows(1);
  } else if (auto session = counted_.lock()) {
    session->countVolumeViewsInWindows(-1);
  }
}

}  // namespace audio
