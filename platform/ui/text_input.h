// Editable text: the one-line text field and the multi-line text view, with
// their delegates, the keyboard traits, and typing as a keyboard does it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/control.h"
#include "platform/ui/label.h"

namespace ui {

class TextField;
class TextView;

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad,
                          NamePhonePad, EmailAddress, DecimalPad, Twitter, WebSearch };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done,
                           EmergencyCall };
enum class BorderStyle { None, Line, Bezel, RoundedRect };
enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class Autocapitalization { None, Words, Sentences, AllCharacters };

struct TextTraits {
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  bool secureTextEntry = false;
  Autocapitalization autocapitalization = Autocapitalization::Sentences;
  bool autocorrection = true;
};

// Every method is optional; the defaults are what the platform does
// without a delegate.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  // `range` in UTF-16 units of the current text; `replacement` may be empty
  // (a deletion).
  virtual bool textFieldShouldChangeCharactersInRange(TextField&, Range, const std::string&) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control {
 public:
  TextField();
  explicit TextField(Rect frame);

  const std::string& text() const { return text_; }
  // Sets the text directly (no delegate, no events); the caret goes to the end.
  void setText(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  BorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(BorderStyle s) { borderStyle_ = s; }
  std::shared_ptr<const Image> background() const { return background_; }
  void setBackground(std::shared_ptr<const Image> i) { background_ = std::move(i); }

  TextTraits& traits() { return traits_; }
  const TextTraits& traits() const { return traits_; }
  bool isSecureTextEntry() const { return traits_.secureTextEntry; }
  void setSecureTextEntry(bool s) { traits_.secureTextEntry = s; }
  KeyboardType keyboardType() const { return traits_.keyboardType; }
  void setKeyboardType(KeyboardType k) { traits_.keyboardType = k; }
  ReturnKeyType returnKeyType() const { return traits_.returnKeyType; }
  void setReturnKeyType(ReturnKeyType r) { traits_.returnKeyType = r; }

  ViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(ViewMode m) { clearButtonMode_ = m; }
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool b) { clearsOnBeginEditing_ = b; }
  const std::shared_ptr<View>& leftView() const { return leftView_; }
  void setLeftView(std::shared_ptr<View> v) { leftView_ = std::move(v); }
  ViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(ViewMode m) { leftViewMode_ = m; }
  const std::shared_ptr<View>& rightView() const { return rightView_; }
  void setRightView(std::shared_ptr<View> v) { rightView_ = std::move(v); }
  ViewMode rightViewMode() const { return rightViewMode_; }
  void setRightViewMode(ViewMode m) { rightViewMode_ = m; }
  // A custom keyboard (a picker, a secure keypad) and the bar above it.
  const std::shared_ptr<View>& inputView() const { return inputView_; }
  void setInputView(std::shared_ptr<View> v) { inputView_ = std::move(v); }
  const std::shared_ptr<View>& inputAccessoryView() const { return inputAccessoryView_; }
  void setInputAccessoryView(std::shared_ptr<View> v) { inputAccessoryView_ = std::move(v); }

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

  bool isEditing() const { return editing_; }
  // The caret or selection, in UTF-16 units.
  Range selectedRange() const { return selection_; }
  void setSelectedRange(Range r);

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // Typing, as the keyboard does it: each character is offered to the
  // delegate for the current selection; an accepted one replaces it and
  // sends an editing-changed event. Answers how many were accepted. The
  // field becomes first responder first if it is not.
  std::size_t typeText(std::string_view text);
  // The delete key: the selection, or the character before the caret.
  bool deleteBackward();
  // The return key: asks the delegate; answers its verdict.
  bool pressReturn();
  // The clear button.
  bool pressClear();
  // Offers a replacement of a range to the delegate and applies it when
  // accepted (the paste path).
  bool replace(Range range, const std::string& replacement);

  std::string kind() const override { return "field"; }
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }
  // The text as shown (masked for a secure entry), else the placeholder.
  std::string visibleText() const override;
  bool simulateTap() override;

 private:
  std::string text_;
  std::string placeholder_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Left;
  BorderStyle borderStyle_ = BorderStyle::None;
  std::shared_ptr<const Image> background_;
  TextTraits traits_;
  ViewMode clearButtonMode_ = ViewMode::Never;
  bool clearsOnBeginEditing_ = false;
  std::shared_ptr<View> leftView_, rightView_, inputView_, inputAccessoryView_;
  ViewMode leftViewMode_ = ViewMode::Never, rightViewMode_ = ViewMode::Never;
  std::weak_ptr<TextFieldDelegate> delegate_;
  bool editing_ = false;
  Range selection_;
};

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool textViewShouldChangeTextInRange(TextView&, Range, const std::string&) { return true; }
  virtual void textViewDidChange(TextView&) {}
  virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public View {
 public:
  TextView();
  explicit TextView(Rect frame);

  // The whole text; pieces prepended since the last read are joined here.
  const std::string& text() const;
  // Sets the text directly (no delegate); the caret goes to the end.
  void setText(std::string text);
  // Puts `piece` in front of the text, as setText(piece + text()) would,
  // without copying the text already there: the cost is that of the piece.
  void prependText(std::string_view piece);
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  bool isEditable() const { return editable_; }
  void setEditable(bool e) { editable_ = e; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e) { scrollEnabled_ = e; }
  TextTraits& traits() { return traits_; }
  const std::shared_ptr<View>& inputAccessoryView() const { return inputAccessoryView_; }
  void setInputAccessoryView(std::shared_ptr<View> v) { inputAccessoryView_ = std::move(v); }
  Range selectedRange() const { return selection_; }
  void setSelectedRange(Range r);
  // Scrolls so that the range (UTF-16 units, clamped to the text) is in
  // sight; headless, the view keeps the range it was last asked to show.
  void scrollRangeToVisible(Range r);
  Range scrolledRange() const { return scrolled_; }
  std::size_t textLength() const { return utf16Length_; }  // UTF-16 units

  std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }

  bool isEditing() const { return editing_; }
  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  std::size_t typeText(std::string_view text);
  bool deleteBackward();
  // Offers a replacement of a range to the delegate and applies it when
  // accepted (the paste path).
  bool replace(Range range, const std::string& replacement) { return offer(range, replacement); }

  std::string kind() const override { return "text"; }
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }
  std::string visibleText() const override { return text(); }
  bool simulateTap() override;

 private:
  bool offer(Range range, const std::string& replacement);

  // The text is `text_` with the pieces prepended since it was last read
  // in front. `reversedPrefix_` holds those pieces' bytes in reverse order,
  // oldest piece first, so that a prepend appends to it and reading turns
  // it around in place (newest piece first) before `text_`.
  mutable std::string text_;
  mutable std::string reversedPrefix_;
  std::size_t utf16Length_ = 0;  // of the whole text
  Font font_ = Font::system(12);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Left;
  bool editable_ = true;
  bool scrollEnabled_ = true;
  TextTraits traits_;
  std::shared_ptr<View> inputAccessoryView_;
  std::weak_ptr<TextViewDelegate> delegate_;
  bool editing_ = false;
  Range selection_;
  Range scrolled_;
};

}  // namespace ui
