// The terminal's frames as the phone receives them. A command (type and id
// from the input) runs on a worker thread and waits for its answer; the
// terminal's notifications (the rest of the input, cut into pieces of the
// input's size) arrive on the main thread through DataReceiver, which
// gathers them into frames, parses them and hands the answer to the
// waiting command; then the link ends. The frame parser also reads the
// whole rest at once. The frame service starts afresh with each exchange
// and each end of the link, so one world serves every input.
//
// A frame must read the same however the link cuts it: when the bytes
// begin with a frame, that frame (the bytes up to its end) is also sent as
// one notification and cut into pieces (of the input's size; 0, or a frame no longer
// than that: in two),
// and the command must read the same answer (or fail alike) both ways.
//
// The simulated terminal's answer to the command is read back as well:
// written by the terminal's encoder from the input (the sequence and,
// in the piece size's low bit, the header order; the response code from
// the bytes' first two, the payload after them), the frame parser must
// find that frame and its package, and the command, the frame arriving as
// one notification, must read the code and payload written.
//
// Input: type, id, piece size (0: one notification), then the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_world.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "readers/terminal/arq/arq_server_function.h"
#include "readers/terminal/arq/arq_service.h"
#include "readers/terminal/arq/arq_transceiver.h"
#include "readers/terminal/arq/data_receiver.h"
#include "readers/terminal/arq/data_transmit.h"
#include "tests/sim/zf200/zf200_wire.h"

namespace {

// The link: a request sent makes the terminal's notifications arrive on
// the main thread, and the link end after them.
class NotifyingLink : public DataTransmit {
 public:
  std::int32_t _arq_send_frame(const std::uint8_t* /*bytes*/, std::int32_t len) override {
    platform::performOnMain([notifications = notifications] {
      auto receiver = DataReceiver::sharedInstance();
      for (const auto& n : notifications) receiver->onArqDataReceived(n);
      receiver->onArqFinishService();
    });
    return len;
  }
  std::vector<platform::bytes::Bytes> notifications;
};

struct World {
  World() { worker.start(); }
  std::shared_ptr<NotifyingLink> link = std::make_shared<NotifyingLink>();
  ArqServerFunction commands{arqInstallGroup(link)};
  platform::Thread worker{"terminal command"};
};

// Kept for the whole run, as its environment is.
World& world() {
  fuzz::processEnvironment();
  static World* const w = new World();
  return *w;
}

// What the command read of the terminal's answer.
struct Reading {
  int result = -1;
  int respond = 0;
  int check83 = 0;
  int check50 = 0;
  std::vector<std::uint8_t> data;
  bool operator==(const Reading&) const = default;
};

// One exchange: the command sent, the notifications arriving, the link
// ending.
Reading exchange(World& w, std::uint8_t type, std::uint8_t id,
                 std::vector<platform::bytes::Bytes> notifications) {
  w.link->notifications = std::move(notifications);
  auto transceiver = ArqService::sharedInstance()->getTransceiver();
  Reading reading;
  w.worker.perform([&w, &reading, transceiver, type, id] {
    reading.result = w.commands.sendRecvMessage(type, id, transceiver.get());
    if (reading.result == 0) {
      // What the commands read of an answer.
      std::uint8_t payload[ArqTransceiver::kMaxData];
      reading.respond = transceiver->getFrameRespond();
      reading.check83 = transceiver->check83TypeRespond();
      reading.check50 = transceiver->check50TypeRespond();
      const int length = transceiver->getFrameDataLen();
      const int read = transceiver->getFrameData(payload, sizeof payload, 0, length);
      if (read > 0) reading.data.assign(payload, payload + read);
    }
  });
  fuzz::processEnvironment().runUntilIdle();
  return reading;
}

// The frame the bytes begin with, sent whole and in pieces.
void compareCuts(World& w, std::uint8_t type, std::uint8_t id, std::size_t pieceSize,
                 platform::bytes::ByteView bytes) {
  if (bytes.empty() || bytes[0] != 0x02) return;
  std::vector<std::uint8_t> package;
  ArqTransceiver::FrameSearch search;
  // Only a frame at the start: a notification that begins with a start
  // byte that proves false is read on for a later one, where the same
  // false start in a notification of its own is given up with what
  // follows it in later notifications (a frame begins a notification).
  if (ArqTransceiver::parseFrame(bytes.data(), static_cast<int>(bytes.size()), package, &search) <
          0 ||
      package.size() + 7 != static_cast<std::size_t>(search.end))
    return;
  const platform::bytes::ByteView frame = bytes.subspan(0, static_cast<std::size_t>(search.end));
  // A frame no longer than a piece is cut in two.
  if (pieceSize == 0 || pieceSize >= frame.size()) pieceSize = (frame.size() + 1) / 2;
  std::vector<platform::bytes::Bytes> pieces = fuzz::pieces(frame, pieceSize);
  if (pieces.size() < 2) return;
  const Reading whole = exchange(w, type, id, {platform::bytes::Bytes(frame.begin(), frame.end())});
  const Reading cut = exchange(w, type, id, std::move(pieces));
  if (whole == cut) return;
  std::fprintf(
      stderr,
      "terminal_frames: a %zu-byte frame reads %d (%zu data bytes) whole, %d (%zu data bytes) "
      "in pieces of %zu\n",
      frame.size(), whole.result, whole.data.size(), cut.result, cut.data.size(), pieceSize);
  __builtin_trap();
}

// The simulated terminal's answer, read back by the parser and the command.
void readBackAnswer(World& w, std::uint8_t type, std::uint8_t id, std::size_t pieceSize,
                    platform::bytes::ByteView bytes) {
  const std::uint16_t code =
      bytes.size() >= 2 ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]) : 0;
  // The most the frame service gathers after the code (a frame of 1,024
  // bytes, as the terminal sends at most).
  const std::size_t skip = std::min<std::size_t>(2, bytes.size());
  const platform::bytes::ByteView payload = bytes.subspan(
      skip, std::min<std::size_t>(bytes.size() - skip, ArqService::kMaxReceivedData - 2));
  const auto sequence = static_cast<std::uint8_t>(pieceSize);
  const platform::bytes::Bytes frame =
      sim::encodeZf200Answer(sequence, type, id, code, payload, (pieceSize & 1) != 0);

  platform::bytes::Bytes expected = {type, id};
  const platform::bytes::Bytes length = sim::zf200Bcd(payload.size() + 2, 2);
  expected.insert(expected.end(), length.begin(), length.end());
  expected.push_back(static_cast<std::uint8_t>(code >> 8));
  expected.push_back(static_cast<std::uint8_t>(code & 0xFF));
  expected.insert(expected.end(), payload.begin(), payload.end());
  std::vector<std::uint8_t> package;
  ArqTransceiver::FrameSearch search;
  const int found =
      ArqTransceiver::parseFrame(frame.data(), static_cast<int>(frame.size()), package, &search);
  if (found != static_cast<int>(expected.size()) || package != expected ||
      search.end != static_cast<int>(frame.size())) {
    std::fprintf(stderr,
                 "terminal_frames: the simulated terminal's %zu-byte answer parses as %d "
                 "(package of %zu bytes, frame ending at %d), written with a %zu-byte package\n",
                 frame.size(), found, package.size(), search.end, expected.size());
    __builtin_trap();
  }

  const Reading read = exchange(w, type, id, {frame});
  if (read.result == 0 && read.respond == static_cast<std::int16_t>(code) &&
      read.data == platform::bytes::Bytes(payload.begin(), payload.end()))
    return;
  std::fprintf(stderr,
               "terminal_frames: the simulated terminal's answer (code %04X, %zu payload bytes) "
               "reads %d, code %d, %zu data bytes\n",
               code, payload.size(), read.result, read.respond, read.data.size());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  fuzz::Input in(data, size);
  const std::uint8_t type = in.byte();
  const std::uint8_t id = in.byte();
  const std::size_t pieceSize = in.byte();
  const platform::bytes::ByteView bytes = in.rest();

  std::vector<std::uint8_t> package;
  ArqTransceiver::parseFrame(bytes.data(), static_cast<int>(bytes.size()), package);

  exchange(w, type, id, fuzz::pieces(bytes, pieceSize));
  compareCuts(w, type, id, pieceSize, bytes);
  readBackAnswer(w, type, id, pieceSize, bytes);
  return 0;
}
