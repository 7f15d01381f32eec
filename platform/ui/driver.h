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
  std::shared_ptr<ViewController> topScreen() const;

  // Finds a visible element of the top screen (or of the shown alert,
  // sheet or picker): "#12" by tag, "@name" by outlet name, otherwise by
  // visible text, exact first, then as a part. Throws DriverError with the
  // screen when nothing or several equally good matches are found.
  std::shared_ptr<View> find(std::string_view query) const;
  bool exists(std::string_view query) const;

  void tap(std::string_view query);
  void longPress(std::string_view query);
  // Types into a field or text view character by character, through its delegate.
  void type(std::string_view query, std::string_view text);
  // Empties a field with the delete key (each deletion offered to the delegate).
  void clear(std::string_view query);
  void pressReturn(std::string_view query);
  // Selects the table row showing the text.
  void select(std::string_view rowText);
  // Presses the button of the shown alert or action sheet.
  void alert(std::string_view buttonTitle);
  // The navigation bar's back: the left item if the screen set one, else
  // the system back button.
  void back();
  // A bar button item of the top screen by its label.
  void tapBarItem(std::string_view label);
  // A tab by title or, when the query is a number, by index.
  void tab(std::string_view titleOrIndex);

  void settle() const;

 private:
  std::function<void()> settle_;
};

}  // namespace ui
