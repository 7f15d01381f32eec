// The driver acts as a person on the visible screen: finds elements by
// name, tag or text and taps, types, selects, answers alerts, goes back
// and picks tabs. Tests and the app host use it alike.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ui {

class View;
class AlertView;
class ViewController;

// Whether a bar item's printed label ("下一步", "image back@2x.png") is what
// a person names: the label, or its picture's file name with or without the
// scale and the extension.
bool barItemLabelMatches(const std::string& label, std::string_view name);

class DriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Driver {
 public:
  // `settle` runs after every action so its consequences happen (tests:
  // run until idle on the virtual clock; the host: run ready tasks).
  explicit Driver(std::function<void()> settle = {});

  std::string screen() const;
  // The messages shown since the last call (progress indicators' texts,
  // alerts, sheets; also those gone meanwhile), one "message: TEXT" line
  // each, oldest first, then the screen.
  std::string messagesAndScreen() const;
  std::shared_ptr<ViewController> topScreen() const;

  // Finds a visible element of the top screen (or of the shown alert,
  // sheet or picker): "#12" by tag, "@name" by outlet name, otherwise by
  // visible text: whole first, then a row with the text as one of its own
  // (its title), then as a part; a field (or search bar) also by its
  // placeholder, shown or not, whatever it holds. Table rows and what they hold (fields,
  // buttons, other controls) are found by tag and name, and by text when
  // nothing else shows it. Throws DriverError with the screen when nothing matches.
  std::shared_ptr<View> find(std::string_view query) const;
  bool exists(std::string_view query) const;

  void tap(std::string_view query);
  void longPress(std::string_view query);
  // Types into a field or text view character by character, through its
  // delegate; a row named by its title (its first text) stands for the one
  // field it holds, before other views showing the text (also for clear
  // and return).
  void type(std::string_view query, std::string_view text);
  // Empties a field with the delete key (each deletion offered to the delegate).
  void clear(std::string_view query);
  void pressReturn(std::string_view query);
  // Selects the table row showing the text.
  void select(std::string_view rowText);
  // A finger flicks across a scroll view ("left" shows what lies to the
  // right, the next page of a pager; "right", "up", "down" alike): the one
  // the query names (or the one holding it), else the first that can move
  // that way.
  void swipe(std::string_view direction, std::string_view query = {});
  // Presses the button of the shown alert or action sheet.
  void alert(std::string_view buttonTitle);
  // The navigation bar's back: the left item if the screen set one, else
  // the system back button.
  void back();
  // A bar button item of the top screen by its label as the screen prints
  // it ("下一步", "image back.png", also "back.png" or "back"), else by a
  // part of it.
  void tapBarItem(std::string_view label);
  // A tab by title or, when the query is a number, by index.
  void tab(std::string_view titleOrIndex);

  void settle() const;

 private:
  // The field, text view or search bar the query names; a row that holds
  // exactly one stands for it.
  std::shared_ptr<View> findTextInput(std::string_view query) const;

  std::function<void()> settle_;
};

}  // namespace ui
