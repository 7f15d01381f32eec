// The card reader behind the simulated Tavro Bluetooth module: firmware of
// its own, apart from the phone's code. It reads the phone's 'M' frames
// (0x4D, payload length, payload, XOR of all before it) and answers with
// 'm' frames (0x6D, payload length, class, sub-command, status, data
// length, data, XOR).
//
// Commands: extended key serial number (class 2 sub 0x80: the PSAM number
// and the hardware serial number), key serial number (class 2 sub 0x00),
// card number (class 3 sub 0: waits for a swipe), terminal information
// (class 9 sub 0x1B: kind, flags, the serial block and the key flags), the
// EMV card command (class 2 sub 0xA0: status 0x80 at once, then EMV record
// 1 for a swiped or inserted card, 0x0E when cancelled, 0x0A when the
// person quits, 0x01 when its time-out passes), terminal master keys (class
// 9 sub 0x26) and working keys (class 2 sub 0x10), CA-key pages (class 9
// sub 0x22: it wants two), the exit command (class 9 sub 7: a waiting card
// command ends); it has no printer (0x42). What it encrypts it
// encrypts with its own DES key; the PIN is taken on its keypad.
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

class TavroBleReader {
 public:
  using Bytes = platform::bytes::Bytes;

  struct Identity {
    Bytes psam = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    Bytes hardwareSerial = {0x54, 0x56, 0x17, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x01};
    Bytes ksn = {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0x01};
    std::uint8_t deviceKind = 0x15;
    std::uint8_t keyFlags = 0x0F;  // master, PIN, data and MAC keys loaded
    std::string pin = "123456";    // keyed on the reader for every card
  };

  // A command heard whole (its check byte right).
  struct Command {
    unsigned commandClass = 0;
    unsigned sub = 0;
    unsigned timeout = 0;
    Bytes data;
  };

  // What the EMV card command asked.
  struct CardRequest {
    int mode = 0;
    Bytes control;     // 4 bytes
    Bytes dateTime;    // 7 BCD bytes
    int pinKeyIndex = 0;
    int desKeyIndex = 0;
    int macKeyIndex = 0;
    Bytes random;
    std::string amount;
    std::map<std::string, Bytes> transaction;  // the TLVs by tag (hex, upper case)
    Bytes order;
  };

  // The card data of the last EMV record, field by field.
  struct CardRecord {
    std::uint8_t cardType = 0;  // 0 magnetic stripe, 1 chip
    Bytes tracks;               // encrypted
    Bytes cardNumber;           // the number's digits
    Bytes encryptedCardNumber;  // chip only
    Bytes panBlock;
    Bytes expiry;               // YYMM as text
    Bytes pinBlock;
    Bytes cardSerial;           // chip only
    Bytes cvm;                  // chip only
    Bytes iccData;              // field 55, chip only
    Bytes psam;
    Bytes hardwareSerial;
    Bytes mac;
  };

  // Answers go out through `send` (a whole 'm' frame); the time-outs of
  // waiting commands through `after` (seconds, then the task).
  TavroBleReader(Identity identity, std::function<void(const Bytes&)> send,
                 std::function<void(double, std::function<void()>)> after);

  // Bytes written to the transparent characteristic.
  void hear(const Bytes& bytes);
  // The link ended: a command in progress and half a frame are gone.
  void linkEnded();

  // ---- The person ----
  void swipe(const std::string& pan, const std::string& yymm);
  void insertChip(const std::string& pan = "6217001234567890123", const std::string& yymm = "2806");
  // The cancel key (0x0E) and the quit key (0x0A) of a waiting command.
  void cancel();
  void quit();

  // ---- For tests ----
  std::vector<Command> commands() const;
  std::optional<CardRequest> lastCardRequest() const;
  std::optional<CardRecord> lastCardRecord() const;
  // The CA-key pages received (class 9 sub 0x22 data).
  std::vector<Bytes> keyPages() const;
  bool isWaitingForCard() const;
  const Identity& identity() const { return identity_; }

  // An 'm' frame of class, sub-command, status and data.
  static Bytes replyFrame(unsigned commandClass, unsigned sub, unsigned status, const Bytes& data);

 private:
  enum class Waiting { None, CardNumber, CardData };
  struct Card {
    std::string pan;
    std::string yymm;
    bool chip = false;
  };

  void handle(const Command& command);                 // with mutex_ held
  void answer(unsigned cls, unsigned sub, unsigned status, const Bytes& data);  // with mutex_ held
  void present(const Card& card);
  void endWaiting(unsigned status);
  Bytes emvRecord(const Card& card);                   // with mutex_ held
  Bytes iccData(const Card& card) const;               // with mutex_ held

  const Identity identity_;
  const std::function<void(const Bytes&)> send_;
  const std::function<void(double, std::function<void()>)> after_;
  mutable std::mutex mutex_;
  Bytes heard_;
  std::vector<Command> commands_;
  std::optional<CardRequest> cardRequest_;
  std::optional<CardRecord> cardRecord_;
  std::vector<Bytes> keyPages_;
  Waiting waiting_ = Waiting::None;
  Command waitingCommand_;
  unsigned waitGeneration_ = 0;
  unsigned transactionCounter_ = 0;
  // Answers leave outside the lock, in order.
  std::vector<Bytes> outbox_;
};

}  // namespace sim
