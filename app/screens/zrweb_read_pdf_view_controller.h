// The registration agreement as a document: "XY.pdf" of the application's
// resources in a web view under a bar of the screen's own, left through
// its agree button.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/bar_items.h"
#include "platform/ui/view_controller.h"

namespace ui {
class NavigationBar;
class WebView;
}  // namespace ui

class ZRWEBReadPDFViewController : public ui::ViewController {
 public:
  ZRWEBReadPDFViewController();

  std::shared_ptr<ui::WebView> web;

  void viewDidLoad() override;

  // The agree button: pops the screen, animated.
  void showInfo();

  // Puts a button with the title and the pictures "button_right.png"
  // (touched: "button_right_selected.png") as the right item of the
  // screen's navigation item; it agrees as the bar's own button does.
  void setRightBar(const std::string& title);

  // The screen's own bar at the top of its view and the one item it holds
  // ("注册协议" with the agree button on the right).
  const std::shared_ptr<ui::NavigationBar>& bar() const { return bar_; }
  const ui::NavigationItem& barItem() const { return barItem_; }

 private:
  std::shared_ptr<ui::NavigationBar> bar_;
  ui::NavigationItem barItem_;
};
