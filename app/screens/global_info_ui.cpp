/*
 * Shows a text in a new indicator that hides itself after a delay, so callers neither keep nor
 * dismiss it. One function covers a screen's or view's area, the other an application window.
 */
#include "app/screens/global_info_ui.h"

#include "platform/ui/application.h"
#include "platform/ui/progress_hud.h"

namespace GlobalInfoUI {

void showMessageOver(const std::shared_ptr<ui::ViewController>& screen,
                     const std::shared_ptr<ui::View>& view, const std::string& text) {
  // `view` counts only when no screen is given; a screen without a view shows nothing.
  std::shared_ptr<ui::View> where = screen ? screen->view() : view;
  if (!where) return;
  auto hud = ui::ProgressHUD::forView(where);
  where->addSubview(hud);
  hud->setMode(ui::ProgressHUDMode::Text);
  hud->setDetailsLabelText(text);
  hud->layer().cornerRadius = 5;
  hud->setClipsToBounds(true);
  // No pointer to the indicator is kept here, so it has to detach itself once hidden.
  hud->setRemoveFromSuperViewOnHide(true);
  hud->show(true);
  hud->hide(true, kMessageSeconds);
}

void showErrorMsg(const std::string& text, platform::TimeInterval seconds) {
  auto windows = ui::Application::shared()->windows();
  if (windows.empty()) return;
  auto window = windows.size() > 1 ? windows[1] : windows[0];
  auto hud = ui::ProgressHUD::forView(window);
  hud->setMode(ui::ProgressHUDMode::Text);
  hud->setLabelText(text);
  hud->setUserInteractionEnabled(false);  // touches reach the views below
  hud->setRemoveFromSuperViewOnHide(true);
  window->addSubview(hud);
  hud->show(true);
  hud->hide(true, seconds);
}

void showErrorMsg(const std::string& text) { showErrorMsg(text, kMessageSeconds); }

}  // namespace GlobalInfoUI
