// OrinViewController: the base of the application's screens. The common
// look, the loading indicator the request layer drives, short message
// boxes, the help button, answer parsing, date texts, the picker lists of
// DataList.plist, and the order hand-off to the checkout.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/ui_view_controller_varda.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/value_fwd.h"
#include "platform/ui/view_controller.h"
#include "server/py_conn_request_target.h"

namespace ui {
class ProgressHUD;
class TextField;
class TextView;
}  // namespace ui

class OrinViewController : public ui::ViewController, public PyConnRequestTarget, public VardaActions {
 public:
  // The screen built from the interface file `nibName` (none: in code).
  explicit OrinViewController(std::string nibName = {});

  // The key of the help text the help button opens.
  std::string helpKey;
  // The loading indicator while a request with a loading text runs.
  std::shared_ptr<ui::ProgressHUD> loaddingView;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  // Runs the calls of whenLeft when the screen is on no navigation stack.
  void viewDidDisappear(bool animated) override;
  void viewDidUnload() override;
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override;

  // The request layer's loading indicator: made once with the first text,
  // then the same one (with its first text) until removed.
  std::shared_ptr<ui::View> getLoaddingView(const std::string& text) override;
  bool respondsToGetLoaddingView() const override { return true; }
  void removeLoadding() override;
  bool respondsToRemoveLoadding() const override { return true; }
  std::shared_ptr<ui::View> targetView() override { return view(); }

  // A text-only box over the screen that lets touches through, gone after 2 s.
  void showInfo(const std::string& text);
  using VardaActions::showInfo;
  // The same with the text on the box's detail line.
  void showLongErrorMsg(const std::string& text);
  // A text over the application's window for 2 s (or `seconds`).
  void showErrorMsg(const std::string& text);
  void showErrorMsg(const std::string& text, platform::TimeInterval seconds);
  // The answer as a dictionary, or nothing.
  std::optional<platform::Value> parseRequest(const std::shared_ptr<net::Request>& request);

  // Pops the screen, animated.
  virtual void goBack();
  // The screen is on its navigation stack; it is that stack's top screen.
  bool isOnNavigationStack();
  bool isTopOfNavigationStack();
  // `left` runs each time the user has left the screen: it disappeared and
  // is on no navigation stack (popped, or its stack gone with it).
  void whenLeft(std::function<void()> left);
  // Content starts below the navigation bar.
  void setFor7();

  // The help button for the key (nothing for no key).
  void initHelp(const std::optional<std::string>& key);
  // Pushes the help text page with this screen's help key.
  void loadHelp();

  // The list under `name` in DataList.plist, read afresh each time.
  static std::optional<platform::Value> getDataList(const std::string& name);

  // The order hand-off: registers the filled current order and pushes the
  // checkout; a refusal is shown as "提示" / message / "确定".
  void goOrderView();

  // A 10-point text indent on the left of the field.
  static void textFeildIndent(ui::TextField& field);

  // Date texts in the device's zone; nothing when the input does not fit.
  static std::optional<std::string> stringToDateToStringFormat1(const std::string& yyyyMMdd);
  static std::optional<std::string> stringToTimeToStringFormat2(const std::string& yyyy_MM_dd);
  static std::string DateToString(platform::TimeInterval date);
  static std::optional<std::string> stringToTimeToString(const std::string& HHmmss);
  static std::optional<std::string> stringToDateToString(const std::string& yyyyMMdd,
                                                         const std::string& HHmmss);

 private:
  std::vector<std::function<void()>> leftCalls_;
};

// The help text page of a help key.
class InstructionViewController : public OrinViewController {
 public:
  InstructionViewController();
  std::shared_ptr<ui::TextView> textView;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
};

// Registers the base screens opened by name.
void registerBaseScreens();
