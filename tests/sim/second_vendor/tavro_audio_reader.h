// A Tavro audio-jack reader on the simulated headset jack, with a modem of
// its own (tavro_line.h). It hears the phone's 'M' frames in each coding
// (default: 16 kHz square 1000/2000 Hz at 1000 baud; 4k: 32 kHz; FSK:
// 16 kHz sine 1200/2200 Hz at 1200 baud), checks their XOR (and in FSK
// their MAC: a wrong one is answered with status 0x0B) and answers with 'm'
// frames in the coding the phone captures (4k after 4k, else the default
// coding, or FSK when told to).
//
// Models "1" (the plain reader: key serial number and swipe), "2" (the
// keypad reader: extended key serial number, card data with the PIN taken
// on its keypad) and "17" (the keypad reader that prints; its hardware
// serial number has 0x17 as its third byte).
//
// The card commands wait for the person: the swipe, and on the keypad
// readers the PIN; the reader answers 0x80 at once where the phone expects
// it, status 0x01 when the command's time-out passes first, and 0x81 for a
// stripe it cannot read. Faults on cue: no answer, late answers, a wrong
// check byte, white noise at a signal-to-noise ratio, a drifting clock,
// being pulled out mid-answer, silence after taking a card command, card
// commands refused.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/work_in_progress.h"
#include "tests/sim/second_vendor/tavro_line.h"

namespace sim {

class TavroAudioReader : public audio::JackDevice, public std::enable_shared_from_this<TavroAudioReader> {
 public:
  using Bytes = platform::bytes::Bytes;

  struct Link {
    std::string model = "2";  // "1", "2" or "17"
    bool fskReplies = false;  // answers in FSK where the phone captures at 8 kHz
    TavroReplyOptions reply;
    double replyDelay = 0.05;  // seconds from the end of a command to the answer
  };

  struct Faults {
    bool silent = false;       // commands get no answer
    double extraDelay = 0;     // answers come this much later
    bool badCheckByte = false; // answers carry a wrong check byte
    std::optional<double> snrDb{};  // white noise at this ratio to the answers' RMS level
    bool noiseBetweenAnswers = false;  // ... also while the reader is quiet
    std::uint32_t noiseSeed = 1;
    double drift = 0;          // the reader's clock runs fast (+0.02) or slow (-0.02)
    int unplugAfterBytes = -1; // pulled out once this many bytes of an answer are out
    // Takes a card command (0x80) and then says nothing more, not even
    // that its time-out passed.
    bool silentAfterAcknowledge = false;
    // The card commands (swipe, card number, card data) are answered at
    // once with this status instead (0xF2: firmware that does not know them).
    std::optional<unsigned> refuseCardCommands{};
  };

  // A command heard whole (its check byte right).
  struct Command {
    TavroCoding coding;
    unsigned commandClass;
    unsigned sub;
    unsigned timeout;
    Bytes data;
    bool macOk = true;  // FSK only
  };

  // What the card-data command (class 2 sub 0x93) asked.
  struct CardRequest {
    int mode = 0;
    int ctrlMode = 0;
    int pinKeyIndex = 0;
    int desKeyIndex = 0;
    int macKeyIndex = 0;
    Bytes random;
    std::string amount;
    Bytes order;
  };

  struct PrintLine {
    std::uint8_t format = 0;
    std::string text;  // the entry's GB 18030 bytes as UTF-8
  };
  struct Receipt {
    std::vector<PrintLine> lines;
    int copies = 0;
    int packages = 0;
    bool complete = false;  // every package arrived
  };

  TavroAudioReader();
  explicit TavroAudioReader(Link link);
  ~TavroAudioReader() override;

  const Link& link() const { return link_; }
  void setFaults(const Faults& faults);

  // ---- The jack ----
  void plugIn();
  // Pulled out: the answers not yet out are lost.
  void unplug();

  // ---- The person (any thread) ----
  // An answer to a person's act is held in the register until its last
  // sample is out (persons_act.h).
  // A magnetic-stripe card: its number and expiry (YYMM).
  void swipe(const std::string& pan, const std::string& yymm);
  // The PIN keyed on a keypad model: taken only while the reader asks for
  // it (isWaitingForPin), else the keys go nowhere.
  void enterPin(const std::string& digits);
  // The cancel key: a waiting card command ends with status 0x0E.
  void pressCancel();
  // The exit key: status 0x0A.
  void pressExit();
  // A card whose stripe the reader cannot read: a waiting card command ends
  // with status 0x81.
  void swipeUnreadable();

  // ---- What the reader holds ----
  Bytes ksn() const;             // 18 bytes, the plain key serial number
  Bytes psamNumber() const;      // 8 bytes
  Bytes hardwareSerial() const;  // 10 bytes

  // ---- For tests (any thread) ----
  std::vector<Command> commands() const;
  std::optional<CardRequest> lastCardRequest() const;
  std::vector<Receipt> receipts() const;
  std::vector<Bytes> keyPages() const;
  std::vector<Bytes> answers() const;
  // A card command waits for the person.
  bool isWaitingForCard() const;
  // The card-data command of a keypad model waits for the PIN on its
  // keypad: once the card is read, not before.
  bool isWaitingForPin() const;
  bool isAnswering() const;

  // An 'm' frame: class, sub-command, status, data, check byte.
  static Bytes replyFrame(unsigned commandClass, unsigned sub, unsigned status, std::span<const std::uint8_t> data);
  // The FSK frame MAC as the reader computes it.
  static Bytes frameMac(std::span<const std::uint8_t> payload);

  // ---- audio::JackDevice ----
  // The line is a signal in time: each buffer is heard or spoken at the
  // instant it sounds (without it, as the buffer ending now).
  void hear(double sampleRate, int channels, std::span<const std::int16_t> samples) override;
  void speak(double sampleRate, std::span<std::int16_t> samples) override;
  void hearAt(double start, double sampleRate, int channels, std::span<const std::int16_t> samples) override;
  void speakAt(double start, double sampleRate, std::span<std::int16_t> samples) override;

 private:
  enum class Waiting { None, Swipe, CardNumber, CardData };
  struct Card {
    std::string pan;
    std::string yymm;
  };
  struct Scheduled {
    TavroReplySignal signal;
    double unplugAt = -1;
    platform::Work held{};  // a person's act's answer, until its last sample is out
  };

  void handleFrame(const Bytes& frame, TavroCoding coding, double end);       // with mutex_ held
  void handleCommand(const Command& command, double end);                      // with mutex_ held
  void answer(unsigned commandClass, unsigned sub, unsigned status, const Bytes& data, double after);  // with mutex_ held
  void answerWaiting(double now);  // the waiting card command, if it can be answered now
  bool asksForPin() const;         // with mutex_ held: the card is read, its PIN not yet keyed
  // With mutex_ held: the card command waits no more, and what the person
  // did for it (the card, the PIN) goes with it.
  void endWait();
  Bytes swipeRecord(const Card& card) const;
  Bytes cardDataRecord(const Card& card) const;
  Bytes encrypt(const Bytes& data) const;
  void checkDeadline(double now);  // with mutex_ held

  const Link link_;
  mutable std::mutex mutex_;
  Faults faults_;
  std::mt19937 noise_{1};
  TavroToneListener defaultListener_;
  TavroToneListener fskListener_;
  TavroToneListener fourKListener_;
  double heardRate_ = 0;
  TavroCoding replyCoding_ = TavroCoding::Default;
  std::vector<Command> commands_;
  std::optional<CardRequest> cardRequest_;
  std::vector<Receipt> receipts_;
  std::vector<Bytes> keyPages_;
  std::vector<Bytes> answers_;
  std::vector<Scheduled> scheduled_;
  // The card command waiting for the person.
  Waiting waiting_ = Waiting::None;
  Command waitingCommand_{};
  double deadline_ = 0;
  std::optional<Card> card_;
  std::optional<std::string> pin_;
  bool muted_ = false;  // silent after an acknowledgement (Faults)
};

}  // namespace sim
