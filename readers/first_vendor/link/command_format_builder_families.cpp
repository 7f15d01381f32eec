// The frame formats of the reader families that use neither C04 nor C05:
// C01, C03, C06, C08, C09 and C10.
#include <algorithm>

#include "platform/foundation/format.h"
#include "readers/first_vendor/link/command_format_builder.h"
#include "readers/first_vendor/link/crc.h"
#include "readers/first_vendor/link/frame_writer.h"

using first_vendor_link::FrameWriter;
using first_vendor_link::kMaxTwoByteLength;

namespace {

// A receiver finds a C01 frame by its start and end bytes, so these three values may appear inside
// the body only behind an escape byte.
constexpr std::uint8_t kC01Start = 0x9B;
constexpr std::uint8_t kC01End = 0xB9;
constexpr std::uint8_t kC01Escape = 0xD6;

}  // namespace

// The escape byte is in the set too; without it, a data byte 0xD6 could not be told from an escape
// prefix.
bool GA_CommandFormatBuilder::isRequireAppendEscapeChar(std::uint8_t byte) {
  return byte == kC01Start || byte == kC01End || byte == kC01Escape;
}

// The check byte is computed before stuffing, so it covers the plain body, and it is then stuffed
// like any other byte. Data 9B gives the body 00 9B C8, which goes out between the delimiters as
// 00 D6 9B C8.
std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C01(
    bool /*isResend*/, ByteView dataOut) {
  Bytes body;
  body.reserve(dataOut.size() + 2);
  body.push_back(0x00);
  body.insert(body.end(), dataOut.begin(), dataOut.end());
  body.push_back(GA_crc8(body));

  Bytes stuffed;
  // The worst case is a body in which each byte needs an escape, which doubles it.
  stuffed.reserve(body.size() * 2);
  int escapes = 0;
  for (std::uint8_t b : body) {
    if (isRequireAppendEscapeChar(b)) {
      stuffed.push_back(kC01Escape);
      ++escapes;
    }
    stuffed.push_back(b);
  }

  // The 8 is the 0x01, the two delimiters and the five closing zeros.
  FrameWriter frame(16 + 8 + stuffed.size());
  frame.zeros(16);
  frame.byte(0x01);
  frame.byte(kC01Start);
  frame.payload(stuffed);
  frame.byte(kC01End);
  frame.zeros(5);
  return finishFrame(frame, platform::format("[EscChar: %d]: ", escapes));
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C03(
    std::uint8_t cmdID, bool /*isResend*/, ByteView dataOut) {
  // A longer payload would lose its high bits in the length field, so it is refused before
  // anything is built.
  if (dataOut.size() > kMaxTwoByteLength) return std::nullopt;
  FrameWriter frame(8 + dataOut.size());
  frame.byte(0x00);
  frame.byte(0x01);
  // The check byte covers the command, length and payload, but not the two bytes written before
  // this mark.
  const std::size_t checked = frame.size();
  frame.byte(cmdID);
  // Little-endian length.
  const std::uint8_t length[2] = {static_cast<std::uint8_t>(dataOut.size()),
                                  static_cast<std::uint8_t>(dataOut.size() >> 8)};
  // 300 bytes (0x012C) are announced as 2C 01.
  frame.field(length);
  frame.payload(dataOut);
  frame.byte(GA_crc8(frame.since(checked)));
  frame.zeros(2);
  return finishFrame(frame);
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C06(
    std::uint8_t cmdID, bool isResend, ByteView dataOut) {
  FrameWriter frame(16 + dataOut.size());
  frame.zeros(8);
  frame.byte(0x01);
  frame.byte(0x02);  // STX
  const std::size_t checked = frame.size();
  if (cmdID == 0xF1) {
    // An acknowledgement carries just the two bytes it acknowledges.
    if (dataOut.size() < 2) return std::nullopt;
    // Here the check byte covers these two bytes alone: no command, resend flag or length is
    // written, and further data is dropped.
    frame.payload(dataOut.first(2));
  } else {
    if (dataOut.size() > kMaxTwoByteLength) return std::nullopt;
    frame.byte(cmdID);
    // The flag lies inside the checked range, so a resend cannot reuse the check byte of the first
    // sending.
    frame.byte(isResend ? 0x01 : 0x00);
    frame.twoBytes(dataOut.size());
    frame.payload(dataOut);
  }
  frame.byte(GA_crc8(frame.since(checked)));
  frame.byte(0x03);  // ETX
  frame.byte(0x00);
  return finishFrame(frame);
}

std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C08(
    std::uint8_t cmdID, bool /*isResend*/, ByteView dataOut, int numOfPreamble, int numOfDummy) {
  // Only these two commands under sub-protocol 1 get the three-byte length; otherwise the length
  // is one byte and the payload limit is 255.
  const bool longLength = subProtocolVersion() == 1 && (cmdID == 0xD0 || cmdID == 0xD1);
  if (dataOut.size() > (longLength ? kMaxTwoByteLength : 0xFF)) return std::nullopt;
  // Negative counts are taken as 0 here, as the cast would turn a negative sum into a huge size.
  FrameWriter frame(static_cast<std::size_t>(std::max(numOfPreamble, 0) + std::max(numOfDummy, 0)) +
                    6 + dataOut.size());
  frame.zeros(numOfPreamble);
  frame.byte(0x01);
  const std::size_t checked = frame.size();
  frame.byte(cmdID);
  if (longLength) {
    // 300 bytes are announced as 00 01 2C.
    const std::uint8_t length[3] = {0x00, static_cast<std::uint8_t>(dataOut.size() >> 8),
                                    static_cast<std::uint8_t>(dataOut.size())};
    frame.field(length);
  } else {
    frame.byte(static_cast<std::uint8_t>(dataOut.size()));
  }
  frame.payload(dataOut);
  frame.byte(GA_crc8(frame.since(checked)));
  frame.zeros(numOfDummy);
  return finishFrame(frame);
}

// The data already is the whole frame, so nothing is added and no input is refused. It bypasses
// finishFrame, so the debug hex string is set here.
std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C09(
    std::uint8_t /*cmdID*/, bool /*isResend*/, ByteView dataOut, int /*numOfPreamble*/,
    int /*numOfDummy*/) {
  Bytes whole(dataOut.begin(), dataOut.end());
  setDebug_SendHexString(platform::bytes::hexEncode(whole, true));
  return whole;
}

// This format has no check byte; empty data still gives a four-byte frame.
std::optional<GA_CommandFormatBuilder::Bytes> GA_CommandFormatBuilder::getWholeCommandData_C10(
    std::uint8_t cmdID, bool /*isResend*/, ByteView dataOut, int /*numOfPreamble*/,
    int /*numOfDummy*/) {
  if (dataOut.size() > kMaxTwoByteLength) return std::nullopt;
  FrameWriter frame(4 + dataOut.size());
  frame.byte(0x00);
  frame.byte(cmdID);
  frame.twoBytes(dataOut.size());
  frame.payload(dataOut);
  return finishFrame(frame);
}
