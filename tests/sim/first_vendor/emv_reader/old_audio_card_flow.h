// What the simulated old-firmware EMV audio reader does by itself, on top
// of its firmware's framing: it answers device information and key serial
// numbers, waits for a card when asked, reports a swiped card with its
// 0x61 track packet or an inserted chip card, and leads a chip
// transaction over the one-byte protocol: the terminal time (after a start
// without one), the amount (unless the start carried it), the application
// when the card has several, the PIN (typed on the phone), the online
// request (a FID 61 record of the chip data, in pieces) and, once the
// online result has come, the transaction result with its receipt; on cue
// it asks, before the online request, whether the server can be reached
// and to verify the holder's ID (the application answers neither). It has
// the phone show "processing" while online and clear that at the end; an
// approval leaves batch data, a card that declines what the server approved
// a reversal (each a FID 61 record in pieces, the number masked). Its
// contactless field holds the FeliCa test card: powered, polled, read by
// the fast exchange, and its card data read in one go. Faults on cue: a
// decline, the card pulled out, a card check that fails (no response from
// the card, the magnetic head's failure).
//
// Every method may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/first_vendor/emv_reader/old_audio_firmware.h"

namespace sim {

struct OldAudioTestCard {
  std::string pan = "6222021234567890123";
  std::string expiry = "4912";  // YYMM
  bool chip = false;
  std::vector<std::string> applications{"UNIONPAY DEBIT"};
  // The stripe's service code, three digits.
  std::string serviceCode = "201";
};

class OldAudioCardFlow {
 public:
  using Bytes = platform::bytes::Bytes;
  using Message = OldAudioFirmware::Message;

  explicit OldAudioCardFlow(OldAudioFirmware& firmware);
  ~OldAudioCardFlow();
  OldAudioCardFlow(const OldAudioCardFlow&) = delete;
  OldAudioCardFlow& operator=(const OldAudioCardFlow&) = delete;

  // The card declines whatever the online result says.
  void setDeclineOnline(bool decline);
  // Whether a chip transaction asks the phone if the server can be reached
  // and to verify the holder's ID, before its online request.
  void setAsksServerConnectivity(bool asks);
  void setAsksVerifyId(bool asks);

  // ---- What a person does ----
  void swipe(const OldAudioTestCard& card);
  void insert(const OldAudioTestCard& card);
  // Pulls the chip card out (a running transaction ends: card removed).
  void remove();
  // The card check that waits ends with this failure: its check-card
  // status (5 no response, 6 the magnetic head failed).
  enum class ReadFailure : std::uint8_t { NoResponse = 5, HeadFailure = 6 };
  void readFailure(ReadFailure failure);

  // ---- What a test reads ----
  bool waitsForCard() const;
  // A chip card is in the slot.
  bool holdsCard() const;
  bool inTransaction() const;
  // The online result the phone sent (hex), the last transaction result
  // code, -1 before any; the amount block of the last transaction (hex);
  // the PIN the phone sent ("" for a bypass).
  std::optional<std::string> lastOnlineResult() const;
  int lastTransactionResult() const;
  std::string lastAmountBlock() const;
  std::string lastPin() const;
  // The final messages of the last swiped card (in its packet's TLV) and
  // of the last chip transaction (in its online request), as hex.
  std::string lastSwipeFinalMessageHex() const;
  std::string lastChipFinalMessageHex() const;
  // The contactless field is powered; the commands its card was given, as
  // hex, in order.
  bool fieldPowered() const;
  std::vector<std::string> contactlessCommands() const;

  // ---- The reader's records ----
  // The 0x61 packet of a swiped card.
  static Bytes swipePacket(const OldAudioTestCard& card);
  // The chip data of a transaction as the online request carries it inside
  // its FF61 wrapper: tag 70 holding the final message (CB) and the masked
  // number (C4).
  static Bytes chipData(const OldAudioTestCard& card);
  // The final message of a card: its number and expiry, two digits a byte.
  static Bytes finalMessage(const OldAudioTestCard& card);

 private:
  enum class Step {
    Idle,
    WaitingForCard,
    TerminalTime,
    Amount,
    Application,
    Pin,
    VerifyId,
    Connectivity,
    Online
  };

  std::vector<Message> answer(const OldAudioFirmware::Heard& command);
  std::vector<Message> afterAmountLocked();
  std::vector<Message> pinRequestLocked();
  std::vector<Message> onlineRequestLocked();
  // After the PIN: the holder's ID, the server's reach, then online.
  std::vector<Message> afterPinLocked();
  std::vector<Message> afterVerifyIdLocked();
  std::vector<Message> endTransactionLocked(std::uint8_t code);

  OldAudioFirmware& firmware_;
  mutable std::mutex mutex_;
  Step step_ = Step::Idle;
  bool declineOnline_ = false;
  bool asksConnectivity_ = false;
  bool asksVerifyId_ = false;
  std::optional<OldAudioTestCard> inserted_;
  std::optional<std::string> onlineResult_;
  int transactionResult_ = -1;
  std::string amountBlock_;
  std::string pin_;
  std::string swipeFinalMessageHex_;
  std::string chipFinalMessageHex_;
  bool fieldPowered_ = false;
  std::vector<std::string> contactlessCommands_;
};

}  // namespace sim
