// The first vendor's frame validators: a received frame checked in one of
// the link layer's formats (the input's first byte chooses it), its command
// and payload or channel fields read out, as the hub hands every frame
// from the jack or the Bluetooth link to them.
//
// Input: the format (and, for C08, the sub-protocol in bit 4), then the
// frame.
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "readers/first_vendor/link/validate_signal_result.h"

namespace {

// The swiper's table: its track-data and swipe-error commands pass the
// C04 check unchecked.
GA_ValidateSignalResult::CmdSetDict commandTable() {
  return {{"kFormatID_60", 0x60}, {"kFormatID_61", 0x61}, {"kSwipeError_F0", 0xF0},
          {"kCmdSet_GetKsn", 0x29}, {"kCmdSet_Generic", 0x22}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t selector = in.byte();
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
