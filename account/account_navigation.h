// How the account screens open one another and the screens that other
// parts of the application build: by class name, so that a screen is found
// once it is registered; until then the person is told "即将推出". Delayed
// steps of a screen act only while the screen is still on its navigation
// stack. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/clock.h"

namespace ui {
class ViewController;
}

// What shows when a screen is not built yet.
inline constexpr const char* kAccountScreenNotReady = "即将推出";

// Makes the screen of the class, lets `configure` set it up, hides the tab
// bar while it shows and pushes it on `from`'s navigation stack. A class
// that is not registered shows "即将推出" over the window and pushes
// nothing. Answers the screen pushed (or nothing).
std::shared_ptr<ui::ViewController> pushAccountScreen(
    ui::ViewController& from, const std::string& className,
    const std::function<void(ui::ViewController&)>& configure = {}, bool animated = true);

// Puts a new screen of the class in place of `screen`: the stack pops to
// the screen below it without animation (taking `screen` and anything
// above it off) and pushes the new one, animated, with the tab bar hidden.
// A class that is not registered shows "即将推出" and changes nothing.
std::shared_ptr<ui::ViewController> replaceWithAccountScreen(ui::ViewController& screen,
                                                             const std::string& className);

// Whether the screen is on the navigation stack it was pushed on.
bool isOnNavigationStack(const ui::ViewController& screen);

// Runs `work` on the main run loop `seconds` from now, with the screen,
// when the screen is then still on its navigation stack; a screen that
// went away (popped, replaced, or gone) is left alone.
void performWhileOnStack(const std::shared_ptr<ui::ViewController>& screen,
                         platform::TimeInterval seconds,
                         std::function<void(ui::ViewController& screen)> work);

// Screens built elsewhere take what the account screens hand them through
// these.

// The agreement page of the withdrawal account: the text it shows.
class AgreementTextReceiver {
 public:
  virtual ~AgreementTextReceiver() = default;
  virtual void setText(const std::string& text) = 0;
};

// The identity-photo upload: opened right after the real-name form.
class UserDetailInfoReceiver {
 public:
  virtual ~UserDetailInfoReceiver() = default;
  virtual void setIsFromUserDetailInfo(bool fromUserDetailInfo) = 0;
};
