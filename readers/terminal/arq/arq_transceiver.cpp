#include "readers/terminal/arq/arq_transceiver.h"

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
  bytes_.resize(at + static_cast<std::size_t>(count));
  ArqConverts::dec2Bcd(value, bytes_.data(), static_cast<int>(at), count);
}

void ArqTransceiver::appendParameter(const std::uint8_t* bytes, int length) {
  if (!bytes || length <= 0) return;
  bytes_.insert(bytes_.end(), bytes, bytes + length);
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
  return n >= 2 ? n - 2 : 0;
}

int ArqTransceiver::getFrameRespond() const {
  if (!getReceiveFlag() || packageDataLength() < 2) return -1;
  return static_cast<std::int16_t>((buffer_[4] << 8) | buffer_[5]);
}

int ArqTransceiver::check83TypeRespond() const {
  if (!getReceiveFlag() || packageDataLength() < 2 || buffer_[4] != 0x83) return 0;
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
  if (count > 0) std::memcpy(destination, buffer_.data() + 6 + index, static_cast<std::size_t>(count));
  return count;
}

int ArqTransceiver::receiveframe(const std::uint8_t* bytes, int length) {
  std::vector<std::uint8_t> package;
  const int result = parseFrame(bytes, length, package);
  if (result >= 0) std::copy(package.begin(), package.end(), buffer_.begin());
  return result;
}

int ArqTransceiver::parseFrame(const std::uint8_t* bytes, int length,
                               std::vector<std::uint8_t>& package) {
  Log::i(TAG, "+++++++++++++++++++++receiveframe +++++++++++++++++++++");
  if (!bytes || length <= 0) return -1;
  enum { kStart, kHeader, kSequenceTypeId, kLength, kData, kChecksum, kEnd } state = kStart;
  // Start byte, headers, sequence, type, id, length, data, checksum.
  std::vector<std::uint8_t> frame;
  frame.reserve(static_cast<std::size_t>(std::min(length, kBufferSize + 7)));
  int counter = 0;
  int expected = 0;
  std::uint16_t computed = 0;
  const auto checksumOfFrame = [&] {
    return CRC16::crc16(0, frame.data(), 1, static_cast<int>(frame.size()) - 1);
  };
  int i = 0;
  while (i < length) {
    const std::uint8_t b = bytes[i];
    switch (state) {
      case kStart:
        if (b == 0x02) {
          frame.clear();
          frame.push_back(b);
          counter = 0;
          state = kHeader;
        }
        ++i;
        break;
      case kHeader:
        if (counter == 0 && (b == 0x01 || b == 0x81)) {
          frame.push_back(b);
          counter = 1;
          ++i;
        } else if (counter == 1 && ((b == 0x01 && frame.back() == 0x81) ||
                                    (b == 0x81 && frame.back() == 0x01))) {
          frame.push_back(b);
          counter = 0;
          state = kSequenceTypeId;
          ++i;
        } else {
          // A start byte here begins the next attempt.
          counter = 0;
          state = kStart;
          if (b != 0x02) ++i;
        }
        break;
      case kSequenceTypeId:
        frame.push_back(b);
        ++i;
        if (++counter == 3) {
          counter = 0;
          state = kLength;
        }
        break;
      case kLength:
        frame.push_back(b);
        ++i;
        if (++counter == 2) {
          counter = 0;
          expected = static_cast<int>(ArqConverts::bcd2Dec(frame.data(), 6, 2));
          if (expected > kMaxData) {
            // More than a package can hold: not a frame of ours.
            state = kStart;
          } else if (expected == 0) {
            computed = checksumOfFrame();
            state = kChecksum;
          } else {
            state = kData;
          }
        }
        break;
      case kData: {
        const int take = std::min(expected - counter, length - i);
        frame.insert(frame.end(), bytes + i, bytes + i + take);
        i += take;
        counter += take;
        if (counter == expected) {
          computed = checksumOfFrame();
          counter = 0;
          state = kChecksum;
        }
        break;
      }
      case kChecksum:
        frame.push_back(b);
        ++i;
        if (++counter == 2) {
          const std::size_t n = frame.size();
          const unsigned received = frame[n - 1] * 256u + frame[n - 2];
          counter = 0;
          state = received == computed ? kEnd : kStart;
        }
        break;
      case kEnd:
        ++i;
        if (b == 0x03) {
          package.assign(frame.begin() + 4, frame.end() - 2);
          return static_cast<int>(package.size());
        }
        state = kStart;
        break;
    }
  }
  return -1;
}

bool ArqTransceiver::acceptResponse(const std::vector<std::uint8_t>& package) {
  if (getReceiveFlag() || package.size() < 4 || package.size() > buffer_.size()) return false;
  if (package[0] != currentType_ || package[1] != currentId_) return false;
  std::copy(package.begin(), package.end(), buffer_.begin());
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
    bytes_.clear();
    return nullptr;
  }
  ArqConverts::dec2Bcd(n, buffer_.data(), 2, 2);
  std::copy(bytes_.begin(), bytes_.end(), buffer_.begin() + 4);
  if (outLength) *outLength = n + 4;
  currentType_ = type;
  currentId_ = id;
  bytes_.clear();
  return buffer_.data();
}
