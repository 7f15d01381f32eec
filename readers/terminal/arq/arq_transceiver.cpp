/*
 * Collects a request's parameters, turns them into a package, and recognises and holds the answer.
 * Request and response share one buffer, so building the next package overwrites the last
 * response. The receive flag tells which of the two the buffer holds, and the response readers
 * check it first. On the receiving side, parseFrame finds a valid frame among raw bytes without
 * touching any object, and acceptResponse then decides whether its package answers the command
 * last built.
 */
#include "readers/terminal/arq/arq_transceiver.h"

#include <utility>

#include <algorithm>
#include <cstring>

#include "readers/terminal/arq/arq_converts.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/crc16.h"

ArqTransceiver::ArqTransceiver() { bytes_.reserve(64); }

ArqTransceiver::~ArqTransceiver() = default;

void ArqTransceiver::write(int value) { bytes_.push_back(static_cast<std::uint8_t>(value)); }

void ArqTransceiver::appendParameter(std::uint8_t byte) { bytes_.push_back(byte); }

void ArqTransceiver::appendParameterDec2Bcd(std::int64_t value, int count) {
  if (count <= 0) return;
  const std::size_t at = bytes_.size();
  // dec2Bcd writes into bytes that already exist, so the vector grows first and the digits start
  // at its old end.
  bytes_.resize(at + static_cast<std::size_t>(count));
  ArqConverts::dec2Bcd(value, bytes_.data(), static_cast<int>(at), count);
}

void ArqTransceiver::appendParameter(const std::uint8_t* bytes, int length) {
  if (!bytes || length <= 0) return;
  bytes_.insert(bytes_.end(), bytes, bytes + length);
}

void ArqTransceiver::setPersonWait(std::string words) {
  std::lock_guard lock(personWaitMutex_);
  personWait_ = std::move(words);
}

std::string ArqTransceiver::takePersonWait() {
  std::lock_guard lock(personWaitMutex_);
  // Leaves an empty string behind, so the words serve one exchange and cannot label a later one.
  return std::exchange(personWait_, std::string());
}

void ArqTransceiver::setArqTimeOut(int milliseconds) {
  if (milliseconds >= 0) timeOut_ = milliseconds;
}

void ArqTransceiver::setArqTimeOut() { timeOut_ = kDefaultTimeOut; }

int ArqTransceiver::packageDataLength() const {
  return static_cast<int>(ArqConverts::bcd2Dec(buffer_.data(), 2, 2));
}

int ArqTransceiver::getFrameDataLen() const {
  if (!getReceiveFlag()) return 0;
  const int n = packageDataLength();
  // The declared length includes the two-byte response code: 10 declared bytes are 8 of payload.
  return n >= 2 ? n - 2 : 0;
}

int ArqTransceiver::getFrameRespond() const {
  if (!getReceiveFlag() || packageDataLength() < 2) return -1;
  // The cast makes codes from 0x8000 up negative: bytes 0x83 0x01 give 0x8301, which is returned
  // as -31999.
  return static_cast<std::int16_t>((buffer_[4] << 8) | buffer_[5]);
}

int ArqTransceiver::check83TypeRespond() const {
  if (!getReceiveFlag() || packageDataLength() < 2 || buffer_[4] != 0x83) return 0;
  // Response code 0x8305 gives -3005. A result of 0 also covers a missing response, so it does not
  // prove success.
  return -3000 - buffer_[5];
}

int ArqTransceiver::check50TypeRespond() const {
  if (!getReceiveFlag() || packageDataLength() < 2 || buffer_[4] != 0x50) return 0;
  return -5000 - buffer_[5];
}

int ArqTransceiver::getFrameData(std::uint8_t* destination, int destinationSize, int index,
                                 int count) const {
  if (!getReceiveFlag()) return -1;
  if (count < 0 || index < 0 || destinationSize < count || (!destination && count > 0)) {
    Log::e(TAG, "msg buffer not enought for data");
    return -2;
  }
  if (index + count > getFrameDataLen()) {
    Log::e(TAG, "request data len is out of receive data area");
    return -2;
  }
  // The payload starts at byte 6, after type, id, two length bytes and the two-byte response code.
  if (count > 0) std::memcpy(destination, buffer_.data() + 6 + index, static_cast<std::size_t>(count));
  return count;
}

int ArqTransceiver::receiveframe(const std::uint8_t* bytes, int length) {
  std::vector<std::uint8_t> package;
  const int result = parseFrame(bytes, length, package);
  // The copy fits because parseFrame limits the data to kMaxData. Neither the receive flag nor the
  // type and id are looked at here, unlike in acceptResponse.
  if (result >= 0) std::copy(package.begin(), package.end(), buffer_.begin());
  return result;
}

namespace {

enum class FrameAt { kValid, kBad, kIncomplete };

// The frame that starts with the start byte at bytes[0]: valid (its length
// in `frameLength`), bad, or not yet whole.
FrameAt examineFrame(const std::uint8_t* bytes, int length, int maxData, int* frameLength) {
  // Start byte, two headers, sequence, type, id, two length bytes.
  constexpr int kHead = 8;
  // The headers are tested as soon as they arrive, so a false start byte is given up early instead
  // of waiting for eight bytes.
  if (length >= 2 && bytes[1] != 0x01 && bytes[1] != 0x81) return FrameAt::kBad;
  if (length >= 3 && !((bytes[1] == 0x81 && bytes[2] == 0x01) || (bytes[1] == 0x01 && bytes[2] == 0x81)))
    return FrameAt::kBad;
  if (length < kHead) return FrameAt::kIncomplete;
  const int expected = static_cast<int>(ArqConverts::bcd2Dec(bytes, 6, 2));
  // More than a package can hold: not a frame of ours.
  if (expected > maxData) return FrameAt::kBad;
  // Length bytes 0x00 0x12 declare 12 data bytes, so the whole frame is 8 + 12 + 3 = 23 bytes.
  const int total = kHead + expected + 3;
  if (length < total) return FrameAt::kIncomplete;
  // The checksum covers everything after the start byte up to the last data byte; it follows with
  // its low byte first.
  const std::uint16_t computed = CRC16::crc16(0, bytes, 1, kHead + expected - 1);
  const unsigned received = bytes[kHead + expected + 1] * 256u + bytes[kHead + expected];
  if (received != computed || bytes[total - 1] != 0x03) return FrameAt::kBad;
  *frameLength = total;
  return FrameAt::kValid;
}

}  // namespace

int ArqTransceiver::parseFrame(const std::uint8_t* bytes, int length,
                               std::vector<std::uint8_t>& package, FrameSearch* search,
                               int maxData) {
  Log::i(TAG, "+++++++++++++++++++++receiveframe +++++++++++++++++++++");
  if (search) *search = {0, std::max(length, 0)};
  if (!bytes || length <= 0) return -1;
  bool pending = false;
  for (int start = 0; start < length; ++start) {
    if (bytes[start] != 0x02) continue;
    int frameLength = 0;
    // The smaller limit applies, so a package never outgrows the transceiver's buffer, whatever
    // `maxData` the caller passes.
    switch (examineFrame(bytes + start, length - start, std::min(maxData, kMaxData), &frameLength)) {
      case FrameAt::kValid:
        // Type, id, length and data: the frame without its first four and
        // last three bytes.
        package.assign(bytes + start + 4, bytes + start + frameLength - 3);
        if (search) search->end = start + frameLength;
        return static_cast<int>(package.size());
      case FrameAt::kIncomplete:
        // Only the first incomplete start is remembered, but the search goes on: a whole valid
        // frame further along wins over an earlier start that is still waiting for bytes.
        if (search && !pending) search->keepFrom = start;
        pending = true;
        break;
      case FrameAt::kBad:
        break;
    }
  }
  return -1;
}

bool ArqTransceiver::acceptResponse(const std::vector<std::uint8_t>& package) {
  // A response already held is not overwritten, so the command can read it undisturbed until it
  // clears the flag.
  if (getReceiveFlag() || package.size() < 4 || package.size() > buffer_.size()) return false;
  // The data the package declares is all there, no more and no less.
  if (ArqConverts::bcd2Dec(package.data(), 2, 2) + 4 != static_cast<std::int64_t>(package.size()))
    return false;
  // A late answer to an earlier command of another type or id is refused here.
  if (package[0] != currentType_ || package[1] != currentId_) return false;
  std::copy(package.begin(), package.end(), buffer_.begin());
  // Set after the copy, so a thread that sees the flag also finds the whole package in the buffer.
  setReceiveFlag(true);
  return true;
}

std::uint8_t* ArqSimpleTransceiver::buildSendPackage(std::uint8_t type, std::uint8_t id,
                                                     int* outLength) {
  buffer_[0] = type;
  buffer_[1] = id;
  const int n = static_cast<int>(bytes_.size());
  if (n > kMaxData) {
    Log::e(TAG, "Send Package Data Length must <= 1024; len = %d", n);
    // Dropped on failure too, or the next request would start with these parameters.
    bytes_.clear();
    return nullptr;
  }
  ArqConverts::dec2Bcd(n, buffer_.data(), 2, 2);
  std::copy(bytes_.begin(), bytes_.end(), buffer_.begin() + 4);
  if (outLength) *outLength = n + 4;
  // Kept for acceptResponse, which matches the answer against them.
  currentType_ = type;
  currentId_ = id;
  bytes_.clear();
  return buffer_.data();
}
