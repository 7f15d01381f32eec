/*
 * Turns one reply frame into fields of a TavroResult and a set of effects for the caller to act
 * on. parseBluetoothReply checks the header, cuts out the data and switches on the command class
 * and sub. It either reads the data with a helper here or hands the whole frame to parseReplyData
 * with settings derived from the link state. The returned code tells the caller how to go on;
 * nothing here calls back or sends.
 */
#include "readers/second_vendor/bluetooth/tavro_ble_reply.h"

#include <algorithm>

namespace tavro {

namespace {

bool bleBit(int value, int n) { return (value >> n) & 1; }

// The terminal information record of class 9 sub 0x1B.
void parseTerminalInformation(ByteView data, TavroResult& res, ReplyEffects& effects) {
  if (data.empty()) return;
  res.deviceKindLen = 1;
  res.deviceKind[0] = data[0];
  effects.deviceKind = decimalOfHex(hexByte(data[0]));
  const int flags = data.size() > 2 ? data[2] : 0;
  // The optional blocks start at offset 4 and follow one another in the order of the flag bits. An
  // absent block takes no space, so the tests below must keep this order for the cursor to stay
  // aligned.
  ReplyCursor at(data, 4);
  if (bleBit(flags, 0)) {
    const ByteView serial = at.block();
    // One block fills both fields: this record's hardware serial number is also stored as the KSN.
    res.hardSerialNoLen = TavroResult::put(res.hardSerialNo, serial);
    res.ksnLen = TavroResult::put(res.ksn, serial);
  }
  if (bleBit(flags, 1)) res.versionLen = TavroResult::put(res.version, at.block());
  if (bleBit(flags, 2)) res.bleNameLen = TavroResult::put(res.bleName, at.block());
  if (bleBit(flags, 3)) res.bleVerLen = TavroResult::put(res.bleVer, at.block());
  if (bleBit(flags, 4)) res.bleMacLen = TavroResult::put(res.bleMac, at.block());
  if (bleBit(flags, 5)) res.verDateLen = TavroResult::put(res.verDate, at.block());
  if (bleBit(flags, 6)) {
    // The PSAM block's length counts two status bytes before the number.
    const ByteView length = at.take(1);
    if (length.empty()) return;
    const int n = length[0];
    const ByteView status = at.take(2);
    if (status.size() == 2 && status[0] == 0x90 && status[1] == 0x00) {
      // A length of 10 means two status bytes and eight bytes of number. The floor at zero keeps a
      // length of 0 or 1 from becoming a huge unsigned count.
      res.psamNoLen = TavroResult::put(res.psamNo, at.take(static_cast<std::size_t>(std::max(n - 2, 0))));
    } else {
      // Without the success status no number is taken; the reader's record
      // goes on N + 2 bytes after the length byte (N + 3 after 0x90 alone).
      const bool first90 = status.size() == 2 && status[0] == 0x90;
      // Counted from the position of the length byte, of which three bytes (length and status) are
      // already consumed. With n = 10 the cursor skips 9 more, or 10 when the first status byte
      // was 0x90.
      const std::size_t next = static_cast<std::size_t>(n) + (first90 ? 3 : 2);
      if (next > 3) at.skip(next - 3);
    }
  }
  const ByteView keys = at.take(1);
  // A record that ends before this byte leaves the four key flags as they were.
  if (keys.empty()) return;
  res.masterKeyLoaded = bleBit(keys[0], 0);
  res.pinKeyLoaded = bleBit(keys[0], 1);
  res.dataKeyLoaded = bleBit(keys[0], 2);
  res.macKeyLoaded = bleBit(keys[0], 3);
}

int parseTerminalParameters(ByteView data, const BluetoothReplyLink& link, TavroResult& res,
                            ReplyEffects& effects, std::optional<int>* keyPageError) {
  const int status = res.status;
  // During a CA-key download the answer steers the download and is not reported as loadParam. A
  // refused page sets neither effect, so no further page is requested.
  if (link.caKeyUpdate) {
    if (status != 0) {
      if (keyPageError) *keyPageError = status;
      return kReplyHandled;
    }
    res.paramDataLen = TavroResult::put(res.paramData, data);
    const std::string answer = bytesToHex(ByteView(res.paramData, static_cast<std::size_t>(res.paramDataLen)));
    // The page's answer is compared as a number: 2 ends the download, and another value asks for
    // the next page.
    if (decimalOfHex(answer) == 2) {
      effects.keyUpdateFinished = true;
    } else {
      effects.nextKeyPage = true;
    }
    return kReplyHandled;
  }
  if (status == 0) {
    res.paramDataLen = TavroResult::put(res.paramData, data);
    effects.loadParam = bytesToHex(ByteView(res.paramData, static_cast<std::size_t>(res.paramDataLen)));
  } else {
    // Failures share the string that otherwise carries the hex data: "-2" for status 0xF2, "-1"
    // for the other nonzero ones.
    effects.loadParam = status == 0xF2 ? "-2" : "-1";
  }
  return kReplyHandled;
}

int parseIcResponse(ByteView data, TavroResult& res, ReplyEffects& effects) {
  const int status = res.status;
  if (status != 0) {
    // The reader's status is folded into three negative results: 0x86 gives -1, 0xF2 gives -2 and
    // the rest give -3, with empty script and data.
    effects.icResponse = ICResponse{status == 0x86 ? -1 : status == 0xF2 ? -2 : -3, "", ""};
    return kReplyIcFailed;
  }
  ICResponse ic;
  if (!data.empty()) {
    ReplyCursor at(data, 0);
    res.icResult = at.byte();
    const ByteView script = at.block();
    res.resScriptLen = TavroResult::put(res.resScript, script);
    // Past the result byte, the script's length byte and the script lies the IC data: in 00 02 AA
    // BB CC the script is AA BB, rest is 4 and the data is CC. The minimum keeps subspan within a
    // record that ends early.
    const std::size_t rest = std::min(data.size(), 2 + script.size());
    res.icDataLen = TavroResult::put(res.icData, data.subspan(rest));
    ic.result = res.icResult;
    ic.script = bytesToHex(ByteView(res.resScript, static_cast<std::size_t>(res.resScriptLen)));
    ic.data = bytesToHex(ByteView(res.icData, static_cast<std::size_t>(res.icDataLen)));
  }
  effects.icResponse = ic;
  return kReplyIcFailed;
}

}  // namespace

int parseBluetoothReply(ByteView frame, const BluetoothReplyLink& link, TavroResult& res, ReplyEffects& effects,
                        std::optional<int>* keyPageError) {
  // A code from the header parse ends the work here, before the length and data bytes below are
  // touched.
  if (auto code = parseReplyHeader(frame, res)) return *code;
  // The data length is big-endian, so 01 02 means 258 bytes, starting at offset 9.
  const std::size_t d = std::size_t{frame[7]} << 8 | frame[8];
  const ByteView data = frame.subspan(9, d);
  const int commandClass = frame[4];
  const int sub = frame[5];
  const int status = res.status;
  const bool secondLayout = link.deviceKind == kDeviceKindSecondLayout;

  // The command set's rules for what this reader answers alike.
  ReplyLink shared;
  shared.sendMode = secondLayout ? 0 : 1;  // the KSN reply: with version, or with the hardware serial number
  shared.extCtrlMode = link.extCtrlMode;
  shared.emvMode = link.emvMode;
  shared.expectedMac = link.expectedMac;
  shared.printPackages = link.printPackages;
  // shared is captured by reference, so a case below can still adjust it before calling common().
  auto common = [&] { return parseReplyData(frame, shared, res, effects); };

  switch (commandClass) {
    case 0x02:
      switch (sub) {
        case 0x03:
          return kReplyDeliver;
        case 0x07:
          return status == 0 ? common() : kReplyDeliver;
        case 0xA0:
          if (secondLayout) {
            shared.communicationMode = 2;
            shared.randomLength = 0;
            return common();
          }
          // For readers of the other layout the status decides first, and the record is parsed
          // only on 0x00. Status 0x80 is reset to 0 because it means the reader is waiting for a
          // card, not that the command failed.
          switch (status) {
            case 0x80:
              res.status = 0;
              return kReplyWaitingForCard;
            case 0x84:
              return kReplyDedicated;
            case 0x86:
              return kReplyHandled;
            case 0x00:
              shared.communicationMode = 1;
              shared.bluetoothRecord = true;
              return common();
            default:
              return kReplyDeliver;
          }
        default:
          return common();
      }
    case 0x03:
      if (sub == 0x00) {
        if (status == 0) res.cardPlaintextLen = static_cast<std::int8_t>(TavroResult::put(res.cardPlaintext, data));
        return kReplyDeliver;
      }
      if (sub == 0x01) {
        const int code = common();
        // The shared parse may fill in the PAN; it is wiped here, length and bytes, before the
        // result reaches the caller, and the parse's own code is kept.
        res.panLen = 0;
        std::fill(std::begin(res.pan), std::end(res.pan), std::uint8_t{0});
        return code;
      }
      return kReplyDeliver;
    case 0x09:
      switch (sub) {
        case 0x1B:
          parseTerminalInformation(data, res, effects);
          return kReplyDeliver;
        case 0x22:
          return parseTerminalParameters(data, link, res, effects, keyPageError);
        case 0x23:
          return parseIcResponse(data, res, effects);
        default:
          return kReplyDeliver;
      }
    case 0x0B:
      return sub == 0x01 ? common() : kReplyDeliver;
    default:
      return kReplyDeliver;
  }
}

}  // namespace tavro
