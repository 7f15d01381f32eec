/*
 * Drives one simulated terminal from typed words. A command passes through checks in a fixed
 * order: its verb, whether a terminal was ever made, then whether the terminal is in a state that
 * takes the act. Only after these is the act done on the simulation, which is shared through
 * function-local statics along with the on flag. Each path reports exactly once through `done`,
 * with a refusal or with "" for success.
 */
#include "tools/orin/terminal_commands.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/sim/persons_act.h"
#include "tests/sim/zf200/sim_zf200_peripheral.h"
#include "tests/sim/zf200/zf200_test_cards.h"
#include "tools/orin/host.h"
#include "tools/orin/reader_commands.h"

namespace {

constexpr std::uint8_t kHostTerminalConfirm = 13;
constexpr std::uint8_t kHostTerminalEscape = 27;
constexpr const char* kReadsNoCard = "the terminal reads no card now";

// The one simulated terminal of the host, made by the first "terminal on".
std::shared_ptr<sim::SimZF200Peripheral>& hostTerminal() {
  static std::shared_ptr<sim::SimZF200Peripheral> terminal;
  return terminal;
}

// Whether the host's terminal is switched on (in range) now.
bool& hostTerminalOn() {
  static bool on = false;
  return on;
}

// The lines come in a fixed order: idle screen, dialog entries, then plain texts. Dialog entries
// without text are skipped, so a dialog of only such entries, with nothing else shown, still ends
// as "(blank)".
std::string displayText(sim::SimZF200& terminal) {
  const auto& display = terminal.display();
  std::string text;
  if (display.idleScreen) text += "terminal: (idle screen)\n";
  if (display.dialog) {
    for (const auto& entry : *display.dialog) {
      if (!entry.text.empty()) text += "terminal: " + entry.text + "\n";
    }
  }
  for (const auto& line : display.texts) text += "terminal: " + line.text + "\n";
  return text.empty() ? "terminal: (blank)\n" : text;
}

// The first word must exist, since it is read unchecked. "on" is handled ahead of the rest because
// it alone may run while the pointer is still null.
void terminalCommand(const std::vector<std::string>& words, const orin::Host::Done& done,
                     std::ostream& out) {
  const std::string& what = words[0];
  auto& terminal = hostTerminal();
  if (what == "on") {
    if (words.size() > 1) return done("terminal on takes no more words");
    if (hostTerminalOn()) return done("the terminal is already on");
    // Switching off keeps the object, so a later "on" switches the same peripheral on again
    // instead of making a new one.
    if (!terminal) terminal = sim::SimZF200Peripheral::create();
    terminal->switchOn();
    hostTerminalOn() = true;
    return done("");
  }
  // An unknown verb is named whether or not the terminal is on.
  static const char* const kVerbs[] = {"off", "swipe", "insert", "remove", "keys", "screen"};
  // The names are C strings but `what` is a std::string, so the search compares text, not
  // pointers.
  if (std::find(std::begin(kVerbs), std::end(kVerbs), what) == std::end(kVerbs)) {
    return done("unknown terminal command " + what + " (on, off, swipe, insert, remove, keys or screen)");
  }
  if (!terminal) return done("the terminal is not on (terminal on)");
  auto zf200 = terminal->terminal();
  if (what == "off") {
    terminal->switchOff();
    hostTerminalOn() = false;
  } else if (what == "swipe") {
    if (!zf200->isWaitingForCard()) return done(orin::nothingWaitedFor("terminal swipe", kReadsNoCard));
    zf200->swipe(sim::zf200StripeCard());
  } else if (what == "insert") {
    if (!zf200->isWaitingForCard()) return done(orin::nothingWaitedFor("terminal insert", kReadsNoCard));
    // The card's pass takes the PIN on the keypad.
    zf200->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
    // The outcome is set before the card goes in, so it is already in place when the simulation
    // sees the card.
    zf200->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
  } else if (what == "remove") {
    // The chip card is pulled out of a pass; at any other time nothing
    // looks at the slot.
    if (!zf200->isInPass()) {
      return done(orin::nothingWaitedFor("terminal remove", "no chip card's pass runs on the terminal"));
    }
    zf200->removeChipCard();
  } else if (what == "keys") {
    if (words.size() < 2) return done("terminal keys needs digits, confirm or esc");
    // Every key is checked before any is pressed: a refused command presses none.
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& key = words[i];
      // A word is either wholly digits or a key's name: "12a" and "" are both refused as unknown
      // keys.
      const bool digits = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
      if (key != "confirm" && key != "esc" && !digits) {
        return done("unknown key " + key + " (digits, confirm or esc)");
      }
    }
    // A card read takes only the ESC that ends it.
    const bool escOnly =
        std::all_of(words.begin() + 1, words.end(), [](const std::string& key) { return key == "esc"; });
    // While a card is awaited, "esc" or "esc esc" passes but "1 esc" is refused as a whole. When
    // keys are awaited, every mix of the checked words passes.
    if (!zf200->isWaitingForKeys() && !(escOnly && zf200->isWaitingForCard())) {
      return done(orin::nothingWaitedFor("terminal keys", zf200->isWaitingForCard()
                                                              ? "the terminal reads a card: it takes only esc"
                                                              : "the terminal asks for no keys now"));
    }
    // Keys are pressed in the order typed, starting after the verb: "keys 123456 confirm" sends
    // the six digits in one pressKeys call and then the confirm key.
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& key = words[i];
      if (key == "confirm") {
        zf200->pressKey(kHostTerminalConfirm);
      } else if (key == "esc") {
        zf200->pressKey(kHostTerminalEscape);
      } else {
        zf200->pressKeys(key);
      }
    }
  } else if (what == "screen") {
    // The display is written to `out`, since the text given to `done` is used for refusals; no
    // waiting state is required.
    out << displayText(*zf200);
  }
  done("");
}

}  // namespace

void addTerminalCommands(orin::Host& host, std::ostream& out) {
  host.addCommand("terminal",
                  {1, orin::Host::kAnyWords,
                   {{"terminal WHAT...", "the simulated ZF200: on, off, swipe, insert, remove, keys KEYS..., screen"}}},
                  [&out](const std::vector<std::string>& words, orin::Host::Done done) {
                    // The object lives to the end of the lambda, so it spans the whole command.
                    // The lambda keeps `out` by reference, so the stream must outlive the
                    // registered command.
                    const sim::PersonsAct act("the simulated terminal answers what was done at it");
                    terminalCommand(words, done, out);
                  });
}
