// The terminal's answers as its commands read them: one command of the
// command groups (chosen by the input) runs against a link that answers
// each of its requests at once with the next answer of the input, and
// reads what the answer says (card tracks, the EMV pass's outcome and its
// data elements, PIN blocks, key serial numbers, digests ...). The answer
// is the data of the answer's package: the response code (two bytes) and
// the payload.
//
// Input: the command, a parameter byte, then answers, each a two-byte
// length (little-endian, at most 1,024) and that many bytes; the last may
// be cut short. A request with no answer left fails to send.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/terminal_answers/terminal_commands.h"
#include "platform/foundation/log.h"
#include "readers/terminal/arq/arq_converts.h"
#include "readers/terminal/arq/arq_service.h"
#include "readers/terminal/arq/arq_transceiver.h"
#include "readers/terminal/arq/data_transmit.h"

namespace {

using platform::bytes::Bytes;

// Answers each request with the next answer, as the terminal's package
// (the request's type and id, the BCD length, the data). The frame service
// holds its lock while it sends; the answer goes straight into the
// transceiver the command waits on, which takes no lock of the service.
class AnsweringLink : public DataTransmit {
 public:
  std::int32_t _arq_send_frame(const std::uint8_t* bytes, std::int32_t len) override {
    if (next >= answers.size() || len < 6 || !transceiver) return 0;
    const Bytes& answer = answers[next++];
    Bytes package{bytes[4], bytes[5], 0, 0};
    ArqConverts::dec2Bcd(static_cast<std::int64_t>(answer.size()), package.data(), 2, 2);
    package.insert(package.end(), answer.begin(), answer.end());
    transceiver->acceptResponse(package);
    return len;
  }
  std::vector<Bytes> answers;
  std::size_t next = 0;
  std::shared_ptr<ArqTransceiver> transceiver;
};

struct World {
  World() {
    platform::setLogLevel(platform::LogLevel::Off);
    link->transceiver = ArqService::sharedInstance()->getTransceiver();
  }
  std::shared_ptr<AnsweringLink> link = std::make_shared<AnsweringLink>();
  terminal_commands::Groups groups{link};
};

World& world() {
  static World w;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  fuzz::Input in(data, size);
  const int command = in.byte() % terminal_commands::kCommands;
  const std::uint8_t parameter = in.byte();
  w.link->answers.clear();
  w.link->next = 0;
  while (in.remaining() > 0) {
    const std::size_t length = in.u16() % (ArqTransceiver::kMaxData + 1);
    w.link->answers.push_back(in.takeBytes(length));
  }
  terminal_commands::run(w.groups, command, parameter);
  return 0;
}
