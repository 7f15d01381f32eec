// The second vendor's Bluetooth reader in range of the host's phone: its
// module advertises the name given, a card is swiped on it or inserted in
// it, its cancel key ends the wait. The reader takes the PIN on its own
// keypad.
#include <memory>

#include "tests/sim/second_vendor/tavro_ble_module.h"
#include "tools/orin/reader_commands.h"

namespace orin {

namespace {

std::shared_ptr<sim::TavroBleModule>& tavroBleInRange() {
  static auto* module = new std::shared_ptr<sim::TavroBleModule>();  // lives as long as the host
  return *module;
}

constexpr const char* kReadsNoCard = "the Tavro Bluetooth reader reads no card now";

bool tavroBleDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

void addTavroBleReaderFamily() {
  ReaderFamily family;
  family.name = "tavro";
  family.usage = {"ble add tavro NAME      a Tavro Bluetooth reader whose module is named NAME (swipe and cancel too)",
                  "insert                  insert the chip test card in the Tavro Bluetooth reader"};
  family.bleAddRefusal = [](const std::vector<std::string>& words) -> std::string {
    if (words.size() != 1 || words[0].empty() || words[0].size() > 16) {
      return "a Tavro Bluetooth reader needs its module's name (at most 16 characters)";
    }
    return "";
  };
  family.bleAdd = [](const std::vector<std::string>& words) -> std::string {
    sim::TavroBleModule::Options options;
    options.identifier = "TAVRO-" + words[0];
    options.name = words[0];
    tavroBleInRange() = sim::TavroBleModule::create(options);
    tavroBleInRange()->switchOn();
    return "";
  };
  family.bleRemove = [] {
    if (auto module = tavroBleInRange()) module->switchOff();
    tavroBleInRange().reset();
  };
  family.command = [](const std::string& verb, const std::vector<std::string>& words) -> std::string {
    auto module = tavroBleInRange();
    if (!module) return "no Tavro Bluetooth reader is in range";
    if (verb == "swipe") {
      if (words.size() != 2 || !tavroBleDigits(words[0]) || words[0].size() < 13 || words[0].size() > 19 ||
          !tavroBleDigits(words[1]) || words[1].size() != 4) {
        return "reader swipe needs the card number (13 to 19 digits) and its expiry as YYMM";
      }
      if (!module->reader().isWaitingForCard()) return nothingWaitedFor("reader swipe", kReadsNoCard);
      module->swipe(words[0], words[1]);
      return "";
    }
    if (verb == "insert") {
      if (!words.empty()) return "reader insert takes no more words";
      if (!module->reader().isWaitingForCard()) return nothingWaitedFor("reader insert", kReadsNoCard);
      module->insertChip();
      return "";
    }
    if (verb == "cancel") {
      if (!words.empty()) return "reader cancel takes no more words";
      // The key ends a card read; at any other time it does nothing.
      if (!module->reader().isWaitingForCard()) return nothingWaitedFor("reader cancel", kReadsNoCard);
      module->cancel();
      return "";
    }
    return "the Tavro Bluetooth reader does not know \"" + verb + "\"";
  };
  addReaderFamily(std::move(family));
}

}  // namespace orin
