// The frame service: wraps a request package into a frame (start byte,
// headers, sequence, package, CRC-16/ARC low byte first, end byte), sends
// it, gathers the bytes of the answer from the link's notifications into
// whole frames and wakes the command that waits for it.
//
// One exchange is open at a time: a command runs on a background thread and
// blocks in arqSendReceive for at most its transceiver's time-out; the
// answer arrives on the main thread through DataReceiver. While it waits,
// the exchange is in the register of work in progress: work under way
// ("the terminal's controller waits for its terminal's answer"), or the
// wait for the person its transceiver names (a card, a key, the PIN).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/condition.h"
#include "platform/foundation/work_in_progress.h"

class ArqTransceiver;
class DataTransmitWrapper;

class ArqService {
 public:
  static constexpr const char* TAG = "ArqService";
  // The most data bytes of a frame the receiving side assembles: the frame
  // then fills 1,024 bytes.
  static constexpr int kMaxReceivedData = 1013;

  // The sequence of the last request: advanced before each exchange (255
  // wraps to 1), never reset; 1 when the program starts.
  static std::atomic<std::int32_t> frame_sequence;

  static std::shared_ptr<ArqService> sharedInstance();
  ArqService();
  ~ArqService();
  ArqService(const ArqService&) = delete;
  ArqService& operator=(const ArqService&) = delete;

  // Replace the sender or the transceiver for every later command.
  void setDataTransmit(std::shared_ptr<DataTransmitWrapper> transmit);
  void setTransceiver(std::shared_ptr<ArqTransceiver> transceiver);
  std::shared_ptr<ArqTransceiver> getTransceiver();

  // The frame of a package (type, id, BCD length, data), with the current
  // sequence; empty when the package declares more than 1,024 data bytes.
  static std::vector<std::uint8_t> packetframe(const std::uint8_t* package);
  // Builds and sends one frame: 0 when the sender took all of it, -1 for
  // any other count, -1000 without a sender. `length` is not used.
  int arqSendFrame(const std::uint8_t* package, int length);
  // One exchange: advances the sequence, sends the frame and waits for the
  // matching answer for at most `timeOut` milliseconds. 0 when it came; -1
  // when the time ran out, the link ended or the exchange was abandoned;
  // the send's failure otherwise.
  int arqSendReceive(const std::uint8_t* package, int length, int timeOut);
  // The bytes of one notification: 0 while a frame is incomplete, -1 for
  // bytes that cannot start one (or declare more data than can be
  // assembled), the parser's negative result for a bad frame, else the
  // length of the package received. A frame that proves bad is given up at
  // its start byte only: the search for the answer resumes right after it,
  // in the bytes gathered and those still to come.
  int arqOnFrameReceived(const std::uint8_t* bytes, int length);
  // The link ended: a waiting exchange ends with -1 and a half-gathered
  // frame is dropped.
  void OnFinishService();
  // The command that waits for its answer is given up: its exchange ends
  // now with -1, and its answer, should it still come, wakes nothing. No
  // effect while no command waits.
  void abandonExchange();

 private:
  int sendFrameLocked(const std::uint8_t* package);
  void resetAssemblerLocked();

  // Guards everything below, the receive flag of the current transceiver
  // and the response it stores.
  platform::Condition arqReceiveLock;
  std::shared_ptr<DataTransmitWrapper> mDataTransmit;
  std::shared_ptr<ArqTransceiver> mTransceiver;
  bool exchangeOpen_ = false;  // a command waits for its answer
  bool finished_ = false;      // the open exchange ended without its answer
  // From the answer's arrival until the waiting command has woken to it:
  // the command may have waited for a person, and its thread is still
  // asleep.
  platform::Work answerHandedOver_;

  // The frame assembler: the bytes gathered from the first start byte whose
  // frame may still complete; empty while idle.
  std::vector<std::uint8_t> assembly_;
};
