// The first vendor's EMV readers for the host: the EMV audio reader in the
// jack (current firmware, or old firmware that speaks the one-byte
// protocol) and the PIN pad in Bluetooth LE range, either the current pad
// or one with old firmware (one pad is in range at a time). A card goes to
// the reader that waits for one (else to the pad when it is on, else to the
// jack's reader); a swiped card may carry a service code of its own, a chip
// card may ask for its holder's ID, and the card check that waits may fail
// (no response from the card, the magnetic head's failure). The
// current pad's keypad takes what the pad asks for (the PIN, or an amount
// once the phone let it take one), its cancel and bypass keys end the PIN
// or phone-number entry, and its amount prompt an answer. The old pad takes
// the PIN itself and answers the amount it shows at once, as set
// beforehand; it may be set to ask the phone for the server's reach and
// the holder's ID in a chip transaction. The display of the pad that is on is printed after each
// pad and card command.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/ble/simulated_radio.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_reader.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"
#include "tools/orin/reader_commands.h"

namespace orin {

namespace {

struct EmvReadersOfTheHost {
  std::shared_ptr<sim::EmvAudioReader> jack;
  // The reader with old firmware, in the jack instead of the current one.
  std::shared_ptr<sim::OldAudioReader> oldJack;
  std::shared_ptr<sim::EmvBlePad> pad;
  bool padOn = false;
  std::shared_ptr<sim::OldPadPeripheral> oldPad;
  bool oldPadOn = false;
};

EmvReadersOfTheHost& emvReaders() {
  static auto* readers = new EmvReadersOfTheHost();  // lives as long as the host
  return *readers;
}

bool emvDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

void printPadDisplay() {
  auto& r = emvReaders();
  std::vector<std::string> lines;
  if (r.pad && r.padOn) lines = r.pad->cards().display();
  if (r.oldPad && r.oldPadOn) lines = r.oldPad->firmware().display();
  for (const auto& line : lines) std::cout << "pad: " << line << "\n";
  std::cout << std::flush;
}

void switchPadsOff() {
  auto& r = emvReaders();
  if (r.pad && r.padOn) r.pad->switchOff();
  r.padOn = false;
  if (r.oldPad && r.oldPadOn) ble::SimulatedRadio::shared()->removePeripheral(r.oldPad);
  r.oldPadOn = false;
}

// The card flows a card goes to.
sim::EmvCardFlow* emvCardReader() {
  auto& r = emvReaders();
  sim::EmvCardFlow* pad = r.pad && r.padOn ? &r.pad->cards() : nullptr;
  sim::EmvCardFlow* jack = r.jack ? &r.jack->cards() : nullptr;
  if (pad && pad->waitsForCard()) return pad;
  if (jack && jack->waitsForCard()) return jack;
  return pad ? pad : jack;
}

// The pad with old firmware: no display to show, no keys to take (it takes
// the PIN itself); the cardholder's answer to the amount is set ahead.
std::string emvOldPadCommand(const std::vector<std::string>& words) {
  auto& r = emvReaders();
  if (words[0] == "screen") return words.size() == 1 ? "" : "reader pad screen takes no more words";
  if (words[0] == "amount") {
    if (words.size() != 2 || (words[1] != "ok" && words[1] != "cancel")) return "reader pad amount takes ok or cancel";
    r.oldPad->firmware().setAmountConfirmed(words[1] == "ok");
    return "";
  }
  if (words[0] == "keys" || words[0] == "cancel" || words[0] == "bypass") {
    return "the old pad takes the PIN itself";
  }
  if (words[0] == "asks") {
    const std::string what = words.size() == 2 ? words[1] : std::string();
    if (what != "server" && what != "id" && what != "both" && what != "nothing") {
      return "reader pad asks takes server, id, both or nothing";
    }
    r.oldPad->firmware().setAsksServerConnectivity(what == "server" || what == "both");
    r.oldPad->firmware().setAsksVerifyId(what == "id" || what == "both");
    return "";
  }
  return "the PIN pad does not know \"" + words[0] + "\"";
}

std::string emvPadCommand(const std::vector<std::string>& words) {
  auto& r = emvReaders();
  if (words.empty()) {
    return "reader pad needs on [old], off, screen, keys DIGITS, cancel, bypass, amount ok|cancel "
           "or asks";
  }
  if (words[0] == "on" && words.size() == 1) {
    if (r.padOn) return "";
    switchPadsOff();
    if (!r.pad) r.pad = sim::EmvBlePad::create();
    r.pad->switchOn();
    r.padOn = true;
    return "";
  }
  if (words[0] == "on" && words.size() == 2 && words[1] == "old") {
    if (r.oldPadOn) return "";
    switchPadsOff();
    if (!r.oldPad) {
      r.oldPad = std::make_shared<sim::OldPadPeripheral>();
      r.oldPad->firmware().setAsksForCard(true);
    }
    r.oldPad->appear();
    r.oldPadOn = true;
    return "";
  }
  if (words[0] == "on") return "reader pad on takes nothing, or old";
  if (words[0] == "off") {
    if (words.size() != 1) return "reader pad off takes no more words";
    switchPadsOff();
    return "";
  }
  if (r.oldPadOn) return emvOldPadCommand(words);
  if (!r.pad || !r.padOn) return "the PIN pad is not on (reader pad on)";
  if (words[0] == "screen") return words.size() == 1 ? "" : "reader pad screen takes no more words";
  if (words[0] == "keys") {
    // An amount when the pad takes one (in the currency's smallest unit),
    // a phone number when it asks for one, else a PIN.
    if (r.pad->cards().takesPhoneNumber()) {
      if (words.size() != 2 || !emvDigits(words[1]) || words[1].size() > 20) {
        return "reader pad keys needs the phone number the pad asks for, 1 to 20 digits";
      }
      r.pad->cards().padKeys(words[1]);
      return "";
    }
    if (r.pad->cards().takesAmount()) {
      if (words.size() != 2 || !emvDigits(words[1]) || words[1].size() > 12) {
        return "reader pad keys needs the amount the pad asks for, 1 to 12 digits (12345 is 123.45)";
      }
      r.pad->cards().padTypeAmount(words[1]);
      return "";
    }
    if (!r.pad->cards().takesPin()) return nothingWaitedFor("reader pad keys", "the PIN pad asks for no keys now");
    if (words.size() != 2 || !emvDigits(words[1]) || words[1].size() < 4 || words[1].size() > 12) {
      return "reader pad keys needs the PIN, 4 to 12 digits";
    }
    r.pad->cards().padKeys(words[1]);
    return "";
  }
  if (words[0] == "amount") {
    if (words.size() != 2 || (words[1] != "ok" && words[1] != "cancel")) return "reader pad amount takes ok or cancel";
    if (!r.pad->cards().asksAmountAnswer()) {
      return nothingWaitedFor("reader pad amount", "the PIN pad shows no amount to answer");
    }
    r.pad->cards().padAmount(words[1] == "ok");
    return "";
  }
  if (words[0] == "cancel" || words[0] == "bypass") {
    if (words.size() != 1) return "reader pad " + words[0] + " takes no more words";
    if (!r.pad->cards().takesPin() && !r.pad->cards().takesPhoneNumber()) {
      return nothingWaitedFor("reader pad " + words[0], "the PIN pad takes no PIN or phone number now");
    }
    if (words[0] == "cancel") {
      r.pad->cards().padCancel();
    } else {
      r.pad->cards().padBypass();
    }
    return "";
  }
  if (words[0] == "asks") return "only the old pad (reader pad on old) is set to ask";
  return "the PIN pad does not know \"" + words[0] + "\"";
}

constexpr const char* kEmvCardUsage =
    "reader card takes swipe PAN [SERVICECODE], insert PAN [id|declines] (13 to 19 digits, a "
    "service code of 3), remove, no-response or head-failure";

// "swipe PAN", "swipe PAN SERVICECODE", "insert PAN", "insert PAN id" or
// "insert PAN declines", the PAN of 13 to 19 digits, the service code of 3.
bool emvCardWords(const std::vector<std::string>& words) {
  const bool serviceCode = words.size() == 3 && words[0] == "swipe" && emvDigits(words[2]) && words[2].size() == 3;
  const bool id = words.size() == 3 && words[0] == "insert" && (words[2] == "id" || words[2] == "declines");
  return (words.size() == 2 || serviceCode || id) &&
         (words[0] == "swipe" || words[0] == "insert") && emvDigits(words[1]) &&
         words[1].size() >= 13 && words[1].size() <= 19;
}

// "no-response" or "head-failure": the card check that waits fails so.
bool emvReadFailureWords(const std::vector<std::string>& words) {
  return words.size() == 1 && (words[0] == "no-response" || words[0] == "head-failure");
}

// The old-firmware reader in the jack takes the card when it waits for one,
// or when no other EMV reader is there.
sim::OldAudioCardFlow* emvOldJackCardReader() {
  auto& r = emvReaders();
  if (!r.oldJack) return nullptr;
  sim::OldAudioCardFlow* old = &r.oldJack->cards();
  if (old->waitsForCard() || (!emvCardReader() && !r.oldPadOn)) return old;
  return nullptr;
}

std::string emvOldJackCardCommand(sim::OldAudioCardFlow& reader, const std::vector<std::string>& words) {
  if (words.size() == 1 && words[0] == "remove") {
    if (!reader.holdsCard()) return "no card is in the EMV reader with old firmware";
    reader.remove();
    return "";
  }
  if (emvReadFailureWords(words)) {
    if (!reader.waitsForCard()) {
      return nothingWaitedFor("reader card " + words[0], "the EMV reader with old firmware waits for no card");
    }
    reader.readFailure(words[0] == "no-response" ? sim::OldAudioCardFlow::ReadFailure::NoResponse
                                                 : sim::OldAudioCardFlow::ReadFailure::HeadFailure);
    return "";
  }
  if (!emvCardWords(words)) return kEmvCardUsage;
  if (words.size() == 3 && words[2] == "id") {
    return "the EMV reader with old firmware asks for no holder's ID";
  }
  if (words[0] == "swipe" && !reader.waitsForCard()) {
    return nothingWaitedFor("reader card swipe", "the EMV reader with old firmware waits for no card");
  }
  sim::OldAudioTestCard card;
  card.pan = words[1];
  if (words.size() == 3) card.serviceCode = words[2];
  card.chip = words[0] == "insert";
  if (card.chip) {
    reader.setDeclineOnline(words.size() == 3 && words[2] == "declines");
    reader.insert(card);
  } else {
    reader.swipe(card);
  }
  return "";
}

std::string emvCardCommand(const std::vector<std::string>& words) {
  if (sim::OldAudioCardFlow* old = emvOldJackCardReader()) return emvOldJackCardCommand(*old, words);
  auto& r = emvReaders();
  sim::EmvCardFlow* reader = emvCardReader();
  // The old pad takes the card unless the jack's reader waits for one.
  const bool toOldPad = r.oldPadOn && !(reader && reader->waitsForCard());
  if (!reader && !toOldPad) return "no EMV reader: reader plug emv, or reader pad on";
  if (words.size() == 1 && words[0] == "remove") {
    // The old pad's card leaves with its transaction, and not before.
    if (toOldPad) {
      return r.oldPad->firmware().holdsCard()
                 ? "the PIN pad with old firmware gives its card back when its transaction ends"
                 : "no card is in the PIN pad with old firmware";
    }
    if (!reader->holdsCard()) return "no card is in the EMV reader";
    reader->remove();
    return "";
  }
  if (emvReadFailureWords(words)) {
    const bool noResponse = words[0] == "no-response";
    if (toOldPad) {
      r.oldPad->firmware().readFailure(noResponse ? sim::OldPadFirmware::ReadFailure::NoResponse
                                                  : sim::OldPadFirmware::ReadFailure::HeadFailure);
      return "";
    }
    // The readers of current firmware report a failed head, and no
    // silent card.
    if (noResponse) {
      return "the EMV readers with current firmware report no card that does not respond";
    }
    if (!reader->waitsForCard()) {
      return nothingWaitedFor("reader card head-failure", "the EMV reader waits for no card");
    }
    reader->headFailure();
    return "";
  }
  if (!emvCardWords(words)) return kEmvCardUsage;
  const bool swipe = words[0] == "swipe";
  const bool askId = words.size() == 3 && words[2] == "id";
  // The card declines what the server approves: a reversal follows.
  const bool declines = words.size() == 3 && words[2] == "declines";
  // A card is for the old pad once the phone is connected to it (it keeps
  // one swiped or inserted before its card check).
  if (toOldPad && words[0] != "remove" && !r.oldPad->isConnected()) {
    return "the PIN pad with old firmware is not connected: select it first";
  }
  if (toOldPad && askId) {
    return "the old pad asks for the holder's ID when set to (reader pad asks id)";
  }
  if (toOldPad && swipe) {
    sim::OldPadFirmware::Card card;
    card.pan = words[1];
    if (words.size() == 3) card.serviceCode = words[2];
    r.oldPad->firmware().swipe(card);
  } else if (toOldPad) {
    r.oldPad->firmware().setDeclineOnline(declines);
    r.oldPad->firmware().insertCard(words[1]);
  } else if (swipe) {
    // A chip card stays in the slot until a read finds it; a swipe is read
    // only while a read waits.
    if (!reader->waitsForCard()) return nothingWaitedFor("reader card swipe", "the EMV reader waits for no card");
    sim::EmvTestCard card = sim::emvStripeCard(words[1]);
    if (words.size() == 3) card.serviceCode = words[2];
    reader->swipe(card);
  } else {
    sim::EmvTestCard card = sim::emvChipCard(words[1]);
    card.verifyId = askId;
    reader->setCues({.declineOnline = declines});
    reader->insert(card);
  }
  return "";
}

}  // namespace

void addEmvReaderFamily() {
  ReaderFamily family;
  family.name = "emv";
  family.usage = {
      "plug emv                the EMV audio reader goes into the jack",
      "plug emv old            the EMV audio reader with old firmware goes into the jack",
      "pad on|off              the EMV PIN pad comes in Bluetooth range or goes away",
      "pad on old              the PIN pad with old firmware comes in range instead",
      "pad screen              what the pad's display shows",
      "card swipe|insert PAN   a card on the EMV reader that waits for one",
      "card swipe PAN CODE     a swiped card with that service code (3 digits; else 201)",
      "card insert PAN id      a chip card whose holder shows an ID (the phone verifies it)",
      "card insert PAN declines\n"
      "                                 a chip card that declines what the server approves",
      "card remove             the chip card comes out",
      "card no-response        the card check that waits ends: the card does not respond\n"
      "                                 (the readers with old firmware)",
      "card head-failure       the card check that waits ends: the magnetic head failed",
      "pad keys DIGITS         on the pad's keypad: the PIN, the phone number it asks for, or\n"
      "                                 the amount it asks for in the smallest unit (12345 is "
      "123.45)",
      "pad amount ok|cancel    the cardholder's answer to the amount shown (the old pad's: ahead)",
      "pad cancel|bypass       the pad's cancel or bypass key on the PIN or phone number it takes",
      "pad asks server|id|both|nothing\n"
      "                                 what the old pad asks the phone in a chip transaction"};
  family.ownVerbs = {"pad", "card"};
  family.plugRefusal = [](const std::vector<std::string>& words) -> std::string {
    if (words.empty() || (words.size() == 1 && words[0] == "old")) return "";
    return "reader plug emv takes old or no more words";
  };
  family.plug = [](const std::vector<std::string>& words) -> std::string {
    auto& r = emvReaders();
    if (words.size() == 1 && words[0] == "old") {
      r.oldJack = std::make_shared<sim::OldAudioReader>();
      r.oldJack->cards();
      audio::AudioSession::sharedInstance()->plugIn(r.oldJack);
      return "";
    }
    r.jack = std::make_shared<sim::EmvAudioReader>();
    r.jack->cards();
    audio::AudioSession::sharedInstance()->plugIn(r.jack);
    return "";
  };
  family.unplug = [] {
    auto& r = emvReaders();
    if (r.jack) r.jack->unplug();
    r.jack.reset();
    if (r.oldJack) r.oldJack->unplug();
    r.oldJack.reset();
  };
  family.command = [](const std::string& verb,
                      const std::vector<std::string>& words) -> std::string {
    std::string error;
    if (verb == "pad") {
      error = emvPadCommand(words);
    } else if (verb == "card") {
      error = emvCardCommand(words);
    } else {
      return "the EMV reader does not know \"" + verb + "\"";
    }
    if (error.empty()) printPadDisplay();
    return error;
  };
  addReaderFamily(std::move(family));
}

}  // namespace orin
