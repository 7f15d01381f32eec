/*
 * Sets up a text entry screen and reports its outcome through a weakly held delegate. Loading the
 * view builds the two bar buttons and applies the keyboard type, and appearing gives the text view
 * focus. Done and a typed newline both end in rightAction, while the back button goes through
 * leftAction.
 */
#include "travel/common/text_edit_view_controller.h"

#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_navigation_item_item.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/image.h"

namespace {

ui::KeyboardType textEditKeyboard(long type) {
  // The type is a plain number from the opener, so it is range-checked before the cast: 8 passes
  // through, while -1 or anything above WebSearch becomes Default.
  if (type < 0 || type > static_cast<long>(ui::KeyboardType::WebSearch))
    return ui::KeyboardType::Default;
  return static_cast<ui::KeyboardType>(type);
}

}  // namespace

TextEditViewController::TextEditViewController(std::string nibName)
    : ui::ViewController(std::move(nibName)) {
  declareOutlet("textView", textView);
}

void TextEditViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle(kTitle);
  // The button callbacks hold the screen weakly, so its own buttons don't keep it alive; a tap
  // after it is gone does nothing.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto back = NVBarButtonItem::withImage(
      ui::Image::named("back.png"), ui::BarButtonItemStyle::Plain, "leftAction",
      [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<TextEditViewController>(weak.lock()))
          self->leftAction();
      });
  setLeftItem(navigationItem(), back);
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withSystemItem(
      ui::BarButtonSystemItem::Done, "rightAction", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<TextEditViewController>(weak.lock()))
          self->rightAction();
      }));
  if (textView) textView->traits().keyboardType = textEditKeyboard(keyboardType);
}

void TextEditViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  if (textView) textView->becomeFirstResponder();
}

void TextEditViewController::viewDidUnload() {
  textView.reset();
  ui::ViewController::viewDidUnload();
}

void TextEditViewController::leftAction() {
  auto receiver = delegate.lock();
  if (receiver && receiver->respondsToTextEditViewControllerDidCancel())
    receiver->textEditViewControllerDidCancel(*this);
}

void TextEditViewController::rightAction() {
  // The opener may pop this screen in the callback: keep it alive till done.
  auto keep = shared_from_this();
  // With the text view unloaded, the delegate gets an empty string.
  if (auto receiver = delegate.lock())
    receiver->textEditViewController(*this, textView ? textView->text() : "");
}

bool TextEditViewController::textViewShouldChangeTextInRange(ui::TextView&, ui::Range,
                                                             const std::string& replacement) {
  if (replacement != "\n") return true;
  // The text is handed over before the newline could enter it, and false then rejects the newline.
  rightAction();
  return false;
}
