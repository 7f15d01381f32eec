// The terminal's frames as the phone receives them. A command (type and id
// from the input) runs on a worker thread and waits for its answer; the
// terminal's notifications (the rest of the input, cut into pieces of the
// input's size) arrive on the main thread through DataReceiver, which
// gathers them into frames, parses them and hands the answer to the
// waiting command; then the link ends. The frame parser also reads the
// whole rest at once. The frame service starts afresh with each exchange
// and each end of the link, so one world serves every input.
//
// Input: type, id, piece size (0: one notification), then the bytes.
#include <cstdint>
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

  w.link->notifications = fuzz::pieces(bytes, pieceSize);
  auto transceiver = ArqService::sharedInstance()->getTransceiver();
  w.worker.perform([&w, transceiver, type, id] {
    if (w.commands.sendRecvMessage(type, id, transceiver.get()) == 0) {
      // What the commands read of an answer.
      std::uint8_t payload[ArqTransceiver::kMaxData];
      transceiver->getFrameRespond();
      transceiver->check83TypeRespond();
      transceiver->check50TypeRespond();
      const int length = transceiver->getFrameDataLen();
      transceiver->getFrameData(payload, sizeof payload, 0, length);
    }
  });
  fuzz::processEnvironment().runUntilIdle();
  return 0;
}
