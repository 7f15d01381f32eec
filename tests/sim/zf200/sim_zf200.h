// The ZF200 terminal's firmware as test code. It checks each request frame
// (CRC, either header order; a bad frame is counted and not answered),
// dispatches by type and id and answers with a response code and payload,
// as the terminal would:
//
// - display (0x01): clear, reverse, backlight, grey, lines, GB 18030 texts,
//   images, the four-line dialog, the idle screen;
// - keypad (0x02) and PIN entry (0xE3 0x03, 0x06 0x08): a key wait answers
//   the key the test presses, or 0x0202 at its time-out on the clock; texts
//   and amounts end with 13 (confirm), 27 (ESC) answers 0x0203; a PIN entry
//   ends with 13 and answers the 8-byte ISO format 0 block of the PIN and
//   account number (the encryption group's entry encrypts it under the
//   session key of its parameter block, key 1 without one), ESC answers
//   0x8301 and its time-out 0x8302 (a pass that takes the PIN likewise);
// - the magnetic-stripe reader (0x03): a read answers the card the test
//   swipes, 0x0302 at the read's own time-out on the clock, 0x0303 for ESC,
//   0x0307 when a chip card goes into the slot meanwhile; a card swiped
//   while no read waits is not read at all, and keys pressed before a read
//   began are forgotten when it begins;
// - the chip-card slot (0x04): 5 status bytes, bit 0 of the first set while
//   a card is in, bit 0 of the fifth for a contactless one;
// - encryption (0x06, see sim_zf200_crypto.cpp): SHA-1 and SHA-256 over
//   chunks, DES and triple DES with the caller's key, and under the
//   terminal's key 1 MACs, a PIN block and encryptions;
// - the EMV kernel (0xE0 to 0xE2, see sim_zf200_emv.cpp): it is ready once
//   it holds a configuration, an application and a CA key; it checks every
//   record (BER-TLV, a key's check value) and refuses a bad one; a pass
//   answers the outcome the test scripts, taking the cardholder's PIN on
//   the keypad when the script says so (ESC and the PIN's time-out end the
//   pass as they end a PIN entry: it answers no outcome, and nothing is
//   paid without the PIN), and ends at once when the card leaves the slot;
//   data elements come from the card in the slot;
// - security status (0x07), files (0x08), key store (0x0A), miscellaneous
//   (0x0B: buzzer, lights, clock, random bytes, NV memory, system
//   information, command mode, version "ZF200_V1.5.12\r\n") and the echo
//   (0x00 0x01).
//
// Every display command is also written to a log, one line each, in order.
//
// A test can force the next answer and inject faults into it. The terminal
// lives on one run loop (the main one in tests): every call, and the link's
// deliveries, happen there.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "tests/sim/zf200/zf200_wire.h"

namespace sim {

class SimZF200 : public std::enable_shared_from_this<SimZF200> {
 public:
  // The codes the terminal answers that no command group names.
  static constexpr std::uint16_t kUnknownCommand = 0xFF01;
  static constexpr std::uint16_t kBadRequest = 0xFF02;
  static constexpr std::uint16_t kPinCancelled = 0x8301;
  static constexpr std::uint16_t kPinTimedOut = 0x8302;
  // A read of the stripe ends with this when a chip card is inserted.
  static constexpr std::uint16_t kSwipeChipInserted = 0x0307;
  // A pass whose card leaves the slot ends with this kernel result (the
  // transaction result -1).
  static constexpr int kCardRemovedResult = -1803;

  // Faults of one answer; several may combine.
  struct Faults {
    bool drop = false;           // never sent
    int corruptAt = -1;          // this byte of the frame is flipped
    int split = 0;               // notifications of this many bytes (0: the default)
    Bytes garbageBefore = {};    // a notification of these bytes first
    Bytes garbageAfter = {};     // these bytes after the frame, in its last notification
    double lateSeconds = 0;      // the whole answer comes this late
    bool otherFirst = false;     // an answer of another id of the type comes first
    bool twice = false;          // the answer comes twice
    bool endOfService = false;   // the link ends instead

    // The answer in notifications of `bytes` bytes (by default those of a
    // Bluetooth LE link without a larger MTU).
    static Faults splitInto(int bytes = 20) {
      Faults faults;
      faults.split = bytes;
      return faults;
    }
  };

  struct Text {
    int x = 0;
    int y = 0;
    std::string text;  // UTF-8 of the GB 18030 bytes shown
  };
  struct Line {
    bool vertical = false;
    int x = 0, y = 0, length = 0;
  };
  struct Image {
    int x = 0, y = 0, width = 0, height = 0;
    Bytes bytes;
  };
  struct DialogEntry {
    int x = 0;
    std::string text;  // UTF-8
  };
  struct Display {
    std::vector<Text> texts;
    std::vector<Line> lines;
    std::vector<Image> images;
    std::optional<std::vector<DialogEntry>> dialog;  // title and three lines
    bool idleScreen = false;
    int reverse = 0, backlight = 0, grey = 0;
  };

  struct KeyGroup {
    Bytes mainKey;
    std::map<int, Bytes> workKeys;  // by working-key type
    Bytes dukptKey;
    Bytes ksn;
  };

  // A magnetic-stripe card as the reader sees it. Tracks are ASCII (track 2
  // and 3: digits with "D" as the separator); an empty track is not on the
  // card.
  struct StripeCard {
    std::string pan;          // digits; answered as BCD padded with F to 10 bytes
    std::string expiry;       // 4 characters, YYMM
    std::string serviceCode;  // 3 characters
    std::string track1;
    std::string track2;
    std::string track3;
  };
  // A chip card in the slot: its data elements as BER-TLV.
  struct ChipCard {
    Bytes tlv;
    bool contactless = false;
  };
  // What the kernel answers to each pass until the test scripts another.
  struct EmvOutcome {
    int transRet = 0;
    int result = 0;
    std::array<bool, 3> flags{};
    // A PIN the cardholder keys in during the pass: its ISO 9564 format 0
    // block (with the card's 5A) under the session key of the pass's PIN
    // parameter (key 1 without one).
    std::optional<std::string> pin;
    Bytes data;
    // A pass given a PIN parameter waits for the PIN on the keypad (digits,
    // then confirm; at most 60 s) and answers its block; ESC answers
    // kPinCancelled and the time-out kPinTimedOut instead of an outcome.
    bool pinOnKeypad = false;
  };
  struct CaKey {
    Bytes modulus;
    Bytes exponent;
    std::string expiry;  // YYYYMMDD
  };

  // The terminal's key 1: 16 bytes of triple DES.
  static const Bytes& terminalKey();

  explicit SimZF200(std::uint64_t seed = 1);

  // ---- The link ----
  // Where answers go: `notify` gets each notification, `finish` is the end
  // of the link; both run as tasks of `loop`.
  void attach(std::shared_ptr<platform::RunLoop> loop, std::function<void(const Bytes&)> notify,
              std::function<void()> finish);
  // A frame the phone wrote (on the loop).
  void receive(const Bytes& frame);

  // ---- The test's face ----
  const std::vector<Zf200Request>& requests() const { return requests_; }
  const std::vector<Bytes>& frames() const { return frames_; }
  int rejectedFrames() const { return rejected_; }
  // The next request is answered at once with this code and payload.
  void forceNextResponse(std::uint16_t code, Bytes payload = {});
  // The next request of this type and id, after `skip` more of them, is
  // answered at once with this code and payload (queued; the first entry
  // of the command decides).
  void forceResponseTo(std::uint8_t type, std::uint8_t id, std::uint16_t code, Bytes payload = {},
                       int skip = 0);
  // Faults for the next answer (queued: one set per answer).
  void injectFaults(Faults faults);
  // Every answer in notifications of this many bytes (0: one notification).
  void setNotificationSize(int bytes) { notificationSize_ = bytes; }
  void setSwappedHeaders(bool swapped) { swappedHeaders_ = swapped; }
  // A key on the keypad: answers a waiting command or waits for one.
  void pressKey(std::uint8_t key);
  void pressKeys(const std::string& digits);  // '0'-'9' as their codes
  // The link ends now.
  void endService();
  // A swipe: answers a waiting read; with no read waiting the reader does
  // not read it.
  void swipe(StripeCard card);
  // A read of the stripe waiting meanwhile ends with kSwipeChipInserted.
  void insertChipCard(ChipCard card);
  // A read waits for a card to be swiped or inserted.
  bool isWaitingForCard() const;
  // A command waits for keys other than the ESC that ends a card read: a
  // key, a text, an amount, a PIN, or a chip card's pass for its PIN.
  bool isWaitingForKeys() const { return keyWait_ && keyWait_->kind != KeyWait::Swipe; }
  // A chip card's pass runs (it waits for the PIN on the keypad).
  bool isInPass() const { return keyWait_ && keyWait_->kind == KeyWait::Pass; }
  // A pass running meanwhile ends with kCardRemovedResult.
  void removeChipCard();
  void setEmvOutcome(EmvOutcome outcome) { emvOutcome_ = std::move(outcome); }
  // The kernel as the configuration load leaves it: a configuration, one
  // application and one CA key.
  void prepareEmvKernel();
  // What the EMV kernel holds.
  bool emvReady() const { return emvConfiguration_ && !emvApplications_.empty() && !emvCaKeys_.empty(); }
  const std::optional<Bytes>& emvConfiguration() const { return emvConfiguration_; }
  // Application records by AID; CA keys by RID and index.
  const std::map<Bytes, Bytes>& emvApplications() const { return emvApplications_; }
  const std::map<std::pair<Bytes, int>, CaKey>& emvCaKeys() const { return emvCaKeys_; }

  Display& display() { return display_; }
  // One line per display command: "clear", "reverse N", "backlight N",
  // "grey N", "vline X,Y,N", "hline X,Y,N", "text X,Y TEXT", "image X,Y
  // WxH", "dialog TITLE|LINE1|LINE2|LINE3", "desk".
  const std::vector<std::string>& displayLog() const { return displayLog_; }
  // The terminal's clock, "yyyyMMddHHmmss".
  std::string date() const;
  std::map<int, Bytes>& systemInfo() { return systemInfo_; }
  Bytes& nvMemory() { return nv_; }
  Bytes& securityStatus() { return securityStatus_; }
  std::map<std::pair<int, int>, KeyGroup>& keyGroups() { return keyGroups_; }
  std::pair<int, int> currentKeyGroup() const { return currentGroup_; }
  // Keys and CRLs the injection procedures report.
  void setInjectionCounts(int keys, int crls) {
    injectedKeys_ = keys;
    injectedCrls_ = crls;
  }
  // Files by their GB 18030 name.
  std::map<std::string, Bytes>& files() { return files_; }
  struct Buzz {
    int repeat, onTime, offTime;
  };
  const std::vector<Buzz>& buzzes() const { return buzzes_; }
  const std::map<int, int>& lights() const { return lights_; }
  int echoes() const { return echoes_; }
  int commandModeEntries() const { return commandMode_; }

 private:
  struct Answer {
    std::uint16_t code = 0;
    Bytes payload;
  };
  // A command that waits for the keypad.
  struct KeyWait {
    enum Kind { Key, Text, Amount, Pin, Swipe, Pass } kind = Key;
    Zf200Request request;
    Bytes parameter;         // a PIN block's session key parameter
    bool encrypted = false;  // the PIN block goes under that key
    int minLength = 0;
    int maxLength = 0;
    std::string typed;
    std::string pan;
    platform::TaskId timer = 0;
  };

  std::optional<Answer> dispatch(const Zf200Request& request);
  Answer display(const Zf200Request& request);
  std::optional<Answer> keypad(const Zf200Request& request);
  std::optional<Answer> pinEntry(const Zf200Request& request, std::size_t blockAt);
  Answer security(const Zf200Request& request);
  Answer file(const Zf200Request& request);
  Answer keyStore(const Zf200Request& request);
  Answer misc(const Zf200Request& request);
  std::optional<Answer> stripeRead(const Zf200Request& request);
  Answer chipSlot(const Zf200Request& request);
  Answer crypto(const Zf200Request& request);
  Answer digest(const Zf200Request& request);
  Answer keyedCrypto(const Zf200Request& request);
  std::optional<Answer> emvKernel(const Zf200Request& request);
  std::optional<Answer> emvStart(const Zf200Request& request);
  Answer emvRecord(const Zf200Request& request);

  void startKeyWait(KeyWait wait, double seconds);
  void feedKeyWait(std::uint8_t key);
  void finishKeyWait(Answer answer);
  // A pass's answer: the outcome (the scripted one unless given) with the
  // block of `pin` (when given) under the session key of `pinParameter`.
  Answer emvPassAnswer(const std::optional<std::string>& pin, const Bytes& pinParameter) const;
  Answer emvPassAnswer(const EmvOutcome& outcome, const std::optional<std::string>& pin,
                       const Bytes& pinParameter) const;
  void send(const Zf200Request& request, const Answer& answer);
  void deliver(std::vector<Bytes> notifications, double delay);

  std::shared_ptr<platform::RunLoop> loop_;
  std::function<void(const Bytes&)> notify_;
  std::function<void()> finish_;
  std::mt19937_64 random_;

  std::vector<Zf200Request> requests_;
  std::vector<Bytes> frames_;
  int rejected_ = 0;
  std::deque<Answer> forced_;
  struct ForcedFor {
    std::uint8_t type = 0;
    std::uint8_t id = 0;
    int skip = 0;
    Answer answer;
  };
  std::deque<ForcedFor> forcedFor_;
  std::deque<Faults> faults_;
  int notificationSize_ = 0;
  bool swappedHeaders_ = false;

  std::deque<std::uint8_t> keys_;
  std::optional<KeyWait> keyWait_;

  Display display_;
  std::vector<std::string> displayLog_;
  double clockOffset_ = 0;
  std::map<int, Bytes> systemInfo_;
  Bytes nv_;
  Bytes securityStatus_;
  std::map<std::pair<int, int>, KeyGroup> keyGroups_;
  std::pair<int, int> currentGroup_{0, 0};
  Bytes currentKsn_;
  int injectedKeys_ = 1;
  int injectedCrls_ = 0;
  std::map<std::string, Bytes> files_;
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
  };
  std::map<int, OpenFile> openFiles_;
  int nextHandle_ = 1;
  std::vector<Buzz> buzzes_;
  std::map<int, int> lights_;
  int echoes_ = 0;
  int commandMode_ = 0;

  std::optional<ChipCard> chipCard_;
  // A digest in progress: its command id, the chunks so far and the message.
  struct DigestSession {
    std::uint8_t id = 0;
    int chunks = 0;
    Bytes message;
  };
  std::optional<DigestSession> digest_;
  EmvOutcome emvOutcome_;
  std::optional<Bytes> emvConfiguration_;
  std::map<Bytes, Bytes> emvApplications_;
  std::map<std::pair<Bytes, int>, CaKey> emvCaKeys_;
};

// SHA-1 through OpenSSL.
Bytes zf200Sha1(ByteView data);
// A PIN block encrypted under the session key of the parameter block (key 1
// without one).
Bytes zf200EncryptPinBlock(const Bytes& block, const Bytes& parameter);
// The key the terminal's key 1 serves under an 8-byte parameter block P:
// 3DES(key 1, P) || 3DES(key 1, P XOR FF..FF); key 1 itself without one.
Bytes zf200SessionKey(const Bytes& parameter);
// Triple DES (EDE; an 8-byte key is single DES, 16 bytes K1 K2 K1) over
// whole blocks, ECB or CBC with a zero IV; nothing for a bad key or length.
Bytes zf200TripleDes(ByteView key, ByteView data, bool encrypt, bool cbc = false);
// ISO/IEC 9797-1 MAC algorithm 3 (padding method 1) under a 16-byte key.
Bytes zf200RetailMac(const Bytes& key, const Bytes& data);

}  // namespace sim
