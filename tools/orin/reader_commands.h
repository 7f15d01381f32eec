// The host's "reader" command: a simulated card reader of one family in
// the phone's jack or in Bluetooth range, and what a person does with it.
//
//   reader plug FAMILY [WORDS]     the family's reader goes in (any other out)
//   reader unplug                  it comes out
//   reader ble add FAMILY [WORDS]  the family's Bluetooth reader comes in
//                                  range (any other goes)
//   reader ble remove              it goes out of range
//   reader VERB [WORDS]            a verb a family keeps for itself (its
//                                  Bluetooth PIN pad's, say) goes to that
//                                  family, plugged or not; anything else
//                                  goes to the reader that came last
//                                  (plugged or in range)
//
// A refused command (wrong words, an unknown family) changes nothing.
//
// Each reader family adds itself with addReaderFamily (one file of the host
// per family); addReaderCommands then gives the host the command.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>


namespace orin {

class Host;

struct ReaderFamily {
  // The name after "reader plug" ("swiper").
  std::string name;
  // Its verbs for the help text ("swipe PAN YYMM  ...").
  std::vector<std::string> usage;
  // Why the family's reader cannot go in with the words after the name, or
  // "": asked before anything changes, so that a refused plug leaves the
  // reader that is in where it is.
  std::function<std::string(const std::vector<std::string>& words)> plugRefusal;
  // Puts the family's reader in with words plugRefusal took; "" or what
  // went wrong.
  std::function<std::string(const std::vector<std::string>& words)> plug;
  // Takes it out.
  std::function<void()> unplug;
  // A family with a Bluetooth reader (and without a jack reader: no plug):
  // why it cannot come in range with the words after the name, or "" (asked
  // before anything changes); then brings it in range with those words ("" or
  // what went wrong), and takes it out of range.
  std::function<std::string(const std::vector<std::string>& words)> bleAddRefusal;
  std::function<std::string(const std::vector<std::string>& words)> bleAdd;
  std::function<void()> bleRemove;
  // A verb with its words to the plugged reader; "" or what went wrong.
  std::function<std::string(const std::string& verb, const std::vector<std::string>& words)> command;
  // Verbs that reach `command` whether or not the family's reader is
  // plugged in.
  std::vector<std::string> ownVerbs;
};

// The refusal of a person's step that nothing reads now (a card swiped
// while no read waits, keys while nothing asks for them, a cancel key while
// nothing runs): the step, say "reader swipe", fails where it is instead of
// being lost, and `now` says what the device does instead ("the swiper
// waits for no swipe").
std::string nothingWaitedFor(const std::string& step, const std::string& now);

// Before the host runs.
void addReaderFamily(ReaderFamily family);
// The "reader" command.
void addReaderCommands(Host& host);

// The first vendor's audio swiper ("swiper").
void addSwiperReaderFamily();
// The second vendor's audio readers ("tavro"), models 1, 2 and 17.
void addTavroReaderFamily();
// The first vendor's EMV audio reader ("emv") and its Bluetooth LE PIN pad
// ("pad", "card").
void addEmvReaderFamily();
// The second vendor's Bluetooth reader ("ble add tavro NAME").
void addTavroBleReaderFamily();

}  // namespace orin
