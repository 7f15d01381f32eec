// A one-text entry screen "请输入文本": a multi-line text view, a back
// button and a Done button. It hands the text to its delegate untouched
// and never closes itself; the screen that opened it pops it in both
// callbacks. The Return key counts as Done and never enters the text.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"

class TextEditViewController;

class TextEditViewControllerDelegate {
 public:
  virtual ~TextEditViewControllerDelegate() = default;
  // Done or Return: the text as it stands, possibly empty.
  virtual void textEditViewController(TextEditViewController& controller,
                                      const std::string& text) = 0;
  // The back button; only delegates that answer it are told.
  virtual void textEditViewControllerDidCancel(TextEditViewController&) {}
  virtual bool respondsToTextEditViewControllerDidCancel() const { return false; }
};

class TextEditViewController : public ui::ViewController, public ui::TextViewDelegate {
 public:
  // The only interface file of the screen.
  static constexpr const char* kNibName = "TextEditViewController";
  static constexpr const char* kTitle = "请输入文本";

  explicit TextEditViewController(std::string nibName = kNibName);

  // Not owned: the opener lies below on the navigation stack.
  std::weak_ptr<TextEditViewControllerDelegate> delegate;
  // The platform keyboard type (0 default, 1 ASCII, 8 decimal pad), read
  // once when the view loads.
  long keyboardType = 0;
  std::shared_ptr<ui::TextView> textView;

  void setDelegate(std::weak_ptr<TextEditViewControllerDelegate> d) { delegate = std::move(d); }
  void setKeyboardType(long type) { keyboardType = type; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  // The back button.
  void leftAction();
  // The Done button and the Return key.
  void rightAction();

  bool textViewShouldChangeTextInRange(ui::TextView& view, ui::Range range,
                                       const std::string& replacement) override;
};
