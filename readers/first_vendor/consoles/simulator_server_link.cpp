/*
 * Carries a reader's online request to a server over TCP and hands the answer back to the console.
 * beginTransaction clears the answer, the flag and the retry count, startStreamSocket opens a
 * stream pair, and sendStreamData queues the framed request and schedules its repeat. Incoming
 * bytes gather as hex text until the parser finds a whole record or rules one out; either way the
 * console gets one result and the pair closes. The flag set at that point leaves later bytes
 * unread until the next beginTransaction.
 */
#include "readers/first_vendor/consoles/simulator_server_link.h"

#include <array>

#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/consoles/console_helpers.h"

namespace {

// The key for both scheduling and cancelling the resend. The two must use the same text, or
// cancelResend finds nothing to cancel.
constexpr std::string_view kResendSelector = "performSelector_sendStreamData";

}  // namespace

namespace {

// What the bytes received so far make: a whole record with its TLV data,
// one cut short, or bytes that can never be one.
struct SimulatorRecordRead {
  // CutShort means that more bytes may still complete the record, while Broken is final. The
  // payload is filled for Whole alone.
  enum class Kind { Whole, CutShort, Broken } kind;
  std::string payload;
};

// Steps from one TLV object to the next instead of searching for 0x03, since a value may contain
// that byte. Take 02, ten 00 bytes, 9A 01 03, 03: the tag is at 11, the length at 12, the value at
// 13, and the 03 at 14 ends the record. The payload is then 6 digits from position 22, "9A0103".
SimulatorRecordRead readSimulatorRecord(std::string_view hex) {
  using Kind = SimulatorRecordRead::Kind;
  const std::size_t count = hex.size() / 2;  // a lone last digit is no byte yet
  // Gives -1 when either character is no hex digit. The index must be below count, which is
  // checked before each call.
  auto byteAt = [&](std::size_t i) {
    const int high = consoles::hexDigitValue(hex[2 * i]);
    const int low = consoles::hexDigitValue(hex[2 * i + 1]);
    return high < 0 || low < 0 ? -1 : (high << 4) | low;
  };
  if (count == 0) return {Kind::CutShort, {}};
  if (byteAt(0) != 0x02) return {Kind::Broken, {}};
  // Twelve bytes are the 0x02, the ten bytes and one more. That one may already be 0x03, which
  // makes a whole record with an empty payload.
  if (count < 12) return {Kind::CutShort, {}};
  std::size_t at = 11;  // the ten bytes after 0x02 are not looked at
  for (;;) {
    if (at >= count) return {Kind::CutShort, {}};
    const int first = byteAt(at);
    if (first < 0) return {Kind::Broken, {}};
    if (first == 0x03) return {Kind::Whole, std::string(hex.substr(22, (at - 11) * 2))};
    std::size_t p = at + 1;
    // Five low bits set mean that the tag goes on: 9F 02 is one tag, ended by 02 because its top
    // bit is clear.
    if ((first & 0x1F) == 0x1F) {
      // Further tag bytes while bit 8 says another follows.
      for (;;) {
        if (p >= count) return {Kind::CutShort, {}};
        const int tag = byteAt(p++);
        if (tag < 0) return {Kind::Broken, {}};
        if (!(tag & 0x80)) break;
      }
    }
    if (p >= count) return {Kind::CutShort, {}};
    const int lengthByte = byteAt(p++);
    if (lengthByte < 0) return {Kind::Broken, {}};
    std::size_t length = static_cast<std::size_t>(lengthByte);
    // Long form: the low seven bits count the length bytes, highest first. 82 01 00 gives two
    // digits and a length of (1 << 8) | 0 = 256.
    if (lengthByte & 0x80) {
      const std::size_t digits = lengthByte & 0x7F;
      if (digits == 0 || digits > 4) return {Kind::Broken, {}};
      if (count - p < digits) return {Kind::CutShort, {}};
      length = 0;
      for (std::size_t i = 0; i < digits; ++i) {
        const int part = byteAt(p++);
        if (part < 0) return {Kind::Broken, {}};
        length = (length << 8) | static_cast<std::size_t>(part);
      }
    }
    // Compared by subtraction: p is at most count here, while p + length could wrap where size_t
    // has 32 bits.
    if (count - p < length) {
      // What came of the value must be hex already.
      for (std::size_t i = 2 * p; i < 2 * count; ++i) {
        if (consoles::hexDigitValue(hex[i]) < 0) return {Kind::Broken, {}};
      }
      return {Kind::CutShort, {}};
    }
    // The value goes to the reader as hex text: only hex digits pass.
    for (std::size_t i = 2 * p, end = 2 * (p + length); i < end; ++i) {
      if (consoles::hexDigitValue(hex[i]) < 0) return {Kind::Broken, {}};
    }
    at = p + length;
  }
}

}  // namespace

// A whole record without TLV data gives an empty string, not nullopt, so callers must test the
// optional and not the text.
std::optional<std::string> simulatorRecordPayload(std::string_view hex) {
  SimulatorRecordRead read = readSimulatorRecord(hex);
  if (read.kind != SimulatorRecordRead::Kind::Whole) return std::nullopt;
  return std::move(read.payload);
}

bool simulatorRecordIsBroken(std::string_view hex) {
  return readSimulatorRecord(hex).kind == SimulatorRecordRead::Kind::Broken;
}

SimulatorServerLink::SimulatorServerLink(std::weak_ptr<Console> console) : console_(std::move(console)) {}

// The delayed resend is keyed by this object's address, so it is withdrawn before the object goes.
SimulatorServerLink::~SimulatorServerLink() {
  cancelResend();
  if (iStream_) iStream_->close();
  if (oStream_) oStream_->close();
}

// The names stand in numeric order, 0 to 7. sendStreamData casts net::StreamStatus to an index, so
// that enum must keep the same numbers.
std::string SimulatorServerLink::streamStatusName(int status) {
  static constexpr const char* kNames[] = {
      "NSStreamStatusNotOpen", "NSStreamStatusOpening", "NSStreamStatusOpen",
      "NSStreamStatusReading", "NSStreamStatusWriting", "NSStreamStatusAtEnd",
      "NSStreamStatusClosed",  "NSStreamStatusError"};
  if (status < 0 || status > 7) return "Unknown streamStatus";
  return kNames[status];
}

std::string SimulatorServerLink::streamEventName(unsigned event) {
  switch (event) {
    case 0:
      return "NSStreamEventNone";
    case 1:
      return "NSStreamEventOpenCompleted";
    case 2:
      return "NSStreamEventHasBytesAvailable";
    case 4:
      return "NSStreamEventHasSpaceAvailable";
    case 8:
      return "NSStreamEventErrorOccurred";
    case 16:
      return "NSStreamEventEndEncountered";
    default:
      return "Unknown eventCode";
  }
}

void SimulatorServerLink::log(const std::string& entry) {
  if (auto console = console_.lock()) console->prependToDebugLog(entry);
}

void SimulatorServerLink::startStreamSocket(const std::string& address) {
  log("\n*** IP: " + address + " ***\n");
  // A pair still open from an earlier transaction goes first: late bytes
  // of its answer must never count as this transaction's answer.
  const bool open = (iStream_ && iStream_->status() != net::StreamStatus::Closed) ||
                    (oStream_ && oStream_->status() != net::StreamStatus::Closed);
  if (open) {
    iStream_->close();
    oStream_->close();
    log("\n🔶****** TCP/IP Close Stream ******");
  }
  // Bytes left for the old pair would otherwise go out first on the new connection. A request must
  // therefore be sent after this call, not before it.
  dropUnsent();

  net::StreamPair pair = net::createStreamPairToHost(address, port_);
  if (!pair.input || !pair.output) return;
  pair.input->setShouldCloseNativeSocket(true);
  pair.output->setShouldCloseNativeSocket(true);
  iStream_ = std::move(pair.input);
  oStream_ = std::move(pair.output);
  const auto main = platform::RunLoop::main();
  for (net::Stream* stream : {static_cast<net::Stream*>(iStream_.get()), static_cast<net::Stream*>(oStream_.get())}) {
    stream->setDelegate(weak_from_this());
    stream->scheduleInRunLoop(main);
  }
  iStream_->open();
  oStream_->open();
}

void SimulatorServerLink::sendStreamData(const std::string& tlvHex) {
  log("\n🔶****** Send TLV to Simulator Server (Retry: " + std::to_string(numberOfOnlineProcessRetry_) +
      ") ******\n");
  // The frame as hex text; the twenty zeros are ten zero bytes. A request of 9A0101 makes a record
  // of 15 bytes.
  const std::string record = "02" + std::string(20, '0') + tlvHex + "03";
  const int status = oStream_ ? static_cast<int>(oStream_->status()) : 0;
  log("\n🔶****** TCP/IP - StreamStatus: " + streamStatusName(status) + " ******\n");

  // The record goes after what is still unsent; the stream takes what it
  // can now and the rest as it makes room (or once it is open).
  const consoles::Bytes bytes = consoles::hexStringToBytes(record);
  // A resend finds the wait still held and keeps it. After a failure has ended the wait, the next
  // send takes a new one.
  if (!answerWait_.isHeld()) answerWait_ = platform::Work::underWay("the console waits for the simulator server's answer");
  unsent_.insert(unsent_.end(), bytes.begin(), bytes.end());
  writeUnsent();
  if (!unsent_.empty()) {
    log("\n🔶****** TCP/IP Waiting to Send: " + std::to_string(unsent_.size()) + " bytes ******\n");
  }

  std::weak_ptr<SimulatorServerLink> weak = weak_from_this();
  platform::performAfterDelay(this, kResendSelector, platform::timeOut(kResendInterval), [weak] {
    if (auto self = weak.lock()) self->performSelector_sendStreamData();
  });
}

// Each send schedules the next call, so this count is what ends the chain. Calls that find 0 to 4
// send again and the one that finds 5 does not: six sends in all with the first.
void SimulatorServerLink::performSelector_sendStreamData() {
  const int before = numberOfOnlineProcessRetry_++;
  if (before < kMaxResends) sendStreamData(tempOnlineProcessTlv_);
}

void SimulatorServerLink::writeUnsent() {
  if (unsent_.empty() || !oStream_) return;
  const net::StreamStatus status = oStream_->status();
  // Kept until the stream opens.
  if (status == net::StreamStatus::NotOpen || status == net::StreamStatus::Opening) return;
  while (!unsent_.empty()) {
    const std::ptrdiff_t written = oStream_->write(unsent_.data(), unsent_.size());
    // A failed write drops the queue and ends the wait but leaves the scheduled resend, which can
    // queue the whole record again.
    if (written < 0) {
      const auto& error = oStream_->error();
      const std::string why =
          error ? error->text : streamStatusName(static_cast<int>(oStream_->status()));
      log("\n🔶****** TCP/IP Write Error: " + why + " ******\n");
      answerWait_.end();
      dropUnsent();
      return;
    }
    if (written == 0) return;  // the rest when the stream has space again
    unsent_.erase(unsent_.begin(), unsent_.begin() + written);
  }
}

void SimulatorServerLink::dropUnsent() {
  if (unsent_.empty()) return;
  log("\n🔶****** TCP/IP Unsent: " + std::to_string(unsent_.size()) + " bytes dropped ******\n");
  unsent_.clear();
}

void SimulatorServerLink::handleEvent(net::Stream& stream, net::StreamEvent event) {
  log("\n🔶****** TCP/IP: " + streamEventName(static_cast<unsigned>(event)) + " ******\n");
  if (event == net::StreamEvent::HasSpaceAvailable && &stream == oStream_.get()) {
    writeUnsent();
    return;
  }
  if (event == net::StreamEvent::ErrorOccurred || event == net::StreamEvent::EndEncountered) answerWait_.end();
  if (event != net::StreamEvent::HasBytesAvailable) return;
  // Must come before the resend is cancelled and the bytes are read: once a result has gone out,
  // this transaction takes no second one.
  if (isAlreadySentOnlineProcessResult_) return;
  // The first bytes to arrive stop the resends, even if the record is not whole yet.
  cancelResend();
  if (!stream.isInput()) return;
  collect(static_cast<net::InputStream&>(stream));
}

void SimulatorServerLink::collect(net::InputStream& stream) {
  std::uint8_t buffer[kReadSize];
  const std::ptrdiff_t n = stream.read(buffer, kReadSize);
  const std::string received = consoles::nsDataToHexString(platform::bytes::ByteView(buffer, n > 0 ? static_cast<std::size_t>(n) : 0));
  log("\n🔶****** TCP/IP Raw Received Data: " + received + " ******\n");
  // A lone 0x02 read right after a lone 0x02 is dropped.
  if (!(tempOnlineProcessResult_ == "02" && received == "02")) tempOnlineProcessResult_ += received;
  const std::optional<std::string> payload = simulatorRecordPayload(tempOnlineProcessResult_);
  log("\n🔶****** TCP/IP After Appended: " + tempOnlineProcessResult_ + " ******\n");
  // If the bytes are neither broken nor too many, they stay and the next event adds to them. The
  // text has two digits a byte, so 16384 bytes are 32768 characters.
  if (!payload) {
    if (simulatorRecordIsBroken(tempOnlineProcessResult_)) {
      endWithoutRecord("not a record");
    } else if (tempOnlineProcessResult_.size() > 2 * kMaxAnswerBytes) {
      endWithoutRecord("longer than " + std::to_string(kMaxAnswerBytes) + " bytes");
    }
    return;
  }
  tempOnlineProcessResult_ = *payload;
  log("\n🔶****** TCP/IP After Substring: " + tempOnlineProcessResult_ + " ******\n");
  // Set before the console is called, since that call may begin the next transaction and clear the
  // flag. Set afterwards, it would shut out that transaction's answer.
  isAlreadySentOnlineProcessResult_ = true;
  // The console may start the next transaction from inside the call: what
  // closes is this answer's pair.
  const std::shared_ptr<net::InputStream> input = iStream_;
  const std::shared_ptr<net::OutputStream> output = oStream_;
  // A copy, because beginTransaction clears the member if the console calls it from inside.
  const std::string result = tempOnlineProcessResult_;
  if (auto console = console_.lock()) console->sendOnlineProcessResult(result);
  answerWait_.end();
  log("\n🔶****** TCP/IP Close Stream ******");
  if (input) input->close();
  if (output) output->close();
  // If the console has opened a new pair meanwhile, the unsent bytes are that pair's request and
  // must stay.
  if (output == oStream_) dropUnsent();
}

// Follows the order collect uses for a whole record: flag first, then the console, then the pair
// held in locals. The empty result tells the console that no host answer came.
void SimulatorServerLink::endWithoutRecord(const std::string& why) {
  log("\n🔶****** TCP/IP Answer Is No Record (" + why + "): " + std::to_string(tempOnlineProcessResult_.size() / 2) +
      " bytes; online step failed, no host answer sent to the reader ******\n");
  tempOnlineProcessResult_.clear();
  isAlreadySentOnlineProcessResult_ = true;
  const std::shared_ptr<net::InputStream> input = iStream_;
  const std::shared_ptr<net::OutputStream> output = oStream_;
  if (auto console = console_.lock()) console->sendOnlineProcessResult("");
  answerWait_.end();
  log("\n🔶****** TCP/IP Close Stream ******");
  if (input) input->close();
  if (output) output->close();
  if (output == oStream_) dropUnsent();
}

// Must run before the first bytes of a new answer: with the flag still set they would stay unread,
// and old text would stand in front of the new record. The streams and unsent bytes are left to
// startStreamSocket.
void SimulatorServerLink::beginTransaction() {
  cancelResend();
  answerWait_.end();
  numberOfOnlineProcessRetry_ = 0;
  isAlreadySentOnlineProcessResult_ = false;
  tempOnlineProcessResult_.clear();
}

void SimulatorServerLink::cancelResend() {
  platform::cancelPreviousPerformRequests(this, kResendSelector);
}
