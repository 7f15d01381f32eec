// What a simulated first-vendor EMV reader does with cards, on top of its
// firmware's framing: it answers the phone's device-information, key and
// card-data requests, waits for a card when asked, reports a swiped test
// card with its 0x61 track packet and an inserted chip card, and leads a
// chip transaction: the amount, the application, the PIN (asked of the
// phone, or typed on the pad's keypad), the final confirmation, the card
// data for the online authorisation (DF3B: tag 70 holding CB and DF41) and
// the transaction result once the online result has come. A PIN pad also
// shows an amount the phone sets, with its currency glyph, and reports the
// cardholder's OK or cancel; once the phone lets its keypad take an amount
// (the enable-amount command, 8202) it reports the amount the cardholder
// types there (padTypeAmount), and once the phone starts PIN entry for a
// swiped card (8104) it takes the PIN on its keypad (padKeys) and reports
// the PIN block. A swiped card reports its service code (5F30, and CC in
// its track packet). The pad's cancel and bypass keys end the PIN or
// phone-number entry they meet. An approved chip transaction leaves its
// batch data with the phone; a card that declines what the server approved
// leaves reversal data. The audio reader, which has no display, asks the
// phone to show "processing" while it goes online; a card whose holder must
// show an ID has the phone verify it before the final confirmation. Faults
// on cue: a decline, the card pulled out, a step left to time out, a
// magnetic head that fails to read.
//
// Its device functions: device information (versions, battery, charging,
// the tracks its head reads, key serial numbers), key serial numbers,
// encrypting data and a PIN under its own keys, a session key, its terminal
// settings read and updated, over-the-air and echo data, on a pad the
// phone number typed on its keypad (getPhoneNumber, 823A); with a chip
// card in, the card's power, its APDUs (answered 9000) and Vovod APDUs; the
// terminal time the phone sends. The audio reader's contactless field holds
// a FeliCa test card (polled, and read block by block); the pad has no
// field and answers its commands as commands it does not have.
//
// Every method may be called from any thread; the reader's own decoder and
// encoder are written apart from the phone's.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/work_in_progress.h"
#include "tests/sim/first_vendor/emv_reader/emv_reader_firmware.h"

namespace sim {

struct EmvTestCard {
  std::string pan;
  std::string expiry;  // YYMM
  std::string holder;
  bool chip = false;
  std::vector<std::string> applications{"UNIONPAY CREDIT"};
  // The stripe's service code, decimal digits ("220": a chip card whose
  // stripe asks for a PIN); empty: the reader reports none.
  std::string serviceCode = "201";
  // The card asks for its holder's ID to be verified (the type and number
  // of the ID, tags 9F62 and 9F61, go to the phone) after the PIN.
  bool verifyId = false;
};

// A stripe card, and a chip card (one application unless more are given).
EmvTestCard emvStripeCard(std::string pan = "6222021234567890123");
EmvTestCard emvChipCard(std::string pan = "6217001234567890", std::vector<std::string> applications = {"UNIONPAY DEBIT"});

// A TLV body read the reader's way: tag (hex) to value bytes, in order.
std::vector<std::pair<std::string, platform::bytes::Bytes>> emvReaderParseTlv(const platform::bytes::Bytes& body);

class EmvCardFlow {
 public:
  using Bytes = platform::bytes::Bytes;

  enum class PinEntry { OnThePhone, OnTheKeypad };

  struct Options {
    bool isPad = false;  // shows amounts, takes the PIN on its keypad
    PinEntry pin = PinEntry::OnThePhone;
    // Key serial number of the EMV key: 10 bytes (20 hex digits).
    std::string emvKsnHex = "FFFF9876543210E00001";
    std::string firmwareVersion = "3.40";
    // The tracks its magnetic head reads: a byte per track 1 to 3, 01 read,
    // 00 not.
    std::string trackSupportHex = "010101";
    // A contactless field (the audio reader's; the pad has none).
    bool contactless = true;
  };

  // What the cues change.
  struct Cues {
    bool declineOnline = false;  // the card declines whatever the server said
  };

  EmvCardFlow(EmvReaderFirmware& firmware, Options options);
  ~EmvCardFlow();
  EmvCardFlow(const EmvCardFlow&) = delete;
  EmvCardFlow& operator=(const EmvCardFlow&) = delete;

  void setCues(const Cues& cues);

  // ---- What a person does ----
  void swipe(const EmvTestCard& card);
  void insert(const EmvTestCard& card);
  // Pulls the chip card out (a running transaction ends: card removed).
  void remove();
  // Digits typed on the pad's keypad, then its enter key: the PIN of the
  // transaction, or of a swiped card once the phone started PIN entry, or
  // the phone number the phone asked for (11 digits; another length is
  // reported as a wrong length).
  void padKeys(const std::string& digits);
  // An amount typed on the pad's keypad while it takes one (the phone
  // enabled amount entry): the keys in minor units, 1 to 12 digits ("12345"
  // is 123.45 in a currency of two decimals), then its enter key. The pad
  // reports the amount with the currency the phone gave; other text, or a
  // pad that takes no amount, changes nothing.
  void padTypeAmount(const std::string& digits);
  // The cardholder's answer to the amount the pad shows.
  void padAmount(bool ok);
  // The step the reader waits for is left to time out.
  void timeOut();
  // The pad's cancel and bypass keys: they end the PIN entry (of the
  // transaction or of a swiped card) or the phone-number entry that runs;
  // the transaction goes on without a PIN after a bypass and ends after a
  // cancel. They do nothing elsewhere.
  void padCancel();
  void padBypass();
  // The magnetic head fails to read the card the reader waits for.
  void headFailure();
  // The reader is switched off: what it was doing ends unsaid (nobody is
  // connected to hear it), and it comes back idle, a pad showing its
  // welcome. A card in its slot stays there.
  void switchOff();

  // ---- What a test reads ----
  // The pad's display, line by line (empty on the audio reader).
  std::vector<std::string> display() const;
  // The TLV of the last swiped card's track packet (its final message).
  std::string lastSwipeTlvHex() const;
  // The chip card's final message and record of the last transaction.
  std::string lastChipFinalMessageHex() const;
  std::string lastChipRecordHex() const;
  // The amount the reader was last given ("20.50") and its currency
  // symbol as the pad drew it ("¥", "?" for a glyph it does not know).
  std::string lastAmount() const;
  std::string lastCurrencySymbol() const;
  // The online result the phone sent (hex of DF3B), the PIN the reader
  // took, the last transaction result code (DF2A), -1 before any.
  std::optional<std::string> lastOnlineResult() const;
  std::string lastPin() const;
  int lastTransactionResult() const;
  // A chip transaction runs.
  bool inTransaction() const;
  // The reader waits for a card.
  bool waitsForCard() const;
  // A chip card is in the slot.
  bool holdsCard() const;
  // The pad's keypad takes an amount, or a PIN (of the transaction or of a
  // swiped card).
  bool takesAmount() const;
  bool takesPin() const;
  // The pad's keypad takes a phone number.
  bool takesPhoneNumber() const;
  // The pad shows an amount and waits for the cardholder's answer.
  bool asksAmountAnswer() const;
  // The reader's terminal settings: tag (hex) to value (hex), in tag order.
  std::map<std::string, std::string> terminalSettings() const;
  // The session key the phone injected last, as hex: "" before any.
  std::string lastSessionKey() const;
  // The chip card is powered (by the phone's ICC power-on).
  bool chipPowered() const;
  // The APDUs the chip card was given, as hex, in order.
  std::vector<std::string> chipApdus() const;
  // The contactless field is powered; the commands the card in it was
  // given, as hex, in order.
  bool fieldPowered() const;
  std::vector<std::string> contactlessCommands() const;
  // The terminal time the phone sent last (YYMMDDhhmmss), "" before any.
  std::string lastTerminalTime() const;
  // The reversal and batch data the reader left with the phone last, as
  // hex: "" before any.
  std::string lastReversalHex() const;
  std::string lastBatchHex() const;

 private:
  enum class Step {
    Idle,
    WaitingForCard,
    AmountShown,        // a pad shows an amount outside a transaction
    AmountEntry,        // a pad's keypad takes an amount
    PinEntry,           // a pad's keypad takes the PIN of a swiped card
    PhoneEntry,         // a pad's keypad takes a phone number
    TransactionAmount,  // asked the phone for the amount
    TransactionApplication,
    TransactionPinPhone,
    TransactionPinKeypad,
    TransactionVerifyId,  // asked the phone to verify the holder's ID
    TransactionConfirm,
    TransactionOnline,
  };

  void onCommand(const std::string& id, const Bytes& body);
  // The device functions (emv_card_flow_device.cpp): answered into `out`
  // when `id` is one of them.
  bool deviceFunctionLocked(const std::string& id, const std::vector<std::pair<std::string, Bytes>>& items,
                            const Bytes& body, std::vector<EmvReaderMessage>& out);
  // The contactless field's commands (emv_card_flow_device.cpp).
  bool contactlessFunctionLocked(const std::string& id,
                                 const std::vector<std::pair<std::string, Bytes>>& items,
                                 std::vector<EmvReaderMessage>& out);
  // A pad key that ends an entry: cancel or bypass.
  void padEndKey(bool bypass);
  EmvReaderMessage phoneNumberResultLocked(std::uint8_t result, const std::string& digits);
  void send(std::uint16_t id, const std::vector<std::pair<std::string, Bytes>>& items, std::uint8_t status = 0);
  // The steps of a transaction once the previous one is answered.
  void afterAmountLocked(std::vector<EmvReaderMessage>& out);
  void afterApplicationLocked(std::vector<EmvReaderMessage>& out);
  void afterPinLocked(std::vector<EmvReaderMessage>& out);
  void finalConfirmLocked(std::vector<EmvReaderMessage>& out);
  void endTransactionLocked(int result, std::vector<EmvReaderMessage>& out);
  EmvReaderMessage swipeResultLocked(const EmvTestCard& card);
  void flush(const std::vector<EmvReaderMessage>& out);
  void setDisplayLocked(std::vector<std::string> lines);
  // The pad's wait for its keys, in the register, as the step is: the
  // phone is told only once the keys are in.
  void noteKeypadWaitLocked();

  EmvReaderFirmware& firmware_;
  const Options options_;
  mutable std::mutex mutex_;
  Cues cues_;
  Step step_ = Step::Idle;
  // A transaction started without a card waits for one.
  bool startPending_ = false;
  std::optional<EmvTestCard> inserted_;
  std::vector<std::string> display_;
  Step keypadStep_ = Step::Idle;
  platform::Work keypadWait_;
  std::string amountText_;
  std::string currencySymbol_;
  // The currency code and exponent the phone gave for amount entry.
  Bytes entryCurrency_;
  Bytes entryExponent_;
  std::string swipeTlvHex_;
  std::string chipFinalMessageHex_;
  std::string chipRecordHex_;
  std::optional<std::string> onlineResult_;
  std::string pin_;
  int transactionResult_ = -1;
  std::map<std::string, std::string> settings_{
      {"5F2A", "0156"}, {"9F1A", "0156"}, {"9F33", "E0F8C8"}, {"9F35", "22"}};
  std::string sessionKey_;
  bool chipPowered_ = false;
  std::vector<std::string> chipApdus_;
  bool fieldPowered_ = false;
  std::vector<std::string> contactlessCommands_;
  std::string terminalTime_;
  std::string reversalHex_;
  std::string batchHex_;
};

}  // namespace sim
