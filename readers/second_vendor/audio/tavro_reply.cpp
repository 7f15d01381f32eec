/*
 * Checks decoded reply bytes and takes a reply apart into a TavroResult and a set of effects.
 * acceptReply cuts one frame out by its marker, length and XOR. parseReplyHeader then clears the
 * result, keeps the raw frame and reads command, status and data length, and parseReplyData picks
 * a class parser by the command's first byte, which goes on by the second. The class parsers
 * return a code for the caller, while the modes in ReplyLink decide how the same bytes are read
 * and whether the outcome goes into the result, the effects or both. The data step relies on the
 * header step's length checks.
 */
#include "readers/second_vendor/audio/tavro_reply.h"

#include <algorithm>

#include "platform/foundation/text.h"

namespace tavro {

namespace {

// Bits count from 0 at the least significant end: in flags 0x28 bits 3 and 5 are set.
bool bit(int value, int n) { return (value >> n) & 1; }

std::string upperHex(ByteView bytes) { return platform::text::uppercase(bytesToHex(bytes)); }

// Views the filled part of a result field. The length is held between 0 and the array's size,
// since some lengths are narrowed when stored: a count of 200 cast to a signed 8-bit value is -56
// and reads as empty.
template <std::size_t N>
ByteView stored(const std::uint8_t (&field)[N], int length) {
  return ByteView(field, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(N))));
}

std::string asText(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// The swipe reply of class 2 sub 3.
int parseSwipe(ByteView frame, ByteView data, const ReplyLink& link, TavroResult& res, ReplyEffects& effects) {
  // The first six bytes are the lengths of the three tracks, the random number, the KSN and the
  // plain card number; the fields follow in that order from byte 6, so each must be taken in turn
  // even when it is not kept.
  ReplyCursor lengths(data, 0);
  const ByteView l = lengths.take(6);
  if (l.empty()) return kReplyMalformed;
  ReplyCursor at(data, 6);
  // With bit 3 three more bytes give the track lengths to report. They must be taken here, or the
  // encrypted block would start three bytes early.
  if (bit(link.controlMode, 3)) {
    const ByteView kept = at.take(3);
    if (kept.empty()) return kReplyMalformed;
    res.track1Len = kept[0];
    res.track2Len = kept[1];
    res.track3Len = kept[2];
  } else {
    res.track1Len = l[0];
    res.track2Len = l[1];
    res.track3Len = l[2];
  }
  // The encrypted tracks are one block, cut by the first three lengths whichever were reported:
  // 24, 40 and 0 take 64 bytes.
  res.encTracksLen = TavroResult::put(res.encTracks, at.take(std::size_t{l[0]} + l[1] + l[2]));
  res.randomLen = TavroResult::put(res.random, at.take(l[3]));
  res.ksnLen = TavroResult::put(res.ksn, at.take(l[4]));
  res.cardPlaintextLen = static_cast<std::int8_t>(TavroResult::put(res.cardPlaintext, at.take(l[5])));
  // The four expiry bytes are taken even when no card number came, so that the MAC after them is
  // read from the right place; only the storing depends on the card number.
  const ByteView expiry = at.take(4);
  if (res.cardPlaintextLen != 0) res.expiryDateLen = TavroResult::put(res.expiryDate, expiry);
  if (bit(link.controlMode, 1)) res.macLen = TavroResult::put(res.mac, at.take(8));

  DecodedCard card;
  card.ksn = upperHex(stored(res.ksn, res.ksnLen));
  card.encTracks = upperHex(stored(res.encTracks, res.encTracksLen));
  card.track1Length = res.track1Len;
  card.track2Length = res.track2Len;
  card.track3Length = res.track3Len;
  card.randomNumber = upperHex(stored(res.random, res.randomLen));
  card.cardNumber = asText(stored(res.cardPlaintext, res.cardPlaintextLen));
  card.expiryDate = asText(stored(res.expiryDate, res.expiryDateLen));
  card.mac = bytesToHex(stored(res.mac, res.macLen));
  card.qtPlayReadBuf = bytesToHex(frame);
  // No card type is read from a swipe reply, so -1 stands in its place.
  card.cardType = -1;
  effects.decoded = std::move(card);
  effects.stopCapture = true;
  return kReplyDedicated;
}

// The card reply of class 2 sub 0x93.
void parseExtCtrlCard(ByteView data, const ReplyLink& link, TavroResult& res) {
  ReplyCursor at(data, 0);
  const int flags = at.byte();
  // Mode 3 has a shorter layout, at most a card number and then the plain tracks, and nothing
  // after them is read.
  if (link.extCtrlMode == 3) {
    if (bit(flags, 3)) res.cardNoLen = TavroResult::put(res.cardNo, at.block());
    res.trackPlaintextLen = TavroResult::put(res.trackPlaintext, at.block());
    return;
  }
  if (link.extCtrlMode != 1 && link.extCtrlMode != 2) return;
  if (bit(flags, 3)) res.cardEncryptionLen = static_cast<std::uint8_t>(TavroResult::put(res.cardEncryption, at.block()));
  const ByteView tracks = at.block();
  // The tracks' block is present either way; bit 5 only says which field it belongs in. Flags 0x28
  // thus mean an encrypted card number followed by plain tracks.
  if (bit(flags, 5)) {
    res.trackPlaintextLen = TavroResult::put(res.trackPlaintext, tracks);
  } else {
    res.trackEncryptionLen = TavroResult::put(res.trackEncryption, tracks);
  }
  res.pinBlockLen = TavroResult::put(res.pinBlock, at.block());
  if (ByteView psam = at.block(); !psam.empty()) res.psamNoLen = TavroResult::put(res.psamNo, psam);
  // The serial number and the MAC are an optional tail: a reply that ends after the PSAM number is
  // complete. Empty blocks leave their fields untouched.
  if (at.remaining() == 0) return;
  if (ByteView serial = at.block(); !serial.empty()) res.hardSerialNoLen = TavroResult::put(res.hardSerialNo, serial);
  if (ByteView mac = at.block(); !mac.empty()) res.macLen = TavroResult::put(res.mac, mac);
}

// The chip data of a chip card in the EMV replies.
void parseChipData(ReplyCursor& at, TavroResult& res) {
  res.cardSerialLen = TavroResult::put(res.cardSerial, at.block());
  // The CVM data has a fixed width of 3 bytes and no length of its own, unlike its neighbours.
  res.cvmDataLen = TavroResult::put(res.cvmData, at.take(3));
  res.data55Len = TavroResult::put(res.data55, at.longBlock());
}

// EMV record 1 (communication mode 1).
void parseEmvRecord1(ByteView data, const ReplyLink& link, TavroResult& res) {
  ReplyCursor head(data, 0);
  // Three flag bytes come first and the card type is the fifth byte. Without these five nothing
  // further can be placed, so the record ends there with status 0.
  const ByteView abcd = head.take(5);
  res.status = 0;
  if (abcd.empty()) return;
  const int a = abcd[0], b = abcd[1], c = abcd[2];
  res.cardType[0] = abcd[4];
  res.cardTypeLen = 1;
  ReplyCursor at(data, 5);
  if (link.emvMode == 2 || link.emvMode == 3) res.cardNoLen = TavroResult::put(res.cardNo, at.block());
  if (bit(b, 3)) {
    // In a Bluetooth record with bit 6 of the third byte, an encrypted card number precedes the
    // plain one. One byte before it is passed over, and both must be read for the cursor to reach
    // the track length.
    if (link.bluetoothRecord && bit(c, 6)) {
      at.skip(1);
      res.cardEncryptionLen = static_cast<std::uint8_t>(TavroResult::put(res.cardEncryption, at.block()));
    }
    res.cardPlaintextLen = static_cast<std::int8_t>(TavroResult::put(res.cardPlaintext, at.block()));
  }
  // The length byte normally counts the tracks together with the 8 PAN bytes and the 4 expiry
  // bytes when these are present: 60 with both leaves 48 for the tracks. A Bluetooth record with
  // bit 4 of the third byte counts the tracks alone.
  const int t = at.byte();
  const int e = bit(c, 2) ? 4 : 0;
  const int p = bit(a, 5) ? 0 : 8;
  const int trackBytes = link.bluetoothRecord && bit(c, 4) ? t : t - e - p;
  // A length smaller than the parts it should include, such as 10 with both present, gives -2 and
  // is held at 0; cast unchanged it would become a huge size.
  const ByteView tracks = at.take(static_cast<std::size_t>(std::max(trackBytes, 0)));
  if (bit(a, 4)) {
    res.trackPlaintextLen = TavroResult::put(res.trackPlaintext, tracks);
  } else {
    res.trackEncryptionLen = TavroResult::put(res.trackEncryption, tracks);
  }
  // The PAN comes before the expiry date, although the expiry is worked out first above.
  if (p) res.panLen = TavroResult::put(res.pan, at.take(8));
  if (e) res.expiryDateLen = TavroResult::put(res.expiryDate, at.take(4));
  if (link.emvMode == 1) res.pinBlockLen = TavroResult::put(res.pinBlock, at.block());
  // Only card type 1 carries chip data, behind two bytes that are passed over.
  if (abcd[4] == 1) {
    at.skip(2);
    parseChipData(at, res);
  }
  if (bit(b, 4)) res.psamNoLen = TavroResult::put(res.psamNo, at.block());
  if (bit(b, 5)) res.hardSerialNoLen = TavroResult::put(res.hardSerialNo, at.block());
  if (bit(a, 1)) {
    // One byte ahead of the MAC is passed over unread; the MAC itself is taken at its fixed width
    // of 8.
    at.skip(1);
    res.macLen = TavroResult::put(res.mac, at.take(8));
  }
}

// EMV record 2 (communication mode 2), delivered through the decode callback.
void parseEmvRecord2(ByteView frame, ByteView data, const ReplyLink& link, TavroResult& res,
                     ReplyEffects& effects) {
  res.status = 0;
  ReplyCursor head(data, 0);
  const ByteView abcd = head.take(5);
  // Too short a header counts as flags 0 and card type 0, and the record is still delivered with
  // whatever fields can be read.
  const int f = abcd.empty() ? 0 : abcd[0];
  const int cardType = abcd.empty() ? 0 : abcd[4];
  ReplyCursor at(data, 5);
  ByteView tracks = at.block();
  ByteView random;
  // Unless bit 4 is set, the random number is the tail of the tracks' block: 56 bytes split into
  // 48 of tracks and 8 of random number. With bit 0 the tail is 7 minus the link's randomLength,
  // so 3 gives 4 bytes. The clamp keeps a short block or a large randomLength from cutting outside
  // the block.
  if (!bit(f, 4)) {
    const int r = bit(f, 0) ? 7 - link.randomLength : 8;
    const std::size_t n = static_cast<std::size_t>(std::clamp(r, 0, static_cast<int>(tracks.size())));
    random = tracks.last(n);
    tracks = tracks.first(tracks.size() - n);
  }
  res.encTracksLen = TavroResult::put(res.encTracks, tracks);
  res.randomLen = TavroResult::put(res.random, random);
  // Bits 7 and 3 each announce a set of three track lengths, in that order. When both are set both
  // are taken, so the cursor stays in step, and the second set replaces the first.
  for (int pass : {7, 3}) {
    if (!bit(f, pass)) continue;
    const ByteView lengths = at.take(3);
    if (lengths.empty()) break;
    res.track1Len = lengths[0];
    res.track2Len = lengths[1];
    res.track3Len = lengths[2];
  }
  res.expiryDateLen = TavroResult::put(res.expiryDate, at.take(4));
  res.cardPlaintextLen = static_cast<std::int8_t>(TavroResult::put(res.cardPlaintext, at.block()));
  // Bit 5 set means that no PAN was sent; the eight bytes are then not taken, and the next field
  // starts here.
  if (!bit(f, 5)) res.panLen = TavroResult::put(res.pan, at.take(8));
  res.cardType[0] = static_cast<std::uint8_t>(cardType);
  res.cardTypeLen = 1;
  if (cardType == 1) parseChipData(at, res);
  res.ksnLen = TavroResult::put(res.ksn, at.block());
  if (bit(f, 1)) res.macLen = TavroResult::put(res.mac, at.take(8));

  DecodedCard card;
  card.ksn = upperHex(stored(res.ksn, res.ksnLen));
  card.encTracks = upperHex(stored(res.encTracks, res.encTracksLen));
  card.track1Length = res.track1Len;
  card.track2Length = res.track2Len;
  card.track3Length = res.track3Len;
  card.randomNumber = upperHex(stored(res.random, res.randomLen));
  card.cardNumber = asText(stored(res.cardPlaintext, res.cardPlaintextLen));
  card.pan = upperHex(stored(res.pan, res.panLen));
  card.expiryDate = asText(stored(res.expiryDate, res.expiryDateLen));
  card.mac = bytesToHex(stored(res.mac, res.macLen));
  card.cardType = decimalOfHex(hexByte(static_cast<unsigned>(cardType)));
  card.cardserial = bytesToHex(stored(res.cardSerial, res.cardSerialLen));
  card.emvDataInfo = bytesToHex(stored(res.data55, res.data55Len));
  // A card without chip data gets six zeros, the same width as the three CVM bytes in hex.
  card.cvmData = cardType == 1 ? bytesToHex(stored(res.cvmData, res.cvmDataLen)) : "000000";
  card.qtPlayReadBuf = bytesToHex(frame);
  effects.decoded = std::move(card);
}

int parseClass2(ByteView frame, ByteView data, int sub, const ReplyLink& link, TavroResult& res,
                ReplyEffects& effects) {
  const int status = res.status;
  const std::size_t d = data.size();
  switch (sub) {
    case 0x00:
      if (status != 0) return kReplyDeliver;
      if (link.sendMode == 0) {
        // The version is the last 7 bytes and the KSN all before them: 17 bytes give a KSN of 10.
        // Data of 7 bytes or fewer is all version and leaves the KSN empty.
        const std::size_t versionLength = std::min<std::size_t>(7, d);
        res.ksnLen = TavroResult::put(res.ksn, data.first(d - versionLength));
        res.versionLen = TavroResult::put(res.version, data.last(versionLength));
        const std::string ksn = bytesToHex(stored(res.ksn, res.ksnLen));
        effects.ksn = ksn;
        effects.ksnAndVersion = std::vector<std::string>{ksn, asText(stored(res.version, res.versionLen))};
        effects.clearGetKsnFlag = true;
        effects.stopCapture = true;
        return kReplyKsnDelivered;
      }
      if (link.sendMode == 1) {
        // In this mode the split is counted from the front instead: 8 bytes of KSN, then up to 10
        // of serial number, with anything past 18 ignored.
        res.ksnLen = TavroResult::put(res.ksn, data.first(std::min<std::size_t>(8, d)));
        if (d > 8) res.hardSerialNoLen = TavroResult::put(res.hardSerialNo, data.subspan(8, std::min<std::size_t>(10, d - 8)));
        effects.stopCapture = true;
      }
      return kReplyDeliver;
    case 0x03:
      if (link.sendMode != 0) return kReplyDeliver;
      if (status == 0xF2) {
        effects.stopCapture = true;
        return kReplyUnknownSub;
      }
      // Waiting for a card leaves the capture running, because the reply with the card's data is
      // still to come.
      if (status == 0x80) return kReplyWaitingForCard;
      if (status == 0x81) return kReplyCardReadFailed;
      if (status != 0) return kReplyDeliver;
      return parseSwipe(frame, data, link, res, effects);
    case 0x04:
      res.encDataLen = TavroResult::put(res.encData, data);
      return kReplyDeliver;
    case 0x05:
      res.pinBlockLen = TavroResult::put(res.pinBlock, data);
      return kReplyDeliver;
    case 0x06: {
      res.macLen = TavroResult::put(res.mac, data);
      // A status other than 0 makes macOk false without any comparison; the MAC's hex is handed
      // over in both cases.
      bool ok = status == 0;
      // A MAC the reader was asked to check must be the one it answers.
      if (ok && link.expectedMac) {
        ok = res.macLen >= 4 && std::equal(link.expectedMac->begin(), link.expectedMac->end(), res.mac);
      }
      res.macOk = ok;
      effects.macHex = bytesToHex(stored(res.mac, res.macLen));
      return kReplyDeliver;
    }
    case 0x07: {
      // The PAN is the last 8 bytes: 48 bytes give 40 of encrypted tracks and 8 of PAN, while
      // fewer than 8 all go to the PAN.
      const std::size_t n = std::min<std::size_t>(8, d);
      res.trackEncryptionLen = TavroResult::put(res.trackEncryption, data.first(d - n));
      res.panLen = TavroResult::put(res.pan, data.last(n));
      return kReplyDeliver;
    }
    case 0x12: {
      ReplyCursor at(data, 0);
      res.vendorIdLen = TavroResult::put(res.vendorId, at.block());
      res.terminalIdLen = TavroResult::put(res.terminalId, at.block());
      return kReplyDeliver;
    }
    case 0x80:
      res.psamNoLen = TavroResult::put(res.psamNo, data.first(std::min<std::size_t>(8, d)));
      if (d > 8) res.hardSerialNoLen = TavroResult::put(res.hardSerialNo, data.subspan(8, std::min<std::size_t>(10, d - 8)));
      return kReplyDeliver;
    case 0x87:
      res.userInputLen = TavroResult::put(res.userInput, data);
      return kReplyDeliver;
    case 0xFF:
      if (status == 0 && d > 0) {
        // The length includes the code byte: for 5 bytes of data it is 5, although only 4 are put
        // into passThroughData.
        res.passThroughLen = static_cast<std::int32_t>(d);
        res.passThroughCode = data[0];
        TavroResult::put(res.passThroughData, data.subspan(1));
      }
      return kReplyDeliver;
    case 0x93:
      // Status 0x81 is a timeout for this command, whereas sub-commands 0x03 and 0xA0 (in mode 2)
      // report it as a failed card read.
      if (status == 0x81) return kReplyTimeout;
      if (status == 0x80) {
        // The status is set back to 0, so a caller that looks at the result sees no error while
        // the reader waits; the return code alone tells it.
        res.status = 0;
        return kReplyWaitingForCard;
      }
      parseExtCtrlCard(data, link, res);
      return kReplyDeliver;
    case 0xA0:
      // Both modes share the sub-command but not the record layout or the codes: 0x86 is merely
      // handled in mode 1 and a chip failure in mode 2. Mode 1 leaves the card in the result; mode
      // 2 also fills effects.decoded and stops the capture.
      if (link.communicationMode == 1) {
        if (status == 0x80) return kReplyWaitingForCard;
        if (status == 0x84) return kReplyWaitingForUser;
        if (status == 0x86) return kReplyHandled;
        if (status != 0) return kReplyDeliver;
        parseEmvRecord1(data, link, res);
        return kReplyDeliver;
      }
      if (link.communicationMode == 2) {
        switch (status) {
          case 0xF2:
            effects.stopCapture = true;
            return kReplyUnknownSub;
          case 0x80:
            return kReplyWaitingForCard;
          case 0x81:
            return kReplyCardReadFailed;
          case 0x84:
            effects.emvWaiting = true;
            return kReplyDedicated;
          case 0x86:
            return kReplyIcFailed;
          case 0x00:
            parseEmvRecord2(frame, data, link, res, effects);
            effects.stopCapture = true;
            return kReplyEmvDelivered;
          default:
            return kReplyDeliver;
        }
      }
      return kReplyDeliver;
    default:
      return kReplyDeliver;
  }
}

int parseClass3(ByteView data, int sub, TavroResult& res, ReplyEffects& effects) {
  if (sub == 0x00) {
    if (res.status == 0) {
      res.cardNoLen = TavroResult::put(res.cardNo, data);
      effects.stopCapture = true;
    }
    return kReplyDeliver;
  }
  if (sub != 0x01) return kReplyDeliver;
  // The whole data is kept first; the split below then works on the same bytes and takes nothing
  // away from this field.
  res.trackPlaintextLen = TavroResult::put(res.trackPlaintext, data);
  auto at = data.begin();
  const auto end = data.end();
  // Gives the bytes up to the next 0xFF, or to the end when there is none, and leaves the position
  // on that 0xFF. An 0xFF at once gives an empty track.
  auto untilFF = [&] {
    auto start = at;
    at = std::find(at, end, std::uint8_t{0xFF});
    return ByteView(start, at);
  };
  // Passes a whole run of 0xFF. Stepping over just one would make a second 0xFF end track B before
  // it began.
  auto skipFF = [&] { at = std::find_if(at, end, [](std::uint8_t b) { return b != 0xFF; }); };
  res.trackALen = TavroResult::put(res.trackA, untilFF());
  skipFF();
  res.trackBLen = TavroResult::put(res.trackB, untilFF());
  skipFF();
  // One byte between the separators and the PAN is passed over: 11 22 FF FF 33 FF 08 and eight
  // more bytes give track A 11 22, track B 33 and those eight as PAN. At the end of the data the
  // step must not be made.
  if (at != end) ++at;
  const std::size_t n = std::min<std::size_t>(8, static_cast<std::size_t>(end - at));
  res.panLen = TavroResult::put(res.pan, ByteView(at, at + static_cast<std::ptrdiff_t>(n)));
  return kReplyDeliver;
}

int parseClass9(ByteView data, int sub, const ReplyLink& link, TavroResult& res, ReplyEffects& effects) {
  const int status = res.status;
  const bool mode2 = link.communicationMode == 2;
  // Outside mode 2 a failure is delivered like any reply, with the status in the result to tell
  // it; in mode 2 the capture stops and the given code is returned.
  auto failed = [&](int code) {
    if (!mode2) return int{kReplyDeliver};
    effects.stopCapture = true;
    return code;
  };
  switch (sub) {
    case 0x23:
      if (status == 0) {
        ICResponse ic;
        if (!data.empty()) {
          ReplyCursor at(data, 0);
          res.icResult = at.byte();
          const ByteView script = at.block();
          res.resScriptLen = TavroResult::put(res.resScript, script);
          // The chip data is all that follows the result byte, the script's length byte and the
          // script, hence the 2. The minimum keeps the offset inside data that ends earlier, since
          // subspan may not start past the end.
          res.icDataLen = TavroResult::put(res.icData, data.subspan(std::min(data.size(), 2 + script.size())));
          ic.result = res.icResult;
          ic.script = bytesToHex(stored(res.resScript, res.resScriptLen));
          ic.data = bytesToHex(stored(res.icData, res.icDataLen));
        }
        effects.icResponse = ic;
        effects.stopCapture = true;
        return kReplyHandled;
      }
      if (status == 0x86) {
        // A chip failure is still answered through icResponse, with the result -1 and empty texts,
        // so the receiver of that effect hears of both outcomes.
        effects.icResponse = ICResponse{-1, "", ""};
        effects.stopCapture = true;
        return kReplyHandled;
      }
      if (status == 0xF2) {
        effects.stopCapture = true;
        return kReplyUnknownSub;
      }
      return failed(kReplyCommandFailed);
    case 0x22:
      // During a CA key update the reply steers a loop: a value of 2 finishes it and stops the
      // capture, and another value asks for the next page with the capture still running. An error
      // status sets no effect.
      if (link.caKeyUpdate) {
        if (status != 0) return kReplyHandled;
        res.paramDataLen = TavroResult::put(res.paramData, data);
        if (decimalOfHex(bytesToHex(stored(res.paramData, res.paramDataLen))) != 2) {
          effects.nextKeyPage = true;
        } else {
          effects.keyUpdateFinished = true;
          effects.stopCapture = true;
        }
        return kReplyHandled;
      }
      if (status == 0) {
        res.paramDataLen = TavroResult::put(res.paramData, data);
        effects.loadParam = bytesToHex(stored(res.paramData, res.paramDataLen));
        effects.stopCapture = true;
        return kReplyDedicated;
      }
      return failed(status == 0xF2 ? kReplyUnknownSub : kReplyCommandFailed);
    case 0x1B:
      if (status == 0) {
        res.deviceKindLen = static_cast<std::int32_t>(data.size());
        if (!data.empty()) res.deviceKind[0] = data[0];
        effects.deviceKind = data.empty() ? 0 : decimalOfHex(hexByte(data[0]));
        return kReplyDedicated;
      }
      if (status == 0xF2) {
        // This status is reported as kind -1 without going through failed(), so the capture is not
        // stopped here.
        if (mode2) effects.deviceKind = -1;
        return kReplyDeliver;
      }
      return failed(kReplyCommandFailed);
    default:
      return kReplyDeliver;
  }
}

int parseClass11(ByteView data, int sub, const ReplyLink& link, TavroResult& res, ReplyEffects& effects) {
  if (res.status != 0) return kReplyDeliver;
  if (sub == 0x02) return kReplyDeliver;
  if (sub != 0x01 || data.empty()) return kReplyDeliver;
  // One byte holds two numbers: 0x23 is package 2 of 3 and asks for more, while 0x33 is the last
  // one and is simply delivered. A number of 0, or one above the link's printPackages, is ignored.
  const int next = data[0] >> 4;
  const int total = data[0] & 0x0F;
  if (next < 1 || next > link.printPackages) return kReplyDeliver;
  if (next < total) {
    effects.printPackage = next;
    return kReplyNextPrintPackage;
  }
  if (next == total) effects.printPackage = next;
  return kReplyDeliver;
}

}  // namespace

std::optional<Bytes> acceptReply(ByteView decoded, bool atStart) {
  std::size_t m = 0;
  // At the start the marker must be the first byte; otherwise bytes before the first marker are
  // skipped. Only that one marker is tried: if the frame there fails a check, no later one is
  // looked for.
  if (atStart) {
    if (decoded.empty() || decoded[0] != kReplyMarker) return std::nullopt;
  } else {
    auto it = std::find(decoded.begin(), decoded.end(), kReplyMarker);
    if (it == decoded.end()) return std::nullopt;
    m = static_cast<std::size_t>(it - decoded.begin());
  }
  const std::size_t remaining = decoded.size() - m;
  // Marker, two length bytes and check byte make 4, the least a frame can be. Testing this first
  // also keeps the subtraction below from wrapping around.
  if (remaining < 4) return std::nullopt;
  const std::size_t length = std::size_t{decoded[m + 1]} << 8 | decoded[m + 2];
  if (length > remaining - 4) return std::nullopt;
  std::uint8_t check = 0;
  // The XOR runs from the marker to the last payload byte. With the marker at 0 and a length of 6
  // it covers bytes 0 to 8, byte 9 is the check and 10 bytes are returned; anything behind them is
  // dropped.
  for (std::size_t i = m; i <= m + 2 + length; ++i) check ^= decoded[i];
  if (check != decoded[m + 3 + length]) return std::nullopt;
  return Bytes(decoded.begin() + static_cast<std::ptrdiff_t>(m),
               decoded.begin() + static_cast<std::ptrdiff_t>(m + 4 + length));
}

int decimalOfHex(const std::string& hex) { return platform::text::intValue(hex); }

int parseReply(ByteView frame, const ReplyLink& link, TavroResult& res, ReplyEffects& effects) {
  if (auto code = parseReplyHeader(frame, res)) return *code;
  return parseReplyData(frame, link, res, effects);
}

std::optional<int> parseReplyHeader(ByteView frame, TavroResult& res) {
  // Clearing comes first so that no field of an earlier reply survives, and the raw frame is kept
  // before the checks so that a malformed reply can still be looked at.
  res.clear();
  res.rawLen = static_cast<std::int32_t>(frame.size());
  TavroResult::put(res.rawData, frame);
  // The header up to the data length, the data it announces and the check
  // byte must all be there.
  if (frame.size() < 10) return kReplyMalformed;
  const std::size_t d = std::size_t{frame[7]} << 8 | frame[8];
  // Nine header bytes, the data and the check byte must fit: data of 2 bytes needs a frame of at
  // least 12. parseReplyData depends on this.
  if (9 + d + 1 > frame.size()) return kReplyMalformed;
  res.command[0] = frame[4];
  res.command[1] = frame[5];
  res.status = frame[6];
  switch (res.status) {
    case 0x00: case 0x01: case 0x80: case 0x81: case 0x84: case 0x86: case 0x87: case 0xF2: case 0xFC:
      break;
    // A status outside the list is delivered with command and status filled in, but its data is
    // not parsed.
    default:
      return kReplyDeliver;
  }
  if (res.status == 0x01) return kReplyTimeout;
  // No code means that the data is still to be parsed.
  return std::nullopt;
}

int parseReplyData(ByteView frame, const ReplyLink& link, TavroResult& res, ReplyEffects& effects) {
  const std::size_t d = std::size_t{frame[7]} << 8 | frame[8];
  // Neither the header nor this range is checked again, so this may be called only for a frame for
  // which parseReplyHeader returned no code, and with the result it filled: the class parsers read
  // the status from there.
  const ByteView data = frame.subspan(9, d);
  const int sub = frame[5];
  switch (frame[4]) {
    case 0x02:
      return parseClass2(frame, data, sub, link, res, effects);
    case 0x03:
      return parseClass3(data, sub, res, effects);
    case 0x09:
      return parseClass9(data, sub, link, res, effects);
    case 0x0B:
      return parseClass11(data, sub, link, res, effects);
    default:
      return kReplyDeliver;
  }
}

}  // namespace tavro
