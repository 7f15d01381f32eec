// The Tavro audio-jack readers' receive side: the captured buffers through
// the demodulator of one coding, and every reply frame that comes out of
// it parsed as the command API parses it, with the link state the input
// gives; or decoded bytes straight to the reply's acceptance and parse.
//
// Input, a 7-byte header and the rest:
//   byte 0   the input kind: even, 16-bit samples (PCM); odd, decoded bytes
//   byte 1   the coding, byte 1 mod 3: 0 default, 1 4k, 2 FSK
//   byte 2   bit 0 the send mode (FSK with MAC), bits 1-4 the swipe
//            layout (control mode), bit 5 a CA-key download runs, bit 6 a
//            MAC is expected (00 11 22 33)
//   byte 3   bits 0-1 the card layout (0x93's control mode), bits 2-3 the
//            EMV layout, bits 4-5 the communication mode
//   byte 4   the EMV command's random-number length
//   byte 5   the packages of the print list (mod 8)
//   byte 6   the capture buffers' size: n x 8 samples, 0 one sample
// then the samples (little-endian) or the decoded bytes. Bytes 2 to 5 only
// change how a frame is parsed once one has been demodulated.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "readers/second_vendor/audio/tavro_demodulators.h"
#include "readers/second_vendor/audio/tavro_reply.h"
#include "readers/second_vendor/audio/vcom.h"

namespace {

tavro::ReplyLink linkOf(std::uint8_t a, std::uint8_t b, std::uint8_t randomLength, std::uint8_t packages) {
  tavro::ReplyLink link;
  link.sendMode = a & 1;
  link.controlMode = (a >> 1) & 0x0F;
  link.caKeyUpdate = (a >> 5) & 1;
  if ((a >> 6) & 1) link.expectedMac = std::array<std::uint8_t, 4>{0x00, 0x11, 0x22, 0x33};
  link.extCtrlMode = b & 3;
  link.emvMode = (b >> 2) & 3;
  link.communicationMode = (b >> 4) & 3;
  link.randomLength = randomLength;
  link.printPackages = packages % 8;
  return link;
}

// What the command API does with a frame: the parse, and the helpers that
// read the PIN and card data out of the frame itself.
void parse(const tavro::Bytes& frame, const tavro::ReplyLink& link) {
  TavroResult result;
  tavro::ReplyEffects effects;
  tavro::parseReply(frame, link, result, effects);
  tavro::Bytes pin, cardData, pan, random;
  int cardDataLength = 0, randomLength = 0;
  vcom::GetEnPinData(frame, static_cast<int>(frame.size()), pin);
  vcom::getEn23CiDao(frame, static_cast<int>(frame.size()), cardData, cardDataLength, pan, random, randomLength);
}

template <class Demodulator>
void demodulate(std::span<const std::int16_t> samples, std::size_t step, const tavro::ReplyLink& link) {
  Demodulator demodulator;
  // Each buffer a copy of exactly its samples in a store of exactly its
  // size, so that a read past them is caught: one store for the full
  // buffers, reused as a capture queue reuses its buffers, and one for a
  // shorter last one.
  std::vector<std::int16_t> buffer(std::min(step, samples.size()));
  for (std::size_t at = 0; at < samples.size(); at += step) {
    const std::size_t count = std::min(step, samples.size() - at);
    if (count != buffer.size()) buffer = std::vector<std::int16_t>(count);
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), count, buffer.begin());
    if (auto frame = demodulator.feed(buffer)) parse(*frame, link);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool decodedBytes = in.byte() & 1;
  const int coding = in.byte() % 3;
  const std::uint8_t a = in.byte();
  const std::uint8_t b = in.byte();
  const std::uint8_t randomLength = in.byte();
  const std::uint8_t packages = in.byte();
  const std::size_t bufferSize = in.byte() * std::size_t{8};
  const tavro::ReplyLink link = linkOf(a, b, randomLength, packages);

  if (decodedBytes) {
    // The 4k coding's frame list holds frames that begin at their first byte.
    if (auto frame = tavro::acceptReply(in.rest(), coding == 1)) parse(*frame, link);
    return 0;
  }
  // The samples in one copy of the rest (on a little-endian machine, as
  // they stand).
  std::vector<std::int16_t> samples;
  if constexpr (std::endian::native == std::endian::little) {
    const auto rest = in.rest();
    samples.resize(rest.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), rest.data(), samples.size() * sizeof(std::int16_t));
  } else {
    samples = in.samples();
  }
  const std::size_t step = bufferSize == 0 ? 1 : bufferSize;
  switch (coding) {
    case 0: demodulate<tavro::DefaultDemodulator>(samples, step, link); break;
    case 1: demodulate<tavro::FourKDemodulator>(samples, step, link); break;
    default: demodulate<tavro::FskDemodulator>(samples, step, link); break;
  }
  return 0;
}
