/*
 * Has the terminal compute digests, DES and triple DES, MACs, PIN blocks and encrypted tracks, and
 * copies the answers out. ArqEncryption turns optional bytes and texts into pointers with lengths
 * and calls ArqEncryptionCpp, which checks the arguments, appends the parameters in frame order,
 * exchanges and maps the response code to a result. The DES commands carry the caller's key, while
 * the commands with an index name a key of the terminal and share keyedAnswer. Fixed-size answers
 * give 0 on success, variable ones their byte count, and failures are negative. The transceiver
 * holds the request and then the answer, so an answer must be copied out before the next exchange.
 */
#include "readers/terminal/arq/arq_encryption.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/encoding.h"
#include "readers/terminal/arq/arq_converts.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

namespace {

constexpr std::uint8_t kEncryptionType = 0x06;
constexpr const char* kEncryptionTag = "ArqEncryption";
// A longer answer is refused and not cut: encryptionTakeAll gives -2 for it and cipherOperation
// -5.
constexpr int kEncryptionReceive = 1024;  // the wrapper's buffer for variable answers

// Copies a variable-length answer into `out`: its count; -2 when it is
// longer than `out`.
int encryptionTakeAll(ArqTransceiver& t, std::uint8_t* out, int outLength, const char* tag) {
  // The length is compared before anything is copied, so an answer that is too long leaves `out`
  // untouched.
  const int length = t.getFrameDataLen();
  if (length > outLength) {
    Log::e(tag, "Bad args: recbuf == null || ret > recbuf.length");
    return -2;
  }
  return t.getFrameData(out, outLength, 0, length);
}

// Copies an answer of exactly 8 bytes: 0; -3 for another length.
int encryptionTakeEight(ArqTransceiver& t, std::uint8_t* out, int outLength, const char* tag) {
  const int length = t.getFrameDataLen();
  // Both the length of the answer and the count really copied must be 8; an answer of 16 bytes
  // gives -3 and is not cut to its first block.
  if (length != 8 || t.getFrameData(out, outLength, 0, 8) != 8) {
    Log::e(tag, "Frame data length = %d != 8", length);
    Log::e(tag, "unknown error: respond = %d ret = %d", t.getFrameRespond(), length);
    return -3;
  }
  return 0;
}

// The bytes of an argument that may be absent (an empty one is present).
const std::uint8_t* encryptionBytes(const ArqEncryption::Data& data) {
  // The data pointer of an empty vector may be null, which the methods below take for a missing
  // argument. The address of this static byte keeps "empty" apart from "absent", and since the
  // length that goes with it is 0, the byte itself is not read.
  static const std::uint8_t kNone = 0;
  if (!data) return nullptr;
  return data->empty() ? &kNone : data->data();
}

int encryptionLength(const ArqEncryption::Data& data) {
  return data ? static_cast<int>(data->size()) : 0;
}

// A variable answer of a wrapper: the bytes for a count above 0.
void encryptionHandBack(int result, const std::uint8_t* bytes, ArqEncryption::Data& out) {
  // For a result of 0 or less `out` keeps its earlier content, so callers have to look at the
  // result before they use it.
  if (result > 0) out = platform::bytes::Bytes(bytes, bytes + result);
}

}  // namespace

// ---- Digests ----

int ArqEncryptionCpp::sha1(const std::uint8_t* msg, int length, std::uint8_t* out, int outLength) {
  return digest(0x01, 20, msg, length, out, outLength);
}

int ArqEncryptionCpp::sha256(const std::uint8_t* msg, int length, std::uint8_t* out,
                             int outLength) {
  return digest(0x02, 32, msg, length, out, outLength);
}

// Sends the message in pieces of at most kChunk bytes, one exchange each, and takes the digest
// from the last answer. The terminal carries the running digest from one exchange to the next, so
// the pieces must go in order and without other digest commands between them. The first failing
// piece ends the whole operation.
int ArqEncryptionCpp::digest(std::uint8_t id, int size, const std::uint8_t* msg, int length,
                             std::uint8_t* out, int outLength) {
  auto t = currentTransceiver(kEncryptionTag);
  if (!t) return -1;
  // A null message is refused even with length 0. An empty message needs a non-null pointer, which
  // encryptionBytes supplies.
  if (!msg || length < 0) {
    Log::e(kEncryptionTag, "Bad args: msg == null.");
    return -2;
  }
  if (!out) {
    Log::e(kEncryptionTag,
           size == 20 ? "Bad args: sha1buf == null." : "Bad args: sha256buf == NULL.");
    return -2;
  }
  if (outLength < size) {
    Log::e(
        kEncryptionTag,
        size == 20 ? "Bad args: sha1buf.length = %d < 20 " : "Bad args: sha256buf.length = %d < 32",
        outLength);
    return -2;
  }
  // Rounds up: kChunk bytes make one piece, kChunk + 1 make two. An empty message still needs one
  // exchange to get its digest, hence the special case for 0.
  const int chunks = length == 0 ? 1 : (length + kChunk - 1) / kChunk;
  for (int number = 1; number <= chunks; ++number) {
    const bool last = number == chunks;
    const int at = (number - 1) * kChunk;
    t->setArqTimeOut();
    // Marks the place of the piece: 0 for the first, 1 for a middle one, 2 for the last. Three
    // pieces go as 0, 1, 2 and two as 0, 2. A single piece is sent as 2, because the test for the
    // last comes first.
    t->write(last ? 2 : number == 1 ? 0 : 1);
    // Only the last piece can be shorter than kChunk; it takes what is left from `at` on.
    t->appendParameter(msg + at, std::min(kChunk, length - at));
    if (exchange(kEncryptionType, id, *t, kEncryptionTag) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond != 0) {
      Log::e(kEncryptionTag, "return frame with respond = %d", respond);
      return -4;
    }
    std::uint8_t bcd[2];
    // Each answer starts with the number of the piece in two BCD bytes, which shows that terminal
    // and phone are at the same place. If the bytes are missing, -1 matches no expected number and
    // leads to -3. Piece 10000 is expected back as 0 and piece 10001 as 1.
    const int counter =
        t->getFrameData(bcd, 2, 0, 2) == 2 ? static_cast<int>(ArqConverts::bcd2Dec(bcd, 2)) : -1;
    // The counter has four digits.
    if (counter != number % 10000) {
      Log::e(kEncryptionTag, "return frame Count = %d, expected %d", counter, number);
      return -3;
    }
    if (last) {
      const int dataLength = t->getFrameDataLen();
      // The last answer is the counter and the digest together, so exactly 22 bytes for SHA-1 and
      // 34 for SHA-256.
      if (dataLength != 2 + size) {
        Log::e(kEncryptionTag, "Frame data length != %d.", 2 + size);
        Log::e(kEncryptionTag, "unknown error: respond = %d ret = %d", respond, dataLength);
        return -5;
      }
      t->getFrameData(out, outLength, 2, size);
    }
  }
  return 0;
}

// ---- DES and triple DES with the caller's key ----

int ArqEncryptionCpp::desOperation(int mode, const std::uint8_t* key, int keyLength,
                                   const std::uint8_t* data, int dataLength, std::uint8_t* out,
                                   int outLength) {
  return cipherOperation(false, mode, key, keyLength, data, dataLength, out, outLength);
}

int ArqEncryptionCpp::des3Operation(int mode, const std::uint8_t* key, int keyLength,
                                    const std::uint8_t* data, int dataLength, std::uint8_t* out,
                                    int outLength) {
  return cipherOperation(true, mode, key, keyLength, data, dataLength, out, outLength);
}

// Runs DES and triple DES through one path; `triple` selects the command id, the key rules and the
// response codes that are told apart. The mode is passed on to the terminal as it is. The result
// is the number of bytes written to `out`.
int ArqEncryptionCpp::cipherOperation(bool triple, int mode, const std::uint8_t* key, int keyLength,
                                      const std::uint8_t* data, int dataLength, std::uint8_t* out,
                                      int outLength) {
  auto t = currentTransceiver(kEncryptionTag);
  if (!t) return -1;
  if (!key) {
    Log::e(kEncryptionTag, "Bad args: keybuf == null.");
    return -2;
  }
  // Triple DES takes a key of two or three 8-byte parts. Single DES below accepts any key of at
  // least 8 bytes, as only the first 8 are sent.
  if (triple && keyLength != 16 && keyLength != 24) {
    Log::e(kEncryptionTag, "Only 16/24-Bytes keylen allowed. keylen = %d", keyLength);
    return -2;
  }
  if (!triple && keyLength < 8) {
    Log::e(kEncryptionTag, "Bad args: keybuf.length = %d   < 8", keyLength);
    return -2;
  }
  if (!data) {
    Log::e(kEncryptionTag, "Bad args: databuf == null.");
    return -2;
  }
  // Nothing is padded here, so the caller has to bring whole 8-byte blocks: 16 bytes pass, 12 are
  // refused with a remainder of 4. Length 0 passes this test.
  if (dataLength < 0 || dataLength % 8 != 0) {
    Log::e(kEncryptionTag, "Bad args: datalen %% 8 = %d  != 0", dataLength % 8);
    return -2;
  }
  if (!out) {
    Log::e(kEncryptionTag, "Bad args: recbuf == null.");
    return -2;
  }
  t->setArqTimeOut();
  t->write(mode);
  // Single DES takes the key's first 8 bytes; triple DES the key behind its
  // length.
  if (triple) t->write(keyLength);
  t->appendParameter(key, triple ? keyLength : 8);
  t->appendParameter(data, dataLength);
  if (exchange(kEncryptionType, triple ? 0x04 : 0x03, *t, kEncryptionTag) < 0) return -1;
  const int respond = t->getFrameRespond();
  // The terminal has separate codes for a key it could not set (-3) and for a failed operation
  // (-4), and each cipher has its own pair of them.
  if (respond == (triple ? 0x0603 : 0x0601)) {
    Log::e(kEncryptionTag, triple ? "set 3des key failed." : "set des key failed.");
    return -3;
  }
  if (respond == (triple ? 0x0604 : 0x0602)) {
    Log::e(kEncryptionTag, triple ? "3des operation failed." : "des operation failed.");
    return -4;
  }
  const int length = t->getFrameDataLen();
  // Data is copied only for response code 0 and an answer that fits. Any other code, and an answer
  // longer than `out`, end in -5 with `out` unchanged.
  if (respond == 0 && length <= outLength) return t->getFrameData(out, outLength, 0, length);
  Log::e(kEncryptionTag, "unknown error: respond = %d   ret = %d", respond, length);
  return -5;
}

// ---- Under a key of the terminal ----

int ArqEncryptionCpp::checkedOut(const std::uint8_t* out, int outLength, const char* tag) {
  // Returns 0 or the result the caller is to pass on. Eight bytes are all that a MAC answer needs;
  // for answers of variable length this is only a lower bound, and encryptionTakeAll checks the
  // real length after the exchange.
  if (!out) {
    Log::e(tag, "Bad args: recbuf == null.");
    return -2;
  }
  if (outLength < 8) {
    Log::e(tag, "Bad args: recbuf.length = %d < 8", outLength);
    return -2;
  }
  return 0;
}

// Sends the request prepared in `t` and judges the response code. On 0 the answer is still held in
// `t`, and the caller copies it out in the form its command has.
int ArqEncryptionCpp::keyedAnswer(ArqTransceiver& t, std::uint8_t id, const char* tag) {
  if (exchange(kEncryptionType, id, t, tag) < 0) return -1;
  // Comes before the general test so that a code of the 0x83 kind keeps its own result and does
  // not become -3.
  if (const int code83 = t.check83TypeRespond()) return code83;
  const int respond = t.getFrameRespond();
  if (respond != 0) {
    Log::e(tag, "unknown error: respond = %d ret = %d", respond, 0);
    return -3;
  }
  return 0;
}

void ArqEncryptionCpp::appendPara(ArqTransceiver& t, const std::uint8_t* para, int paraLength) {
  // A null pointer or a length of 0 or less both mean "no extra parameter". The count is written
  // in either case, as 0x00 0x00 when there is none, so the frame keeps its layout; 16 bytes are
  // announced as 0x00 0x16.
  const int withPara = para && paraLength > 0 ? paraLength : 0;
  t.appendParameterDec2Bcd(withPara, 2);
  t.appendParameter(para, withPara);
}

int ArqEncryptionCpp::macCalculate(int index, const std::uint8_t* mac, int length,
                                   const std::uint8_t* para, int paraLength, std::uint8_t* out,
                                   int outLength) {
  // The flag `true` asks for an answer of exactly 8 bytes, so success is 0 here and not a count.
  return keyedCommand(0x05, kEncryptionTag, true, index, mac, length, para, paraLength, out,
                      outLength);
}

int ArqEncryptionCpp::commMac(int index, const std::uint8_t* mac, int length,
                              const std::uint8_t* para, int paraLength, std::uint8_t* out,
                              int outLength) {
  return keyedCommand(0x09, "commMac", true, index, mac, length, para, paraLength, out, outLength);
}

int ArqEncryptionCpp::trackEncrypt(int index, const std::uint8_t* input, int length,
                                   const std::uint8_t* para, int paraLength, std::uint8_t* out,
                                   int outLength) {
  // The flag `false` asks for an answer of variable length, so success is the byte count.
  return keyedCommand(0x07, kEncryptionTag, false, index, input, length, para, paraLength, out,
                      outLength);
}

int ArqEncryptionCpp::commDataEncrypt(int index, const std::uint8_t* data, int length,
                                      const std::uint8_t* para, int paraLength, std::uint8_t* out,
                                      int outLength) {
  return keyedCommand(0x0A, "commDataEncrypt", false, index, data, length, para, paraLength, out,
                      outLength);
}

// Common path of the MAC and data encryption commands. The request is the key index, the data
// behind its BCD length, then the extra parameter behind its own. `eightBytes` decides how the
// answer is read and with that what success looks like: 0 for a block of 8 bytes, otherwise the
// count.
int ArqEncryptionCpp::keyedCommand(std::uint8_t id, const char* tag, bool eightBytes, int index,
                                   const std::uint8_t* data, int length, const std::uint8_t* para,
                                   int paraLength, std::uint8_t* out, int outLength) {
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!data || length < 0) {
    Log::e(tag, "Bad args: macbuf == null.");
    return -2;
  }
  // The buffer is checked before the exchange, so a call that could not take its answer does not
  // reach the terminal.
  if (const int bad = checkedOut(out, outLength, tag)) return bad;
  t->setArqTimeOut();
  t->write(index);
  t->appendParameterDec2Bcd(length, 2);
  t->appendParameter(data, length);
  appendPara(*t, para, paraLength);
  if (const int failed = keyedAnswer(*t, id, tag)) return failed;
  return eightBytes ? encryptionTakeEight(*t, out, outLength, tag)
                    : encryptionTakeAll(*t, out, outLength, tag);
}

int ArqEncryptionCpp::pinCipherText(int index, const char* pin, const char* pan, std::uint8_t* out,
                                    int outLength) {
  auto t = currentTransceiver(kEncryptionTag);
  if (!t) return -1;
  if (!pin) {
    Log::e(kEncryptionTag, "Bad args: password == null.");
    return -2;
  }
  const int pinLength = static_cast<int>(std::strlen(pin));
  // The limits apply to the number of characters up to the terminating zero, 4 and 12 included.
  if (pinLength < 4 || pinLength > 12) {
    Log::e(kEncryptionTag, "Bad args: password.length = %d", pinLength);
    return -2;
  }
  const int panLength = pan ? static_cast<int>(std::strlen(pan)) : 0;
  // The card number goes behind a one-byte length, so 255 is the most that can be announced. A
  // missing number is sent as length 0.
  if (panLength > 255) {
    Log::e(kEncryptionTag, "Bad args: pan.length = %d", panLength);
    return -2;
  }
  if (!out) {
    Log::e(kEncryptionTag, "Bad args: retPin == null.");
    return -2;
  }
  if (outLength < 8) {
    Log::e(kEncryptionTag, "Bad args: retPin.length = %d", outLength);
    return -2;
  }
  t->setArqTimeOut();
  t->write(index);
  t->write(pinLength);
  // The PIN is appended as characters and not as BCD: "1234" follows its length 4 as 0x31 0x32
  // 0x33 0x34. The card number below has the same form.
  t->appendParameter(reinterpret_cast<const std::uint8_t*>(pin), pinLength);
  t->write(panLength);
  t->appendParameter(reinterpret_cast<const std::uint8_t*>(pan), panLength);
  if (const int failed = keyedAnswer(*t, 0x06, kEncryptionTag)) return failed;
  return encryptionTakeEight(*t, out, outLength, kEncryptionTag);
}

int ArqEncryptionCpp::commTrackEncrypt(int index, const char* track2, const char* track3,
                                       const std::uint8_t* para, int paraLength, std::uint8_t* out,
                                       int outLength) {
  constexpr const char* tag = "commTrackEncrypt";
  Log::e(tag, "commTrackEncrypt");
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  // A missing track counts as an empty one. Track 2 is required, so a length of 0 ends the call
  // with -2, while track 3 may be left out.
  const int length2 = track2 ? static_cast<int>(std::strlen(track2)) : 0;
  const int length3 = track3 ? static_cast<int>(std::strlen(track3)) : 0;
  if (length2 == 0) return -2;
  // Each track goes behind a one-byte length.
  if (length2 > kMaxTrackText || length3 > kMaxTrackText) {
    Log::e(tag, "Bad args: track2 length = %d, track3 length = %d (at most %d each)", length2,
           length3, kMaxTrackText);
    return -2;
  }
  if (const int bad = checkedOut(out, outLength, tag)) return bad;
  t->setArqTimeOut();
  t->write(index);
  // The outer length covers both texts and the one-byte length before each, hence the + 2. A track
  // 2 of 37 characters without a track 3 gives 39, sent as 0x00 0x39.
  t->appendParameterDec2Bcd(length2 + length3 + 2, 2);
  t->write(length2);
  t->appendParameter(reinterpret_cast<const std::uint8_t*>(track2), length2);
  // Written even when it is 0, because the outer length above has already counted this byte.
  t->write(length3);
  t->appendParameter(reinterpret_cast<const std::uint8_t*>(track3), length3);
  appendPara(*t, para, paraLength);
  if (const int failed = keyedAnswer(*t, 0x0B, tag)) return failed;
  return encryptionTakeAll(*t, out, outLength, tag);
}

// ---- ArqEncryption ----

ArqEncryption::ArqEncryption(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqEncryptionCpp>(arqInstallGroup(transmit))) {}

ArqEncryption::~ArqEncryption() = default;

// The digest is built in a local array and handed over only for result 0; after a failure
// returnData keeps what it held. An absent message reaches the digest as a null pointer and gives
// -2, an empty one is hashed.
int ArqEncryption::sha1(const Data& msg, Data& returnData) {
  std::uint8_t digest[20];
  const int result =
      pCppObj->sha1(encryptionBytes(msg), encryptionLength(msg), digest, sizeof digest);
  if (result == 0) returnData = platform::bytes::Bytes(digest, digest + sizeof digest);
  return result;
}

int ArqEncryption::sha256(const Data& msg, Data& returnData) {
  std::uint8_t digest[32];
  const int result =
      pCppObj->sha256(encryptionBytes(msg), encryptionLength(msg), digest, sizeof digest);
  if (result == 0) returnData = platform::bytes::Bytes(digest, digest + sizeof digest);
  return result;
}

int ArqEncryption::desOperationMode(int mode, const Data& key, const Data& data, Data& returnData) {
  // The answer goes through a local buffer, so returnData changes only when at least one byte came
  // back.
  std::uint8_t scratch[kEncryptionReceive];
  const int result =
      pCppObj->desOperation(mode, encryptionBytes(key), encryptionLength(key),
                            encryptionBytes(data), encryptionLength(data), scratch, sizeof scratch);
  encryptionHandBack(result, scratch, returnData);
  return result;
}

int ArqEncryption::des3OperationMode(int mode, const Data& key, const Data& data,
                                     Data& returnData) {
  std::uint8_t scratch[kEncryptionReceive];
  const int result = pCppObj->des3Operation(mode, encryptionBytes(key), encryptionLength(key),
                                            encryptionBytes(data), encryptionLength(data), scratch,
                                            sizeof scratch);
  encryptionHandBack(result, scratch, returnData);
  return result;
}

int ArqEncryption::macCalculateIndex(int index, const Data& mac, const Data& para,
                                     Data& returnData) {
  // Eight bytes are exactly what checkedOut asks for and what the answer must have, so the whole
  // block is returned on result 0.
  std::uint8_t block[8];
  const int result =
      pCppObj->macCalculate(index, encryptionBytes(mac), encryptionLength(mac),
                            encryptionBytes(para), encryptionLength(para), block, sizeof block);
  if (result == 0) returnData = platform::bytes::Bytes(block, block + 8);
  return result;
}

int ArqEncryption::pinCipherTextIndex(int index, const std::optional<std::string>& password,
                                      const std::optional<std::string>& pan, Data& returnData) {
  std::uint8_t block[8];
  // An absent password becomes a null pointer and is refused with -2, whereas an absent card
  // number is allowed. Both texts are measured up to their first zero character, not by the size
  // of the string.
  const int result = pCppObj->pinCipherText(index, password ? password->c_str() : nullptr,
                                            pan ? pan->c_str() : nullptr, block, sizeof block);
  if (result == 0) returnData = platform::bytes::Bytes(block, block + 8);
  return result;
}

// Takes the track data as ready bytes and sends them unchanged, unlike commTrackEncrypt, which
// converts two texts and frames them separately.
int ArqEncryption::trackEncryptIndex(int index, const Data& input, const Data& para, Data& retrun) {
  std::uint8_t scratch[kEncryptionReceive];
  const int result =
      pCppObj->trackEncrypt(index, encryptionBytes(input), encryptionLength(input),
                            encryptionBytes(para), encryptionLength(para), scratch, sizeof scratch);
  encryptionHandBack(result, scratch, retrun);
  return result;
}

int ArqEncryption::commMac(int index, const Data& mac, const Data& para, Data& returnData) {
  std::uint8_t block[8];
  const int result =
      pCppObj->commMac(index, encryptionBytes(mac), encryptionLength(mac), encryptionBytes(para),
                       encryptionLength(para), block, sizeof block);
  if (result == 0) returnData = platform::bytes::Bytes(block, block + 8);
  return result;
}

int ArqEncryption::commDataEncrypt(int index, const Data& iData, const Data& para,
                                   Data& returnData) {
  // Unlike commMac above, this command answers with a variable length, so it needs the large
  // buffer and returns a count.
  std::uint8_t scratch[kEncryptionReceive];
  const int result = pCppObj->commDataEncrypt(index, encryptionBytes(iData),
                                              encryptionLength(iData), encryptionBytes(para),
                                              encryptionLength(para), scratch, sizeof scratch);
  encryptionHandBack(result, scratch, returnData);
  return result;
}

int ArqEncryption::commTrackEncrypt(int index, const std::optional<std::string>& withTk2,
                                    const std::optional<std::string>& withTk3, const Data& para,
                                    Data& retrun) {
  // These hold the converted texts until the call below is over, since it is given pointers into
  // them.
  std::optional<std::string> track2;
  std::optional<std::string> track3;
  // Each track is converted only if it is present, so an absent track stays absent and only a
  // failed conversion gives -2, before the terminal is involved. Digits and other ASCII characters
  // keep their single byte in GB18030; other characters take two or four, and the length limit of
  // the inner method counts those bytes.
  if ((withTk2 && !(track2 = platform::encoding::toGB18030(*withTk2))) ||
      (withTk3 && !(track3 = platform::encoding::toGB18030(*withTk3)))) {
    Log::e("commTrackEncrypt", "Bad args: a track text is not UTF-8.");
    return -2;
  }
  std::uint8_t scratch[kEncryptionReceive];
  const int result = pCppObj->commTrackEncrypt(
      index, track2 ? track2->c_str() : nullptr, track3 ? track3->c_str() : nullptr,
      encryptionBytes(para), encryptionLength(para), scratch, sizeof scratch);
  encryptionHandBack(result, scratch, retrun);
  return result;
}
