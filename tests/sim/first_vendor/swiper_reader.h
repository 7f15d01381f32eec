// The first vendor's audio-jack magnetic-stripe swiper on the simulated
// jack. It hears the phone's prefix tones and its C04 and generic (0x22)
// frames, answers acknowledgements (01 00, or a refusal), its key serial
// number, firmware and battery, and, once a swipe command was acknowledged,
// a swiped card in one of its packet formats or a swipe error.
//
// Its answers are frames the phone validates as C04: command, length,
// payload, CRC-8 (the generic answer: 22, FF, length (two bytes),
// command-set ID, payload, special check byte, CRC-8 over the frame with
// FF as its second byte). Card packets and swipe errors go as they are.
//
// Faults: no acknowledgement, answers with a bad CRC, zeros for a card.
// Everything here is the reader's own: its check bytes and cipher are
// computed apart from the phone's code.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "tests/sim/first_vendor/audio_link_reader.h"

namespace sim {

class SwiperReader : public AudioLinkReader {
 public:
  using Bytes = platform::bytes::Bytes;

  // What a swipe sends.
  enum class CardFormat {
    Format61,  // the reader's final message in a 143-byte area, CRC-8
    Format60,  // enciphered body under the fixed key
    Format65,  // enciphered TLV body under the fixed key
    Table,     // a layout of the component tables (tableFormatID)
  };

  struct Card {
    std::string pan = "6222021234567890123";
    std::string expiry = "4912";  // YYMM
    std::string name = "ZHANG/SAN";
    std::string serviceCode = "201";
  };

  // A command heard: its ID and payload (for the generic frame: ID 0x22,
  // the command-set ID and the payload).
  struct Heard {
    std::uint8_t cmdID = 0;
    Bytes cmdSetID;
    Bytes payload;
  };

  SwiperReader();
  // The phone's client-code-0 link: frames at 4000 bit/s, answers at 2000.
  static Link swiperLink();

  // ---- Settings (any thread) ----
  // The key serial number answered (10 bytes by default).
  void setKsn(Bytes ksn);
  void setFirmware(Bytes firmware);
  void setBattery(Bytes battery);
  // The acknowledgement of swipe, PIN, key and encryption commands
  // (01 00 by default); nothing: no acknowledgement at all.
  void setAcknowledgement(std::optional<Bytes> status);
  // The next answers carry a wrong CRC.
  void setBadCrc(bool bad);
  // The next answer to any command is these bytes as they are (once).
  void answerNextWith(Bytes frame);
  void setCardFormat(CardFormat format, std::uint8_t tableFormatID = 0x34);

  // ---- The card (any thread) ----
  // Swipes a card: the packet of the card format, as the swiped card's
  // answer to the swipe command that is waiting.
  void swipe(const std::string& pan, const std::string& expiry);
  void swipe(const Card& card);
  // The reader's swipe error (0xF0 time-out, 0xFD communication, 0xFE
  // CRC, 0xFF swipe failed).
  void swipeError(std::uint8_t error);
  // A card the head could not read: zeros between the FormatID and the
  // last three bytes.
  void swipeZeros();

  // ---- For tests ----
  // A swipe command was acknowledged and no card or swipe error has
  // answered it yet: the reader waits for a card.
  bool waitsForSwipe() const;
  std::vector<Heard> heardCommands() const;
  // The final message of the last 0x61 card sent, as upper-case hex.
  std::string lastFinalMessage() const;
  // The packet of a card in a format, as the reader builds it.
  Bytes cardPacket(const Card& card, CardFormat format, std::uint8_t tableFormatID = 0x34);
  // The reader's own fixed key and cipher.
  static Bytes encipherWithFixedKey(const Bytes& plain);
  // A C04 answer (command, length, payload, CRC-8) and a generic answer
  // (command-set ID and payload), as the reader writes them.
  Bytes c04(std::uint8_t cmdID, const Bytes& payload) const;
  Bytes generic(const Bytes& cmdSetID, const Bytes& payload) const;

  // ---- AudioLinkReader ----
  void onFrame(const Bytes& frame) override;

 protected:
  // The command's answer, or nothing.
  virtual std::optional<Bytes> answerCommand(const Heard& heard);

 private:
  // Answers a swipe command that waits: a card packet or a swipe error.
  void answerSwipe(const Bytes& bytes);

  mutable std::mutex simMutex_;
  Bytes ksn_;
  Bytes firmware_ = {0x02, 0x14, 0x01, 0x00};
  Bytes battery_ = {0x0F, 0xA0};
  std::optional<Bytes> acknowledgement_ = Bytes{0x01, 0x00};
  bool badCrc_ = false;
  std::optional<Bytes> nextAnswer_;
  bool waitsForSwipe_ = false;
  CardFormat format_ = CardFormat::Format61;
  std::uint8_t tableFormatID_ = 0x34;
  std::vector<Heard> heard_;
  std::string lastFinalMessage_;
};

}  // namespace sim
