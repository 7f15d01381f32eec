// What the reader code asks of the application it runs in, named for what
// it wants rather than for how it shows: that the person choose a reader,
// that the search for Bluetooth readers show, that the progress stop, that
// the person be told something, that the person type the card's PIN. The
// application (the checkout) installs how each is shown; the reader code
// knows no screen of it. Until one is installed a stand-in shows nothing,
// tells through a plain alert with one button "确定" and takes a PIN asked
// as cancelled, at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "readers/facade/bt_scan.h"

// The six digits typed, or nothing when the person cancelled. Called once.
using PasswordResult = std::function<void(std::optional<std::string> pin)>;

namespace readers {

// A search shown for a Bluetooth adapter, until it is closed.
class ShownSearch {
 public:
  virtual ~ShownSearch() = default;
  // Takes the search away and gives the person back what they saw before
  // (main thread). Closing again does nothing.
  virtual void close() = 0;
};

class Intents {
 public:
  virtual ~Intents() = default;

  // ---- On the main thread ----
  // The person is to choose the reader (no reader answers): asked while a
  // choice is already asked, nothing more shows.
  virtual void chooseReader() = 0;
  // A reader was found, or the one there went: the choice asked, if any,
  // is no longer wanted.
  virtual void endReaderChoice() = 0;
  // Shows the search for Bluetooth readers of the type (21, 23 or 24) over
  // whatever the person sees; `searcher` hears the person's pick and their
  // leaving. Never nothing.
  virtual std::shared_ptr<ShownSearch> showSearch(int posType,
                                                  std::weak_ptr<BTScanViewControllerDelegate> searcher) = 0;
  // The progress shown while a reader was asked, if any, stops.
  virtual void stopProgress() = 0;
  // Tells the person the message, under the title (none when empty).
  virtual void tell(const std::string& title, const std::string& message) = 0;

  // ---- From any thread ----
  // Asks the person for the card's PIN on the phone; `answer` is called
  // once (possibly before this returns).
  virtual void askPin(PasswordResult answer) = 0;
  // The PIN asked is no longer wanted: what asks it goes, answering a
  // cancel (main thread). Nothing happens when none is asked.
  virtual void withdrawPin() = 0;
};

// Installs how the application shows the reader code's intents; a null
// puts the stand-in back.
void installIntents(std::shared_ptr<Intents> intents);
// The intents installed (or the stand-in). Any thread.
std::shared_ptr<Intents> intents();

}  // namespace readers
