// The second vendor's audio readers in the host's jack: plug one of the
// three models, swipe a card on it, key the PIN on its keypad, press its
// cancel key, read what it printed.
#include <iostream>
#include <memory>

#include "platform/audio/audio_session.h"
#include "platform/foundation/format.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tools/orin/reader_commands.h"

namespace orin {

namespace {

// Null until a reader is plugged in and again after unplugging. The family's lambdas capture
// nothing and share the reader through this reference.
std::shared_ptr<sim::TavroAudioReader>& tavroInTheJack() {
  static auto* reader = new std::shared_ptr<sim::TavroAudioReader>();  // lives as long as the host
  return *reader;
}

bool tavroDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The last receipt, as the reader printed it: each line's format byte and text.
std::string tavroPrintout(sim::TavroAudioReader& reader) {
  // The list is held in a local because `last` below refers into it until the printing ends.
  const auto receipts = reader.receipts();
  if (receipts.empty()) return "the reader printed nothing";
  const auto& last = receipts.back();
  // An unfinished receipt is printed too, but marked: two copies cut short give "printout (2
  // copies, incomplete):".
  std::cout << platform::format("printout (%d copies%s):\n", last.copies, last.complete ? "" : ", incomplete");
  // The format byte is shown as two hex digits, so 10 appears as [0a]. The text is streamed apart
  // from the format call, so a percent sign in it is printed as it is.
  for (const auto& line : last.lines) std::cout << platform::format("  [%02x] ", line.format) << line.text << "\n";
  std::cout << std::flush;
  return "";
}

}  // namespace

void addTavroReaderFamily() {
  ReaderFamily family;
  family.name = "tavro";
  family.usage = {"plug tavro MODEL        model 1 (plain), 2 (keypad) or 17 (keypad and printer)",
                  "plug tavro MODEL slow   the same reader, answering a second late",
                  "swipe PAN YYMM          swipe a card on the Tavro reader",
                  "pin DIGITS              key the PIN on its keypad",
                  "cancel                  press its cancel key",
                  "printout                what it printed last"};
  family.plugRefusal = [](const std::vector<std::string>& words) -> std::string {
    // The count is tested before words[0] is read. Models are compared as text, so "01" is refused
    // although it is the number 1.
    if (words.empty() || words.size() > 2 || (words[0] != "1" && words[0] != "2" && words[0] != "17"))
      return "a Tavro audio reader is model 1, 2 or 17";
    if (words.size() == 2 && words[1] != "slow") return "reader plug tavro MODEL takes nothing more, or slow";
    return "";
  };
  // This relies on the rules of plugRefusal: words[0] is read without a count check, and a second
  // word of whatever spelling turns on the delay.
  family.plug = [](const std::vector<std::string>& words) -> std::string {
    sim::TavroAudioReader::Link link;
    link.model = words[0];
    if (words.size() == 2) link.replyDelay = 1;  // slow
    tavroInTheJack() = std::make_shared<sim::TavroAudioReader>(link);
    audio::AudioSession::sharedInstance()->plugIn(tavroInTheJack());
    return "";
  };
  family.unplug = [] {
    // The copy holds the reader until unplug() returns; the reset then makes later commands answer
    // that no reader is plugged in.
    if (auto reader = tavroInTheJack()) reader->unplug();
    tavroInTheJack().reset();
  };
  family.command = [](const std::string& verb, const std::vector<std::string>& words) -> std::string {
    auto reader = tavroInTheJack();
    if (!reader) return "no Tavro reader is plugged in";
    if (verb == "swipe") {
      // The form of the words is checked before the reader's state, so a mistyped card number is
      // reported as such even when no card is awaited.
      if (words.size() != 2 || !tavroDigits(words[0]) || words[0].size() < 13 || words[0].size() > 19 ||
          !tavroDigits(words[1]) || words[1].size() != 4) {
        return "reader swipe needs the card number (13 to 19 digits) and its expiry as YYMM";
      }
      if (!reader->isWaitingForCard()) {
        return nothingWaitedFor("reader swipe", "the Tavro " + reader->link().model + " reads no card now");
      }
      reader->swipe(words[0], words[1]);
      return "";
    }
    if (verb == "pin") {
      if (words.size() != 1 || !tavroDigits(words[0])) return "reader pin needs the digits";
      // The model is tested before the PIN's length, so on a model 1 even a two-digit PIN gets the
      // answer about the missing keypad.
      if (reader->link().model == "1") return "the Tavro 1 has no keypad: its PIN is typed on the phone";
      // tavroDigits sets no length limit, so the range is enforced here: "123" is refused, "1234"
      // goes on.
      if (words[0].size() < 4 || words[0].size() > 12) return "a PIN is 4 to 12 digits";
      if (!reader->isWaitingForPin()) {
        return nothingWaitedFor("reader pin", "the Tavro " + reader->link().model + " asks for no PIN now");
      }
      reader->enterPin(words[0]);
      return "";
    }
    if (verb == "cancel") {
      if (!words.empty()) return "reader cancel takes no more words";
      // The key ends a card read; at any other time it does nothing.
      if (!reader->isWaitingForCard()) {
        return nothingWaitedFor("reader cancel", "the Tavro " + reader->link().model + " reads no card now");
      }
      reader->pressCancel();
      return "";
    }
    if (verb == "printout") {
      if (!words.empty()) return "reader printout takes no more words";
      // The receipt goes straight to standard output; what is returned is only the refusal text,
      // or "" once it has been printed. No waiting state is needed, so this works at any moment
      // while the reader is plugged in.
      return tavroPrintout(*reader);
    }
    return "the Tavro reader does not know \"" + verb + "\"";
  };
  addReaderFamily(std::move(family));
}

}  // namespace orin
