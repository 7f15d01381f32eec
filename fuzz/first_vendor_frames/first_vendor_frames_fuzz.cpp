// The first vendor's frame validators: a received frame checked in one of
// the link layer's formats (the input's first byte chooses it), its command
// and payload or channel fields read out, as the hub hands every frame
// from the jack or the Bluetooth link to them.
//
// Input: the format (and, for C08, the sub-protocol in bit 4), then the
// frame.
//
// First byte's bit 7 set: the simulated EMV reader's messages instead, in
// channel frames its encoders write, read back. After the first byte come
// the cuts (below), then the messages,
// each a channel status (low three bits), a block byte (maximum index,
// index), the command ID (two bytes), the status, a two-byte body length
// (little-endian) and the body (as far as the input goes). Each frame
// checked in the channel format must give the fields written; and the
// frames notified to the hub (client code 13, the Bluetooth LE PIN pad's),
// each as one value and each cut into values, must reach its delegate as
// those fields, in order, both ways. A frame begins a value, as the
// reader sends them.
//
// First byte's bit 6 set (bit 7 clear): the hub's gathering of frames from
// the values a Bluetooth LE reader notifies, in the format of the client
// code bits 0-1 choose (7: byte-stuffed frames, 8: C08 fragments, 12: C10
// frames, 13: channel frames). After the first byte come the cuts, then
// the bytes: for client code 7 frame bodies, each a two-byte length
// (little-endian) and the body, stuffed as a reader stuffs them; otherwise
// the bytes as they are. Notified as one value and cut into values, they
// must give the delegate the same results, events and errors. Channel
// frames are compared up to the first reply of the old firmware (the link
// then belongs to the old core's format, and its stuffed reply to the
// start-up command is taken with all that came in its value); and bytes
// that hold the Bluetooth start-up reply are left out there (a value
// holding it is taken for that reply whatever else it holds).
//
// The cuts: a count (mod 4, plus one), then that many value sizes (0: 20
// bytes, as a Bluetooth LE link notifies), taken in turn.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/channel_fields.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_world.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "readers/first_vendor/link/validate_signal_result.h"
#include "tests/sim/first_vendor/emv_reader/emv_reader_firmware.h"

namespace {

using platform::bytes::Bytes;

// The swiper's table: its track-data and swipe-error commands pass the
// C04 check unchecked.
GA_ValidateSignalResult::CmdSetDict commandTable() {
  return {{"kFormatID_60", 0x60}, {"kFormatID_61", 0x61}, {"kSwipeError_F0", 0xF0},
          {"kCmdSet_GetKsn", 0x29}, {"kCmdSet_Generic", 0x22}};
}

// What the hub hands its delegate: the result dictionaries of the frames
// it validated, and its events and Bluetooth errors.
struct HubReading {
  std::vector<platform::Value> results;
  std::vector<int> events;
  std::vector<int> errors;
  bool operator==(const HubReading&) const = default;
};

class ResultRecorder : public GA_GenericAudioControllerDelegate {
 public:
  using GA_GenericAudioControllerDelegate::onDataReceived;
  bool implements(Callback callback) const override {
    return callback == Callback::onEvent || callback == Callback::onAudioStateChange ||
           callback == Callback::onDataReceivedDict || callback == Callback::onBTv4Error;
  }
  void onEvent(int eventCode) override { reading.events.push_back(eventCode); }
  void onAudioStateChange(int /*audioState*/) override {}
  void onDataReceived(const platform::Value& cmdDataDict) override {
    reading.results.push_back(cmdDataDict);
  }
  void onBTv4Error(int code) override { reading.errors.push_back(code); }
  HubReading reading;
};

// What a fresh hub of the client code hands its delegate for the values,
// once the time of its delayed looks at a gathered buffer has passed.
HubReading hubReading(int clientCode, const std::vector<Bytes>& values) {
  platform::TestEnvironment& env = fuzz::processEnvironment();
  auto hub = std::make_shared<GA_GenericAudioController>();
  hub->initAllObject();
  auto recorder = std::make_shared<ResultRecorder>();
  hub->setDelegate(recorder);
  hub->setClientCode(clientCode);
  // What the set-up reported is no part of the reading.
  recorder->reading = {};
  for (const Bytes& value : values) hub->onBTv4DataReceived(value);
  env.runUntilIdle();
  env.advance(1);
  hub->releaseAudioResource();
  hub.reset();
  // The hub's delayed work (the clearing of its buffer) comes to nothing.
  env.advance(10);
  return recorder->reading;
}

// Where the values of a notified frame or stream end.
struct Cuts {
  explicit Cuts(fuzz::Input& in) {
    const int count = in.byte() % 4 + 1;
    for (int i = 0; i < count; ++i) {
      const std::size_t size = in.byte();
      sizes.push_back(size == 0 ? 20 : size);
    }
  }
  // The bytes in values of the sizes in turn.
  std::vector<Bytes> values(platform::bytes::ByteView bytes) const {
    std::vector<Bytes> out;
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
      const std::size_t n = std::min(sizes[i % sizes.size()], bytes.size() - at);
      out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
    return out;
  }
  std::string text() const {
    std::string out;
    for (const std::size_t size : sizes) out += (out.empty() ? "" : ", ") + std::to_string(size);
    return out;
  }
  std::vector<std::size_t> sizes;
};

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "first_vendor_frames: %s\n", what.c_str());
  __builtin_trap();
}

// The simulated reader's messages, read back.
void readBackMessages(fuzz::Input& in) {
  const Cuts cuts(in);
  std::vector<Bytes> frames;
  std::vector<platform::Value> written;
  while (in.remaining() > 0) {
    const auto status = static_cast<std::uint8_t>(in.byte() & 0x07);
    const std::uint8_t block = in.byte();
    sim::EmvReaderMessage message;
    message.id = static_cast<std::uint16_t>(in.byte() << 8);
    message.id = static_cast<std::uint16_t>(message.id | in.byte());
    message.status = in.byte();
    message.body = in.takeBytes(in.u16());
    const Bytes api = sim::emvReaderApiCommand(message);
    const Bytes frame = sim::emvReaderChannelFrame(status, block & 0x0F, block >> 4, api);
    // The frame as the channel check hands it over: status, block byte,
    // then the API command.
    Bytes handed = {status, block};
    handed.insert(handed.end(), api.begin(), api.end());
    written.push_back(fuzz::channelFields(handed));

    auto validator = std::make_shared<GA_ValidateSignalResult>();
    validator->validateSignalResult_C11(static_cast<int>(frame.size()), frame);
    if (validator->commandDataResultDict() != written.back())
      finding("the simulated reader's " + std::to_string(frame.size()) +
              "-byte channel frame reads as " + validator->commandDataResultDict().dump());
    frames.push_back(frame);
  }

  std::vector<Bytes> whole;
  std::vector<Bytes> cut;
  for (const Bytes& frame : frames) {
    whole.push_back(frame);
    for (Bytes& value : cuts.values(frame)) cut.push_back(std::move(value));
  }
  const std::vector<platform::Value> wholeResults = hubReading(13, whole).results;
  const std::vector<platform::Value> cutResults = hubReading(13, cut).results;
  if (wholeResults != written || cutResults != written)
    finding("the hub gives " + std::to_string(wholeResults.size()) + " results for the " +
            std::to_string(written.size()) + " frames notified whole (" +
            (wholeResults == written ? "as written" : "not as written") + "), " +
            std::to_string(cutResults.size()) + " in values of " + cuts.text() + " (" +
            (cutResults == written ? "as written" : "not as written") + ")");
}

// The clients whose frames the hub gathers from Bluetooth LE values.
constexpr std::array<int, 4> kGatheringClients = {7, 8, 12, 13};
// A Bluetooth reader's reply to the start-up command, as hex text.
constexpr const char* kStartUpReplyHex = "6607003F000003E801BD";

// The results up to the first reply of the old firmware, which hands the
// link to the old core: what follows it is read in that core's format.
void untilOldFirmwareReply(std::vector<platform::Value>& results) {
  const auto reply = std::find_if(results.begin(), results.end(), [](const platform::Value& result) {
    return platform::has(result, "SwitchAPI_isReceivedOldFirmwareCommand");
  });
  if (reply != results.end()) results.erase(reply + 1, results.end());
}

// The bytes, notified whole and cut, read alike.
void compareCuts(std::uint8_t selector, fuzz::Input& in) {
  const int clientCode = kGatheringClients[selector & 3];
  const Cuts cuts(in);
  Bytes bytes;
  if (clientCode == 7) {
    while (in.remaining() > 0) {
      const Bytes stuffed = GA_GenericAudioController::byteStuffing(in.takeBytes(in.u16()));
      bytes.insert(bytes.end(), stuffed.begin(), stuffed.end());
    }
  } else {
    bytes = in.restBytes();
  }
  if (bytes.empty()) return;
  if (clientCode == 13) {
    const std::string hex = GA_GenericAudioController::nsDataToHexString(bytes);
    if (hex.find(kStartUpReplyHex) != std::string::npos) return;
  }
  HubReading whole = hubReading(clientCode, {bytes});
  HubReading cut = hubReading(clientCode, cuts.values(bytes));
  if (clientCode == 13) {
    untilOldFirmwareReply(whole.results);
    untilOldFirmwareReply(cut.results);
  }
  if (whole == cut) return;
  finding("client code " + std::to_string(clientCode) + ": " + std::to_string(bytes.size()) +
          " bytes whole give " + std::to_string(whole.results.size()) + " results, " +
          std::to_string(whole.events.size()) + " events, " + std::to_string(whole.errors.size()) +
          " errors; in values of " + cuts.text() + ": " + std::to_string(cut.results.size()) +
          " results, " + std::to_string(cut.events.size()) + " events, " +
          std::to_string(cut.errors.size()) + " errors");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t selector = in.byte();
  if (selector & 0x80) {
    readBackMessages(in);
    return 0;
  }
  if (selector & 0x40) {
    compareCuts(selector, in);
    return 0;
  }
  const platform::bytes::Bytes frame = in.restBytes();
  const int count = static_cast<int>(frame.size());

  auto validator = std::make_shared<GA_ValidateSignalResult>();
  validator->setCmdSetDict(commandTable());
  switch (selector % 12) {
    case 0: validator->validateSignalResult_C04(count, frame); break;
    case 1: validator->validateSignalResult_DOzuzuzGenericCommand(count, frame); break;
    case 2: validator->validateSignalResult_C05(count, frame); break;
    case 3: validator->validateSignalResult_C05_WithoutSpecialChecking(count, frame); break;
    case 4: validator->validateSignalResult_C07(count, frame); break;
    case 5: validator->validateSignalResult_C01(count, frame); break;
    case 6: validator->validateSignalResult_C03(count, frame); break;
    case 7: validator->validateSignalResult_C06(count, frame, false, false); break;
    case 8: validator->validateSignalResult_C08(count, frame, (selector >> 4) & 1); break;
    case 9: validator->validateSignalResult_C09(count, frame); break;
    case 10: validator->validateSignalResult_C10(count, frame); break;
    default:
      GA_ValidateSignalResult::getExpectedCommandLength_C11(frame);
      validator->validateSignalResult_C11(count, frame);
      break;
  }
  // What the hub reads of the result.
  validator->cCmdID();
  validator->commandDataResult();
  validator->commandDataResultDict();
  validator->getCmdOrAckValidationState();
  return 0;
}
