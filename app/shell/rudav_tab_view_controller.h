// The window's root screen: one web tab per mall page of the edition file,
// then the account tab. A signed-out user who taps the account tab is
// asked to sign in instead; a tap on a web tab reloads its page.
#pragma once

#include <memory>

#include "platform/ui/tab_bar_controller.h"

class RudavTabViewController : public ui::TabBarController, public ui::TabBarControllerDelegate {
 public:
  // The account tab's title and its root screen's class (and interface file).
  static constexpr const char* kAccountTitle = "我的账户";
  static constexpr const char* kAccountScreen = "PersonalViewController";

  // A tab bar with its tabs, its own delegate.
  static std::shared_ptr<RudavTabViewController> create();

  // The index of the account tab: the number of mall pages.
  std::size_t accountIndex() const { return accountIndex_; }

  // Every tap on a tab, the selected one included: reloads a web page on
  // top of the chosen stack, and refuses the account tab to a signed-out
  // user after asking for sign-in.
  bool tabBarControllerShouldSelectViewController(ui::TabBarController& tabBarController,
                                                  ui::ViewController& viewController) override;

 private:
  // The tabs of the edition file's mall pages and the account tab.
  void buildTabs();

  std::size_t accountIndex_ = 0;
};
