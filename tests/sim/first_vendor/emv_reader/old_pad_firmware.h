// The firmware of a simulated first-vendor Bluetooth LE PIN pad with old
// firmware (the one-byte command protocol), apart from its transport. It
// reads the phone's writes (the raw start-up command, and byte-stuffed
// frames: command, flag, length, data, CRC-8; acknowledgements F1, ID,
// status, CRC-8), acknowledges every command and answers with its own
// encoder: the start-up reply, the firmware answer to Init, device
// information, card results, the amount dialogue, a chip transaction with
// the PIN taken on the pad and the online request (its card record in
// DF41), PIN blocks, phone
// numbers, terminal settings (read and updated by tag), session keys,
// encrypted data, and the printer's side of a print job. In a chip
// transaction it has the phone show "processing" while it goes online and
// clear that when the transaction ends; on cue it asks the phone whether
// the server can be reached and to verify the holder's ID (the application
// answers neither, the PIN pad's console both). An approval leaves batch
// data with the phone; a card that declines what the server approved, a
// reversal.
//
// Faults on cue: a card check that fails (no response from the card, the
// magnetic head's failure); silence; acknowledgements with any status; replies sent
// again with the resend byte; pieces of a split reply lost, repeated or
// reordered; payloads one byte short; a start-up left unanswered or the
// link dropped when it comes (the transport's part).
//
// Its display is kept as text lines for the host and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"

namespace sim {

class OldPadFirmware {
 public:
  using Bytes = platform::bytes::Bytes;
  // Hands bytes to the transport (a notification).
  using Send = std::function<void(const Bytes& bytes)>;
  // Runs work after a delay on the pad's own thread.
  using Later = std::function<void(double delay, std::function<void()> work)>;
  // Drops the link from the pad's side.
  using Drop = std::function<void()>;

  // How the pad answers the unified controller's Init (0x50).
  enum class InitAnswer {
    AckThenFirmware,      // F1 [50 00], then the firmware answer 0x51
    FirmwareOnly,         // the firmware answer 0x51 alone
    CommandNotAvailable,  // F1 [50 F1]
  };
  enum class PieceFault { None, Lost, Repeated, Reordered };
  // How a card check fails: the pad's check-card statuses.
  enum class ReadFailure : std::uint8_t { NoResponse = 5, HeadFailure = 6 };
  enum class CardFormat { Tlv61, Enciphered60 };

  // The number of the chip card unless the test inserts another.
  static constexpr const char* kChipPan = "6222021234567890123";

  struct Card {
    std::string pan = "6222021234567890123";
    std::string expiry = "4912";  // YYMM
    std::string name = "ZHANG/SAN";
    std::string serviceCode = "201";
  };

  struct Faults {
    bool silent = false;                   // nothing answered at all
    std::optional<std::uint8_t> ackStatus;  // the status of every acknowledgement
    bool repeatReplies = false;             // every reply again, with the resend byte 1
    PieceFault pieceFault = PieceFault::None;  // once, at faultyPiece
    int faultyPiece = 2;
    int shortPayloads = 0;                  // the next n replies lack their last byte
    bool silentStartUp = false;             // the start-up command is not answered
    bool dropOnStartUp = false;             // the link drops when the start-up comes
  };

  // What the pad heard: a command (isAck false) or the phone's
  // acknowledgement; the raw start-up is command 0x55.
  struct Heard {
    std::uint8_t cmd = 0;
    Bytes data;
    bool isResend = false;
    bool isAck = false;
    double at = 0;  // when it was heard
  };

  OldPadFirmware(Send send, Later later, Drop drop);

  // ---- Settings (any thread) ----
  void setFaults(const Faults& faults);
  void setInitAnswer(InitAnswer answer);
  void setFirmwareVersion(std::uint8_t major, std::uint8_t minor);
  // The payload of the device-information reply 0x09.
  void setDeviceInfo(Bytes info);
  // Data bytes per piece of a split reply (200 by default).
  void setPieceSize(std::size_t size);
  // The card's applications: more than one are offered for selection.
  void setApplications(std::vector<std::string> names);
  // Whether the person at the pad confirms the amount shown.
  void setAmountConfirmed(bool confirmed);
  // The amount typed on the pad's keypad once amount entry is switched on:
  // currency code (4 BCD digits) and amount (12 digits).
  void setTypedAmount(std::string currencyDigits, std::string amountDigits);
  // Whether a card check that finds no card yet has the pad ask for one
  // (0x32, swipe or insert) right after its acknowledgement, as a pad does
  // in front of a cardholder; off, the check waits silently.
  void setAsksForCard(bool asks);
  void setPhoneNumber(std::string digits);
  // The printer's status for every printed chunk (0 printed, 1 paper out, 2
  // failure).
  void setPrinterStatus(std::uint8_t status);
  // Whether a chip transaction asks the phone if the server can be reached
  // (before going online) and to verify the holder's ID (after the PIN).
  void setAsksServerConnectivity(bool asks);
  void setAsksVerifyId(bool asks);
  // The card declines whatever the server said.
  void setDeclineOnline(bool decline);
  // The frames answered to each command of that ID in place of the pad's
  // own answer (its acknowledgement still goes first).
  void replyTo(std::uint8_t cmd, std::vector<Bytes> frames);

  // ---- The person at the pad, and frames on cue (any thread) ----
  void swipe(const Card& card, CardFormat format = CardFormat::Tlv61);
  // A chip card of this number (the card of chipRecord() by default).
  void insertCard(const std::string& pan = kChipPan);
  // The card check that waits ends with this failure (nothing without a
  // check).
  void readFailure(ReadFailure failure);
  // A reply now: its data as is, or cut into pieces (two header bytes each).
  void raise(std::uint8_t cmd, const Bytes& data, std::uint8_t resendByte = 0);
  void raiseInPieces(std::uint8_t cmd, const Bytes& reply);
  void sendRaw(const Bytes& bytes);

  // ---- The transport ----
  void onPhoneBytes(const Bytes& written);

  // ---- For tests ----
  // A chip card is in the slot (it leaves with its transaction).
  bool holdsCard() const;
  std::vector<Heard> heard() const;
  // The commands heard (not the acknowledgements), by ID, in order.
  std::vector<std::uint8_t> heardCommands() const;
  // The data of each command of that ID heard.
  std::vector<Bytes> heardData(std::uint8_t cmd) const;
  // The phone's acknowledgements, as "ID status" hex ("09 00").
  std::vector<std::string> heardAcks() const;
  // The bytes the printer printed for each receipt of the last print job,
  // in receipt order, its chunks joined (a receipt not yet asked for is
  // empty).
  std::vector<Bytes> printedReceipts() const;
  // The pad's terminal settings: tag (hex) to value (hex).
  std::map<std::string, std::string> terminalSettings() const;

  // The pad's encoders.
  static Bytes stuffed(const Bytes& body);
  static Bytes frame(std::uint8_t cmd, const Bytes& data, std::uint8_t resendByte = 0);
  static Bytes ackFrame(std::uint8_t cmd, std::uint8_t status);
  static Bytes cardPacket(const Card& card, CardFormat format);
  // The card record a chip transaction's online request carries in DF41,
  // for the card of kChipPan or of `pan`.
  static const Bytes& chipRecord();
  static Bytes chipRecord(const std::string& pan);
  // What the pad's display shows, a line each: its welcome, the amount
  // and the cardholder's answer, the card prompt, its work on a chip card,
  // the online result.
  std::vector<std::string> display() const;
  // The raw start-up command and its reply.
  static const Bytes& startUpCommand();
  static const Bytes& startUpReply();

 private:
  void handleFrame(const Bytes& body);
  void answerCommand(std::uint8_t cmd, const Bytes& data);
  // A frame takes at least a connection interval of the link to reach the
  // phone: a request is never answered in the instant it was made.
  static constexpr double kLinkInterval = 0.0075;
  // Queues a reply (with the repeat and short-payload faults).
  void reply(std::uint8_t cmd, Bytes data, double delay = kLinkInterval);
  void replyInPiecesLocked(std::uint8_t cmd, const Bytes& reply, std::vector<Bytes>& out);
  void sendFrames(std::vector<Bytes> frames, double delay = kLinkInterval);
  void sendCardResult();
  // The chip transaction on the card in the slot: the applications
  // offered, or straight on to the PIN.
  void startChip();
  void continueChip();
  // The chip transaction's steps after the PIN: the holder's ID, the
  // server's reach, the online request.
  void chipAfterPin();
  void chipAfterVerifyId();
  void chipGoOnline();
  void setDisplay(std::vector<std::string> lines);

  Send send_;
  Later later_;
  Drop drop_;
  mutable std::mutex mutex_;
  Faults faults_;
  bool pieceFaultDone_ = false;
  InitAnswer initAnswer_ = InitAnswer::AckThenFirmware;
  std::uint8_t firmwareMajor_ = 3;
  std::uint8_t firmwareMinor_ = 34;
  Bytes deviceInfo_;
  std::size_t pieceSize_ = 200;
  std::vector<std::string> applications_{"DEBIT"};
  bool amountConfirmed_ = true;
  bool asksForCard_ = false;
  std::string typedCurrency_ = "0156";
  std::string typedAmount_ = "000000002580";
  std::string phoneNumber_ = "13800138000";
  std::uint8_t printerStatus_ = 0;
  std::map<std::uint8_t, std::vector<Bytes>> replies_;
  std::vector<Heard> heard_;
  // Bytes of a stuffed frame not yet closed.
  Bytes partial_;
  // The card waiting for a card check, or a card check waiting for a card.
  std::optional<Bytes> pendingCardResult_;
  bool waitingForCard_ = false;
  // The chip transaction: application chosen, waiting for the online result.
  bool inChip_ = false;
  // The chip card in the slot (or last inserted).
  std::string chipPan_ = kChipPan;
  // Whether a chip card is in the slot (it leaves with its transaction),
  // and whether a transaction started without one waits for it.
  bool cardInSlot_ = false;
  bool chipWaitsForCard_ = false;
  // Whether the card the pad sends is a swiped one.
  bool swipedCard_ = false;
  std::vector<std::string> display_{"DireRuz", "欢迎使用"};
  // A print job: receipts in the job, the receipt being printed, what was
  // printed of each.
  int receipts_ = 0;
  int receipt_ = 0;
  std::vector<Bytes> printed_;
  std::map<std::string, std::string> settings_{
      {"5F2A", "0156"}, {"9F1A", "0156"}, {"9F33", "E0F8C8"}, {"9F35", "22"}};
  bool asksConnectivity_ = false;
  bool asksVerifyId_ = false;
  bool declineOnline_ = false;
  // What the chip transaction waits for from the phone.
  enum class ChipWait { Nothing, VerifyId, Connectivity };
  ChipWait chipWait_ = ChipWait::Nothing;
};

}  // namespace sim
