// The readers' reply ('m' frame): accepting it from decoded bytes and
// parsing it into the result record. The parse is the link's common part:
// it reads the link state it depends on from `ReplyLink` and tells what the
// command API must do beyond filling the record (listener calls, stopping
// capture, the next print package or CA-key page) in `ReplyEffects`.
//
// Reply frame: 'm' (0x6D), payload length L (2 bytes), class (2 bytes, the
// low one read), sub-command, status, data length D (2 bytes), D data
// bytes, the XOR of every byte before it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readers/second_vendor/audio/tavro_hex.h"
#include "readers/second_vendor/audio/tavro_result.h"

namespace tavro {

inline constexpr std::uint8_t kReplyMarker = 0x6D;   // 'm'
inline constexpr std::uint8_t kRequestMarker = 0x4D; // 'M'

// The result codes of the parse.
enum ReplyCode : int {
  kReplyDeliver = 0,          // deliver the record with status 0
  kReplyNextPrintPackage = 1, // the next print package was sent
  kReplyMalformed = -1,       // shorter than its header or its data length
  kReplyTimeout = -3,         // the reader timed out (or a failed 0x93 read)
  kReplyWaitingForCard = -4,
  kReplyEmvDelivered = -5,
  kReplyDedicated = -8,       // delivered through a listener call of its own
  kReplyIcFailed = -9,
  kReplyCardReadFailed = -10,
  kReplyUnknownSub = -11,
  kReplyCommandFailed = -12,
  kReplyWaitingForUser = -18,
  kReplyKsnDelivered = -100,
  kReplyHandled = -200,
};

// A frame accepted from decoded bytes: the first 0x6D among them (or, with
// `atStart`, the first byte, which must be 0x6D), at least 4 bytes from it,
// a length that fits, and a matching check byte. The frame is its L + 4
// bytes; nothing for a rejected one.
std::optional<Bytes> acceptReply(ByteView decoded, bool atStart = false);

// What the parse reads of the link's state.
struct ReplyLink {
  int sendMode = 0;          // 1: FSK with MAC
  int controlMode = 0;       // layout of the swipe reply
  int extCtrlMode = 0;       // layout of the 0x93 card reply
  int emvMode = 0;           // layout of the EMV reply
  int randomLength = 0;      // of the EMV command
  std::optional<std::array<std::uint8_t, 4>> expectedMac;
  long long communicationMode = 0;
  bool caKeyUpdate = false;  // a CA-key download runs
  int printPackages = 0;     // packages in the print list
  // The Bluetooth reader's EMV record 1: with C bit 6 an encrypted card
  // number (after one skipped byte) comes before the plain one, and with C
  // bit 4 the track length counts the track bytes alone.
  bool bluetoothRecord = false;
};

// The card data of the decode callback.
struct DecodedCard {
  std::string ksn;        // upper-case hex
  std::string encTracks;  // upper-case hex
  int track1Length = 0;
  int track2Length = 0;
  int track3Length = 0;
  std::string randomNumber;  // upper-case hex
  std::string cardNumber;    // text
  std::string pan;           // upper-case hex
  std::string expiryDate;    // text, at most 4 characters
  std::string cardHolderName;
  std::string mac;           // lower-case hex
  std::string qtPlayReadBuf; // the whole frame, lower-case hex
  int cardType = -1;
  std::string cardserial;    // lower-case hex
  std::string emvDataInfo;   // lower-case hex
  std::string cvmData;       // lower-case hex
};

struct ICResponse {
  int result = 0;
  std::string script;  // hex
  std::string data;    // hex
};

// What the command API does after the parse, beyond the result code.
struct ReplyEffects {
  bool stopCapture = false;
  std::optional<std::string> ksn;                      // onGetKsnCompleted
  std::optional<std::vector<std::string>> ksnAndVersion;  // onGetKsnAndVersionCompleted
  bool clearGetKsnFlag = false;
  std::optional<DecodedCard> decoded;                  // the decode callback
  bool emvWaiting = false;                             // EmvOperationWaitiing
  std::optional<int> deviceKind;                       // onDeviceKind
  std::optional<std::string> loadParam;                // onLoadParam
  std::optional<ICResponse> icResponse;                // onICResponse
  bool nextKeyPage = false;                            // send the next CA-key page
  bool keyUpdateFinished = false;                      // didfinishICUpdate; the download ends
  std::optional<int> printPackage;                     // send this package (from 1)
  std::optional<std::string> macHex;                   // the MAC of a MAC reply
};

// Reads the data of a reply front to back. A read that would pass the end
// of the data fails and ends the reading: it and every later read give
// nothing.
class ReplyCursor {
 public:
  ReplyCursor(ByteView data, std::size_t at) : data_(data), at_(std::min(at, data.size())), ok_(at <= data.size()) {}

  ByteView take(std::size_t n) {
    if (!ok_ || n > data_.size() - at_) {
      ok_ = false;
      return {};
    }
    ByteView out = data_.subspan(at_, n);
    at_ += n;
    return out;
  }
  // A length byte and that many bytes.
  ByteView block() {
    ByteView length = take(1);
    return length.empty() ? ByteView{} : take(length[0]);
  }
  // A 2-byte big-endian length and that many bytes.
  ByteView longBlock() {
    ByteView length = take(2);
    return length.empty() ? ByteView{} : take(static_cast<std::size_t>(length[0] << 8 | length[1]));
  }
  int byte() {
    ByteView b = take(1);
    return b.empty() ? 0 : b[0];
  }
  void skip(std::size_t n) { take(n); }
  std::size_t remaining() const { return ok_ ? data_.size() - at_ : 0; }

 private:
  ByteView data_;
  std::size_t at_;
  bool ok_;
};

// Parses an accepted frame ('m' to check byte) into `res` (cleared first):
// the header, then the data by class and sub-command.
int parseReply(ByteView frame, const ReplyLink& link, TavroResult& res, ReplyEffects& effects);

// The two steps of parseReply, for a parser that reads some replies its
// own way. The header: `res` cleared and given the frame, its command and
// status; the result code when the parse ends there (a malformed frame, a
// status that is not parsed further, the reader's time-out), else nothing.
std::optional<int> parseReplyHeader(ByteView frame, TavroResult& res);
// The data of a frame whose header parsed, by class and sub-command.
int parseReplyData(ByteView frame, const ReplyLink& link, TavroResult& res, ReplyEffects& effects);

// The reply says the reader took the command and waits, for the card
// (status 0x80) or for the person during an EMV operation (status 0x84):
// the command's answer is still to come.
inline bool readerWaits(int code, const TavroResult& res) {
  return code == kReplyWaitingForCard || code == kReplyWaitingForUser ||
         (code == kReplyDedicated && res.status == 0x84);
}

// Hex text read as a decimal number, as the reader's kind bytes are read:
// its leading decimal digits ("15" gives 15, "1a" gives 1, none gives 0),
// as the platform reads a leading number (a long answer saturates at the
// 32-bit limit).
int decimalOfHex(const std::string& hex);

}  // namespace tavro
