// Validation of the formats of the reader families that use neither C04
// nor C05: C01, C03, C06 (with its classic-Bluetooth reassembly), C08,
// C09 and C10.
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/link/crc.h"
#include "readers/first_vendor/link/validate_signal_result.h"
#include "readers/first_vendor/link/validation_outcome.h"

using first_vendor_link::bytesOf;
using first_vendor_link::kValidateStateChecksum;
using first_vendor_link::kValidateStateFormat;
using first_vendor_link::kValidateStateLength;
using first_vendor_link::kValidateStateValid;
using first_vendor_link::ValidationOutcome;

namespace {

// The scheduling and the cancelling of the final check share this key; with differing strings a
// pending check would not be found and would still fire.
constexpr std::string_view kFinalValidateSelector = "finalValidateBTv2Data";
// Seconds of quiet after the last chunk before the gathered bytes are judged as they stand.
constexpr double kBTv2ChunkTimeout = 0.25;

// Undoes the C01 byte stuffing: an 0xD6 before 0xD6, 0x9B or 0xB9 is
// dropped and the byte after it kept.
platform::bytes::Bytes unstuffC01(platform::bytes::ByteView b) {
  platform::bytes::Bytes out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    // An 0xD6 before any other byte, or at the very end, is data and stays. Skipping to the second
    // byte also keeps it from being read as a new escape: D6 D6 9B gives D6 9B.
    if (b[i] == 0xD6 && i + 1 < b.size() &&
        (b[i + 1] == 0xD6 || b[i + 1] == 0x9B || b[i + 1] == 0xB9)) {
      ++i;
    }
    out.push_back(b[i]);
  }
  return out;
}

// Reads two bytes unchecked, so the caller must have made sure that at + 1 is in range. The bytes
// 34 12 give 0x1234.
std::size_t littleEndianLength(platform::bytes::ByteView b, std::size_t at) {
  return static_cast<std::size_t>(b[at]) | static_cast<std::size_t>(b[at + 1]) << 8;
}

// C06: what a received chunk is.
enum class C06Kind { Dropped, Incomplete, Checked };

// The kind tells the caller whether the outcome can be published as it is; an Incomplete one has
// no state yet, because that depends on whether more chunks may follow.
struct C06Check {
  C06Kind kind = C06Kind::Checked;
  ValidationOutcome outcome;
};

// Needs at least one byte. A wrong CRC still counts as Checked, so the caller publishes it instead
// of waiting for more data.
C06Check checkC06(platform::bytes::ByteView b) {
  const std::size_t n = b.size();
  C06Check c;
  if (n >= 2) c.outcome.cmdID = b[1];
  if (b[0] != 0x02) {
    if (n >= 2 && b[0] == 0x00 && b[1] == 0x00) {
      c.kind = C06Kind::Dropped;
    } else {
      c.kind = C06Kind::Incomplete;
      c.outcome.log = "GALog_C06_NoSTX";
    }
    return c;
  }
  // From here on indexes up to 4 can be read, which the odd form needs for its length.
  if (n <= 4) {
    c.kind = C06Kind::Incomplete;
    return c;
  }
  const std::uint8_t cmdID = b[1];
  std::size_t crcAt = 0;
  // The lowest bit of the command picks the layout. Odd commands have a high-byte-first length at
  // 3 and 4: length 2 needs 9 bytes, with data at 5 and 6 and the CRC at 7. Even ones have a
  // single data byte at 2 and the CRC at 3.
  if (cmdID & 0x01) {
    const std::size_t length = static_cast<std::size_t>(b[3]) << 8 | b[4];
    if (n < length + 7) {
      c.kind = C06Kind::Incomplete;
      return c;
    }
    crcAt = length + 5;
    c.outcome.result = bytesOf(b, 5, crcAt);
  } else {
    crcAt = 3;
    c.outcome.result = bytesOf(b, 2, 3);
  }
  // The CRC leaves out the leading 0x02 and covers index 1 up to the byte before the CRC; with
  // crcAt 7 that is six bytes.
  if (GA_crc8(b.subspan(1, crcAt - 1)) == b[crcAt]) {
    c.outcome.state = kValidateStateValid;
  } else {
    // The data was copied before the CRC was compared, so it is emptied here to keep corrupt bytes
    // out of the outcome.
    c.outcome.result.clear();
    c.outcome.state = kValidateStateChecksum;
    c.outcome.log = (cmdID & 0x01) ? "GALog_CHS_C06_Odd" : "GALog_CHS_C06_Even";
  }
  return c;
}

// Works in two layers: a packet starting with F0 or F1 is summed first, F1 ends there, and F0 is
// stripped to an inner frame that goes through the same length and CRC checks as an unwrapped one.
// Needs at least one byte.
ValidationOutcome checkC08(platform::bytes::ByteView b, int subProtocol) {
  ValidationOutcome o;
  if (b[0] == 0xF0 || b[0] == 0xF1) {
    // A Bluetooth LE packet: all its bytes sum to 0.
    unsigned sum = 0;
    for (std::uint8_t byte : b) sum += byte;
    // Only the low byte of the sum counts: F1 02 0D adds up to 0x100 and passes.
    if ((sum & 0xFF) != 0) {
      o.cmdID = b[0];
      o.state = kValidateStateChecksum;
      o.log = "GALog_CHS_C08_3";
      return o;
    }
    if (b[0] == 0xF1) {
      o.cmdID = 0xF1;
      // The data lies between the two leading bytes and the checksum. With three bytes or fewer
      // there is none, and the packet is valid with an empty result.
      if (b.size() > 3) o.result = bytesOf(b, 2, b.size() - 1);
      o.state = kValidateStateValid;
      return o;
    }
    // F0, chunk length, chunk, checksum byte.
    if (b.size() < 3) {
      o.cmdID = b[0];
      o.state = kValidateStateLength;
      o.log = "GALog_DLNM_C08_3";
      return o;
    }
    // Cuts two bytes in front and one behind: 8 bytes leave indexes 2 to 6. A packet of exactly 3
    // leaves nothing, which the next check reports as a length failure.
    b = b.subspan(2, b.size() - 3);
  }
  if (b.empty()) {
    o.state = kValidateStateLength;
    o.log = "GALog_DLNM_C08_3";
    return o;
  }
  const std::uint8_t cmdID = b[0];
  o.cmdID = cmdID;
  // Under sub-protocol 1 these two commands carry a two-byte length at 2 and 3, so their data
  // starts at 4 rather than 2.
  const bool longLength = subProtocol == 1 && (cmdID == 0xD0 || cmdID == 0xD1);
  const std::size_t dataAt = longLength ? 4 : 2;
  if (b.size() < dataAt) {
    o.state = kValidateStateLength;
    o.log = "GALog_DLNM_C08_3";
    return o;
  }
  const std::size_t length =
      longLength ? (static_cast<std::size_t>(b[2]) << 8 | b[3]) : static_cast<std::size_t>(b[1]);
  const std::size_t crcAt = dataAt + length;
  // The CRC byte itself must be present: with 5 bytes and data at 2, length 2 puts it at 4 and
  // passes, while length 3 puts it at 5 and fails.
  if (crcAt >= b.size()) {
    o.state = kValidateStateLength;
    o.log = "GALog_DLNM_C08_3";
    return o;
  }
  if (GA_crc8(b.first(crcAt)) != b[crcAt]) {
    o.state = kValidateStateChecksum;
    o.log = "GALog_CHS_C08_2";
    return o;
  }
  o.result = bytesOf(b, dataAt, crcAt);
  o.state = kValidateStateValid;
  return o;
}

// The first byte selects the layout, so the view must not be empty. Each length is checked before
// the CRC it locates is read.
ValidationOutcome checkC03(platform::bytes::ByteView b) {
  const std::size_t n = b.size();
  ValidationOutcome o;
  o.cmdID = b[0];
  // Works on the shared outcome, so a failure carries whichever command was set by then: the outer
  // one at first, the inner one once a 0x20 frame has been opened.
  auto failed = [&o](int state, const char* log) {
    o.state = state;
    o.log = log;
    return o;
  };
  switch (b[0]) {
    case 0xF1: {
      if (n < 2) return failed(kValidateStateLength, "GALog_DLNM_C03_1");
      const std::size_t length = b[1];
      const std::size_t crcAt = length + 2;
      if (crcAt >= n) return failed(kValidateStateLength, "GALog_DLNM_C03_1");
      if (GA_crc8(b.first(crcAt)) != b[crcAt])
        return failed(kValidateStateChecksum, "GALog_CHS_C03_2");
      o.result = bytesOf(b, 2, crcAt);
      o.state = kValidateStateValid;
      return o;
    }
    case 0x20: {
      if (n < 3) return failed(kValidateStateLength, "GALog_DLNM_C03_2");
      // For 20 06 00 A1 01 00 55 crc check crc, the outer length 6 puts the outer CRC at 9. The
      // inner region starts at A1, its length 1 puts the inner CRC at 4 within it, and the result
      // is the byte 55.
      const std::size_t length = littleEndianLength(b, 1);
      const std::size_t crcAt = length + 3;
      if (crcAt >= n) return failed(kValidateStateLength, "GALog_DLNM_C03_2");
      if (GA_crc8(b.first(crcAt)) != b[crcAt])
        return failed(kValidateStateChecksum, "GALog_CHS_C03_2");
      // The inner region: an inner frame (command, two length bytes, data,
      // CRC) and, last, its special check byte.
      if (length < 4) return failed(kValidateStateLength, "GALog_DLNM_C03_2");
      // The minimum length of 4 just checked lets the inner command, its two length bytes and the
      // last byte be read without further tests.
      const platform::bytes::ByteView inner = b.subspan(3, length);
      if (GA_specialCheckByte(inner.first(length - 1)) != inner[length - 1])
        return failed(kValidateStateChecksum, "GALog_CHS_CGC_3");
      // From here the inner command replaces 0x20, also for the failures below.
      o.cmdID = inner[0];
      const std::size_t innerLength = littleEndianLength(inner, 1);
      const std::size_t innerCrcAt = innerLength + 3;
      if (innerCrcAt >= length) return failed(kValidateStateLength, "GALog_DLNM_C03_2");
      if (GA_crc8(inner.first(innerCrcAt)) != inner[innerCrcAt])
        return failed(kValidateStateChecksum, "GALog_CHS_C03_3");
      o.result = bytesOf(inner, 3, innerCrcAt);
      o.state = kValidateStateValid;
      return o;
    }
    // Accepted on its first byte alone, with no length or CRC test and an empty result.
    case 0x17:
      o.state = kValidateStateValid;
      return o;
    default: {
      if (n < 3) return failed(kValidateStateLength, "GALog_DLNM_C03_9");
      const std::size_t length = littleEndianLength(b, 1);
      const std::size_t crcAt = length + 3;
      if (crcAt >= n) return failed(kValidateStateLength, "GALog_DLNM_C03_9");
      if (GA_crc8(b.first(crcAt)) != b[crcAt])
        return failed(kValidateStateChecksum, "GALog_CHS_C03_9");
      o.result = bytesOf(b, 3, crcAt);
      o.state = kValidateStateValid;
      return o;
    }
  }
}

}  // namespace

void GA_ValidateSignalResult::validateSignalResult_C01(int count, ByteView byteResult) {
  const ByteView received = beginValidation(count, byteResult, false);
  // An empty view ends the call without finishValidation, here and in the other validators.
  if (received.empty()) return;
  // Stuffing is undone first because the length, the CRC position and the end byte are all counted
  // in unstuffed bytes.
  const Bytes frame = unstuffC01(received);
  const ByteView b(frame);
  Outcome o;
  if (b.size() < 4 || b[0] != 0x9B) {
    o.state = kValidateStateFormat;
  } else {
    o.cmdID = b[1];
    const std::size_t length = static_cast<std::size_t>(b[2]) << 8 | b[3];
    // Six bytes surround the data: start, command, two length bytes, CRC and end. Length 2 needs 8
    // bytes, with the CRC at 6 and 0xB9 at 7; this test must come before those reads.
    if (b.size() < length + 6) {
      o.state = kValidateStateLength;
    } else if (b[length + 5] != 0xB9) {
      o.state = kValidateStateFormat;
    } else if (GA_crc8(b.subspan(1, length + 3)) != b[length + 4]) {
      o.state = kValidateStateChecksum;
    } else {
      // The result keeps the command and length bytes in front of the data, unlike the C03
      // results.
      o.result = bytesOf(b, 1, length + 4);
      o.state = kValidateStateValid;
    }
  }
  finishValidation(o);
}

void GA_ValidateSignalResult::validateSignalResult_C03(int count, ByteView byteResult) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  finishValidation(checkC03(b));
}

// An incomplete chunk is held back for more data only when isBTv2Data is set and this is not the
// final pass; otherwise it is published as a format failure.
void GA_ValidateSignalResult::validateSignalResult_C06(int count, ByteView byteResult,
                                                       bool isBTv2Data,
                                                       bool isFinalValidateBTv2Data) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  C06Check c = checkC06(b);
  switch (c.kind) {
    case C06Kind::Dropped:
      // Nothing is published or gathered, and a running chunk timer is left alone.
      return;
    case C06Kind::Incomplete:
      if (c.outcome.log != nullptr) ORIN_LOG(Info, "GA_ValidateSignalResult", c.outcome.log);
      if (isBTv2Data && !isFinalValidateBTv2Data) {
        performSelector_StartTimeoutTimerOfAppendingBTv2Data(b);
        return;
      }
      setTempBTv2Data({});
      // The line was logged above, so it is cleared before the outcome is handed on.
      c.outcome.log = nullptr;
      c.outcome.state = kValidateStateFormat;
      finishValidation(c.outcome);
      return;
    case C06Kind::Checked:
      finishValidation(c.outcome);
      return;
  }
}

void GA_ValidateSignalResult::validateSignalResult_C08(int count, ByteView byteResult,
                                                       int SubProtocol) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  finishValidation(checkC08(b, SubProtocol));
}

// No format check: any non-empty input is valid and is returned whole, with its first byte as the
// command.
void GA_ValidateSignalResult::validateSignalResult_C09(int count, ByteView byteResult) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  Outcome o;
  o.cmdID = b[0];
  o.result = bytesOf(b, 0, b.size());
  o.state = kValidateStateValid;
  finishValidation(o);
}

void GA_ValidateSignalResult::validateSignalResult_C10(int count, ByteView byteResult) {
  const ByteView b = beginValidation(count, byteResult, false);
  if (b.empty()) return;
  Outcome o;
  // The command is the second byte; a single byte is still valid but leaves cmdID unset.
  if (b.size() >= 2) o.cmdID = b[1];
  o.result = bytesOf(b, 0, b.size());
  o.state = kValidateStateValid;
  finishValidation(o);
}

// ---- Classic-Bluetooth reassembly of C06 ----

void GA_ValidateSignalResult::performSelector_StartTimeoutTimerOfAppendingBTv2Data(ByteView data) {
  {
    std::lock_guard lock(mutex_);
    f_.tempBTv2Data.insert(f_.tempBTv2Data.end(), data.begin(), data.end());
  }
  // Each chunk restarts the wait, so chunks at 0, 0.2 and 0.4 s lead to one final check at about
  // 0.65 s.
  platform::cancelPreviousPerformRequests(this, kFinalValidateSelector);
  // The weak pointer lets the validator be destroyed while a check is pending, which then does
  // nothing. It requires the object to be owned by a shared_ptr.
  std::weak_ptr<GA_ValidateSignalResult> weak = weak_from_this();
  platform::performAfterDelay(this, kFinalValidateSelector, kBTv2ChunkTimeout, [weak] {
    if (auto self = weak.lock()) self->finalValidateBTv2Data();
  });
}

void GA_ValidateSignalResult::finalValidateBTv2Data() {
  platform::cancelPreviousPerformRequests(this, kFinalValidateSelector);
  Bytes gathered;
  {
    std::lock_guard lock(mutex_);
    // Takes and empties the buffer in one locked step, so a chunk arriving later starts a fresh
    // one. The lock is released before validating.
    gathered.swap(f_.tempBTv2Data);
  }
  // The final flag stops a still incomplete frame from starting the timer again.
  validateSignalResult_C06(static_cast<int>(gathered.size()), gathered, true, true);
}
