#include "readers/terminal/arq/arq_service.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/terminal/arq/arq_converts.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"
#include "readers/terminal/arq/crc16.h"
#include "readers/terminal/arq/data_transmit.h"

namespace {

constexpr const char* kArqAnswerWork = "the terminal's controller waits for its terminal's answer";

}  // namespace

std::atomic<std::int32_t> ArqService::frame_sequence{1};

std::shared_ptr<ArqService> ArqService::sharedInstance() {
  static platform::Singleton<ArqService> s;
  return s.get([] { return std::make_shared<ArqService>(); });
}

ArqService::ArqService() { assembly_.reserve(ArqTransceiver::kBufferSize); }

ArqService::~ArqService() = default;

void ArqService::setDataTransmit(std::shared_ptr<DataTransmitWrapper> transmit) {
  std::lock_guard lock(arqReceiveLock);
  mDataTransmit = std::move(transmit);
}

void ArqService::setTransceiver(std::shared_ptr<ArqTransceiver> transceiver) {
  std::lock_guard lock(arqReceiveLock);
  mTransceiver = std::move(transceiver);
}

std::shared_ptr<ArqTransceiver> ArqService::getTransceiver() {
  std::lock_guard lock(arqReceiveLock);
  return mTransceiver;
}

std::vector<std::uint8_t> ArqService::packetframe(const std::uint8_t* package) {
  std::vector<std::uint8_t> frame;
  if (!package) return frame;
  const int n = static_cast<int>(ArqConverts::bcd2Dec(package, 2, 2));
  if (n > ArqTransceiver::kMaxData) return frame;
  frame.reserve(static_cast<std::size_t>(n) + 11);
  frame.push_back(0x02);
  frame.push_back(0x81);
  frame.push_back(0x01);
  frame.push_back(static_cast<std::uint8_t>(frame_sequence.load()));
  frame.insert(frame.end(), package, package + 4 + n);
  const std::uint16_t crc = CRC16::crc16(0, frame.data(), 1, static_cast<int>(frame.size()) - 1);
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(0x03);
  return frame;
}

int ArqService::sendFrameLocked(const std::uint8_t* package) {
  if (!mDataTransmit) {
    Log::e(TAG, "mDataTransmit == null");
    return -1000;
  }
  const std::vector<std::uint8_t> frame = packetframe(package);
  if (frame.empty()) return -1;
  const int size = static_cast<int>(frame.size());
  return mDataTransmit->_arq_send_frame(frame.data(), size) == size ? 0 : -1;
}

int ArqService::arqSendFrame(const std::uint8_t* package, int /*length*/) {
  std::lock_guard lock(arqReceiveLock);
  return sendFrameLocked(package);
}

int ArqService::arqSendReceive(const std::uint8_t* package, int /*length*/, int timeOut) {
  if (platform::RunLoop::isMainThread()) {
    // Its answer arrives on this very thread: the wait could only time out.
    Log::e(TAG, "A command must not run on the main thread.");
    return -1;
  }
  std::unique_lock lock(arqReceiveLock);
  // What the request waits for is its own, sent or not.
  const std::string personWait = mTransceiver ? mTransceiver->takePersonWait() : std::string();
  const std::int32_t sequence = frame_sequence.load();
  frame_sequence.store(sequence >= 1 && sequence < 255 ? sequence + 1 : 1);
  // What the link left half-gathered belongs to no answer of this request.
  resetAssemblerLocked();
  finished_ = false;
  answerHandedOver_.end();
  // Held from before the frame leaves until the wait ends.
  platform::Work work =
      personWait.empty() ? platform::Work::underWay(kArqAnswerWork) : platform::Work::forPerson(personWait);
  const int sent = sendFrameLocked(package);
  if (sent != 0) {
    lock.unlock();
    Log::e(TAG, "Send frame failed. ret = %d", sent);
    return sent;
  }
  const std::shared_ptr<ArqTransceiver> transceiver = mTransceiver;
  const auto answered = [&] { return transceiver && transceiver->getReceiveFlag(); };
  bool received = answered();
  if (!received) {
    ORIN_LOG(Info, TAG, "wait for frame receiving...");
    const platform::TimeInterval deadline =
        platform::Clock::current().now() + std::max(timeOut, 0) / 1000.0;
    exchangeOpen_ = true;
    while (!(received = answered()) && !finished_) {
      if (!arqReceiveLock.waitUntil(deadline)) {
        received = answered();
        break;
      }
    }
    exchangeOpen_ = false;
  }
  platform::Work handedOver = std::move(answerHandedOver_);
  lock.unlock();
  work.end();
  ORIN_LOG(Info, TAG, "arqReceiveLock unlocked");
  const int result = received ? 0 : -1;
  if (!received) ORIN_LOG(Info, TAG, "Recv error...");
  Log::i(TAG, "arqSendReceive return: " + std::to_string(result));
  return result;
}

int ArqService::arqOnFrameReceived(const std::uint8_t* bytes, int length) {
  std::lock_guard lock(arqReceiveLock);
  const std::shared_ptr<ArqTransceiver> transceiver = mTransceiver;
  if (!transceiver) {
    Log::e(TAG, "arqOnFrameReceived: mTransceiver NULL");
    return -1;
  }
  if (!bytes || length < 0) length = 0;
  if (assembly_.empty()) {
    // Idle: only a chunk that begins with a start byte begins a frame.
    if (length == 0 || bytes[0] != 0x02) return -1;
  }
  assembly_.insert(assembly_.end(), bytes, bytes + length);
  std::vector<std::uint8_t> package;
  ArqTransceiver::FrameSearch search;
  const int result = ArqTransceiver::parseFrame(assembly_.data(), static_cast<int>(assembly_.size()),
                                                package, &search, kMaxReceivedData);
  if (result < 0) {
    // No whole frame yet. Everything before the first start byte whose
    // frame may still complete is given up (a false start that proved bad
    // among it); the rest waits for more bytes.
    assembly_.erase(assembly_.begin(), assembly_.begin() + search.keepFrom);
    if (!assembly_.empty()) return 0;
    Log::e(TAG, "receive frame error. ret = %d", result);
    return result;
  }
  // What follows a whole frame in the same notification is dropped.
  resetAssemblerLocked();
  // An answer to another command, or one that comes while no command
  // waits, wakes nothing.
  if (exchangeOpen_ && transceiver->acceptResponse(package)) {
    answerHandedOver_ = platform::Work::underWay(kArqAnswerWork);
    arqReceiveLock.signal();
  }
  return result;
}

void ArqService::OnFinishService() {
  std::lock_guard lock(arqReceiveLock);
  resetAssemblerLocked();
  if (exchangeOpen_) finished_ = true;
  arqReceiveLock.signal();
}

void ArqService::abandonExchange() {
  std::lock_guard lock(arqReceiveLock);
  if (!exchangeOpen_) return;
  finished_ = true;
  arqReceiveLock.signal();
}

void ArqService::resetAssemblerLocked() { assembly_.clear(); }
