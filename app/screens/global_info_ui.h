// Short text messages that report failures over a screen, a view or the
// application's window. Each uses an indicator of its own, independent of
// the shared one of MsgHelp. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "platform/foundation/run_loop.h"
#include "platform/ui/view_controller.h"

namespace GlobalInfoUI {

// How long showMessage's text stays.
inline constexpr platform::TimeInterval kMessageSeconds = 2;

// The text over `screen`'s view, else over `view`; nothing when both are empty.
void showMessageOver(const std::shared_ptr<ui::ViewController>& screen,
                     const std::shared_ptr<ui::View>& view, const std::string& text);

// The text, as a detail text in a rounded box, over the place: a screen's
// view or a view. Any other object (or none) shows nothing. Hidden after 2 s.
template <class T>
void showMessage(const std::shared_ptr<T>& where, const std::string& text) {
  if constexpr (std::is_polymorphic_v<T>) {
    showMessageOver(std::dynamic_pointer_cast<ui::ViewController>(where),
                    std::dynamic_pointer_cast<ui::View>(where), text);
  }
}
inline void showMessage(std::nullptr_t, const std::string&) {}

// The text over the application's window (the second one when there are
// several), letting touches through, hidden after `seconds`.
void showErrorMsg(const std::string& text, platform::TimeInterval seconds);
// The same for 2 s.
void showErrorMsg(const std::string& text);

}  // namespace GlobalInfoUI
