/*
 * Builds the key store requests, checks their arguments and translates the terminal's refusals
 * into results that differ by command. A request is written field by field into the current
 * transceiver, exchanged, and its reply passed to one shared function that looks the response code
 * up in the command's result table; commands that return data read it only after that function
 * gives 0. Arguments are checked before the first field is written, so a rejected call sends
 * nothing. The wrapper class at the end turns optional byte objects into pointers and lengths, and
 * copies replies back through scratch buffers.
 */
#include "readers/terminal/arq/arq_key_rel.h"

#include <tuple>

#include "readers/terminal/arq/arq_converts.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_transceiver.h"

namespace {

constexpr std::uint8_t kKeyStoreType = 0x0A;

// What a command gives for each refusal of the terminal.
struct KeyStoreResults {
  // With this set, the 0x83 codes are tested before the table is used; otherwise such a code ends
  // up in `other`.
  bool checks83;  // the 0x83 class has its own results
  int keyType;    // 0x0A01
  int groupId;    // 0x0A02
  int workType;   // 0x0A03
  int keyLength;  // 0x0A04
  int keyInject;  // 0x0A05
  int crlInject;  // 0x0A06
  int other;
};

// 0 for response code 0, else the command's result for the code (logged).
int keyStoreFailure(const ArqTransceiver& t, const KeyStoreResults& results, const char* tag) {
  // This test has to come first, because the switch knows no 0x83 code and would report it as
  // unknown. For 0x8305 the result is -3005, whatever the rest of the table says.
  if (results.checks83) {
    if (const int code83 = t.check83TypeRespond()) return code83;
  }
  const int respond = t.getFrameRespond();
  switch (respond) {
    case 0: return 0;
    case 0x0A01: Log::e(tag, "invalid key type."); return results.keyType;
    case 0x0A02: Log::e(tag, "invalid key group id."); return results.groupId;
    case 0x0A03: Log::e(tag, "invalid Work key type."); return results.workType;
    case 0x0A04: Log::e(tag, "invalid key length."); return results.keyLength;
    case 0x0A05: Log::e(tag, "Key Inject Fail"); return results.keyInject;
    case 0x0A06: Log::e(tag, "Crl Inject Fail"); return results.crlInject;
    default: Log::e(tag, "unknown error: respond = %d", respond); return results.other;
  }
}

// The tables are filled by position, so a value moved by one place changes the meaning of a result
// without any compile error. The order is that of the fields above: the 0x83 flag, the codes
// 0x0A01 to 0x0A06, then the rest.
constexpr KeyStoreResults kClearAllResults{false, -2, -2, -2, -2, -2, -2, -2};
constexpr KeyStoreResults kGroupResults{true, -2, -3, -4, -4, -4, -4, -4};  // clear one, set current
// The results for key length and work type are swapped between main and work keys: 0x0A04 gives -5
// here and -6 in the next table, where -5 stands for 0x0A03.
constexpr KeyStoreResults kMainKeyResults{true, -3, -4, -6, -5, -6, -6, -6};
constexpr KeyStoreResults kWorkKeyResults{true, -3, -4, -5, -6, -7, -7, -7};  // and DUKPT
constexpr KeyStoreResults kReadResults{true, -3, -3, -3, -3, -3, -3, -3};      // current group, KSN
constexpr KeyStoreResults kStatusResults{true, -3, -4, -5, -5, -5, -5, -5};
// In the two injection tables -2 is kept for the failure of that very procedure: 0x0A05 for keys
// here, 0x0A06 for the CRL in the next one.
constexpr KeyStoreResults kKeyInjectResults{false, -3, -3, -3, -3, -2, -3, -3};
constexpr KeyStoreResults kCrlInjectResults{false, -3, -3, -3, -3, -3, -2, -3};

// Length, check data and the check value's first 4 bytes; or the single
// byte 0 without check data.
void appendCheckBlock(ArqTransceiver& t, bool withCheck, const std::uint8_t* checkData,
                      int checkDataLength, const std::uint8_t* checkValue) {
  // The zero takes the place of the length, so the block is present in the request even when there
  // is nothing to check.
  if (!withCheck) {
    t.write(0);
    return;
  }
  // Callers must have made sure that the length fits one byte and that checkValue has 4 readable
  // bytes; neither is tested here.
  t.write(checkDataLength);
  t.appendParameter(checkData, checkDataLength);
  t.appendParameter(checkValue, 4);
}

// A one-byte length must hold the length.
bool keyStoreFitsByte(int length) { return length >= 0 && length <= 255; }

}  // namespace

int ArqKeyRelCpp::clearAllKeyGroups() {
  constexpr const char* tag = "ArqKeyRelCpp.clearAllKeyGroups";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut();
  if (exchange(kKeyStoreType, 0x01, *t, tag) < 0) return -1;
  return keyStoreFailure(*t, kClearAllResults, tag);
}

// Takes the same two address bytes and the same result table as setCurKeyGroup; the command number
// tells them apart.
int ArqKeyRelCpp::clearSpeKeyGroup(int fid, int gid) {
  constexpr const char* tag = "ArqKeyRelCpp.clearSpeKeyGroup";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut();
  t->write(fid);
  t->write(gid);
  if (exchange(kKeyStoreType, 0x02, *t, tag) < 0) return -1;
  return keyStoreFailure(*t, kGroupResults, tag);
}

int ArqKeyRelCpp::importMainKeyGroup(int fid, int gid, const std::uint8_t* keys, int keyLength,
                                     const std::uint8_t* checkData, int checkDataLength,
                                     const std::uint8_t* checkValue) {
  // A main key has no type. The 0 only fills the parameter, and importKey doesn't write it when
  // `work` is false.
  return importKey(false, fid, gid, 0, keys, keyLength, checkData, checkDataLength, checkValue);
}

int ArqKeyRelCpp::importWorkKeyGroup(int fid, int gid, int type, const std::uint8_t* keys,
                                     int keyLength, const std::uint8_t* checkData,
                                     int checkDataLength, const std::uint8_t* checkValue) {
  return importKey(true, fid, gid, type, keys, keyLength, checkData, checkDataLength, checkValue);
}

// Serves both kinds of key: `work` selects the log tag, the extra type byte, the command number
// and the result table. A 16-byte main key with 8 bytes of check data makes a request of 32 bytes:
// fid, gid, the length 16, the key, the length 8, the check data and 4 bytes of check value.
int ArqKeyRelCpp::importKey(bool work, int fid, int gid, int type, const std::uint8_t* keys,
                            int keyLength, const std::uint8_t* checkData, int checkDataLength,
                            const std::uint8_t* checkValue) {
  const char* tag = work ? "ArqKeyRelCpp.importWorkKeyGroup" : "ArqKeyRelCpp.importMainKeyGroup";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  // The length is tested before the pointer, so an absent key, which arrives with length 0, is
  // reported as a bad length.
  if (keyLength != 8 && keyLength != 16) {
    Log::e(tag, work ? "bad args: keyLen = %d" : "bad args: keylen = %d", keyLength);
    return -2;
  }
  if (!keys) {
    Log::e(tag, work ? "Bad args: keybuf == null" : "Bad args: keybuf == null.");
    return -2;
  }
  // Check data without bytes counts as no check data, and then a missing check value is no error.
  const bool withCheck = checkData && checkDataLength > 0;
  if (withCheck && !checkValue) {
    Log::e(tag, "Bad args: checkValue == null");
    return -2;
  }
  if (withCheck && !keyStoreFitsByte(checkDataLength)) {
    Log::e(tag, "Bad args: check data length = %d", checkDataLength);
    return -2;
  }
  t->setArqTimeOut();
  t->write(fid);
  t->write(gid);
  // The type byte comes between the group address and the key length, and only in the work key
  // request.
  if (work) t->write(type);
  t->write(keyLength);
  t->appendParameter(keys, keyLength);
  appendCheckBlock(*t, withCheck, checkData, checkDataLength, checkValue);
  if (exchange(kKeyStoreType, work ? 0x04 : 0x03, *t, tag) < 0) return -1;
  return keyStoreFailure(*t, work ? kWorkKeyResults : kMainKeyResults, tag);
}

int ArqKeyRelCpp::setCurKeyGroup(int fid, int gid) {
  constexpr const char* tag = "ArqKeyRelCpp.setCurKeyGroup";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut();
  t->write(fid);
  t->write(gid);
  if (exchange(kKeyStoreType, 0x05, *t, tag) < 0) return -1;
  return keyStoreFailure(*t, kGroupResults, tag);
}

int ArqKeyRelCpp::getCurKeyGroup(std::uint8_t* buffer, int capacity) {
  constexpr const char* tag = "ArqKeyRelCpp.getCurKeyGroup";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!buffer) {
    Log::e(tag, "Bad args: retbuf == null.");
    return -2;
  }
  t->setArqTimeOut();
  if (exchange(kKeyStoreType, 0x06, *t, tag) < 0) return -1;
  if (const int failure = keyStoreFailure(*t, kReadResults, tag)) return failure;
  // Both the reported length and the number of bytes copied must be 2, so a longer reply is
  // refused and not cut down to its start.
  if (t->getFrameDataLen() == 2 && t->getFrameData(buffer, capacity, 0, 2) == 2) return 0;
  Log::e(tag, "Got Frame data length failed.");
  return -3;
}

int ArqKeyRelCpp::getKeyGroupStatus(int fid, int gid, std::uint8_t* status) {
  constexpr const char* tag = "ArqKeyRelCpp.getKeyGroupStatus";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!status) {
    Log::e(tag, "Bad args: stabuf == null.");
    return -2;
  }
  t->setArqTimeOut();
  t->write(fid);
  t->write(gid);
  if (exchange(kKeyStoreType, 0x07, *t, tag) < 0) return -1;
  if (const int failure = keyStoreFailure(*t, kStatusResults, tag)) return failure;
  const int length = t->getFrameDataLen();
  if (length == 1 && t->getFrameData(status, 1, 0, 1) == 1) return 0;
  Log::e(tag, "Got frame data length = %d != 1", length);
  return -5;
}

namespace {

// The count the terminal reports after an injection: 4 bytes of BCD.
int keyStoreInjectionCount(ArqTransceiver& t, const char* tag) {
  // Four BCD bytes hold eight decimal digits, at most 99,999,999, which an int can carry. The
  // bytes 00 00 01 25 give 125.
  std::uint8_t bcd[4];
  if (t.getFrameData(bcd, 4, 0, 4) == 4) return static_cast<int>(ArqConverts::bcd2Dec(bcd, 4));
  Log::e(tag, "Got Frame data length failed.");
  return -3;
}

}  // namespace

int ArqKeyRelCpp::keyInjection() {
  constexpr const char* tag = "ArqKeyRelCpp.keyInjection";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  // The waiting time is given explicitly, 90,000 ms, because the reply comes only when the
  // terminal's own procedure has ended. The other key store commands, apart from crlInjection, use
  // the default.
  t->setArqTimeOut(90'000);
  if (exchange(kKeyStoreType, 0x08, *t, tag) < 0) return -1;
  if (const int failure = keyStoreFailure(*t, kKeyInjectResults, tag)) return failure;
  // The count is the result itself, so a result of 0 or more means success here and not just 0.
  return keyStoreInjectionCount(*t, tag);
}

int ArqKeyRelCpp::crlInjection() {
  constexpr const char* tag = "ArqKeyRelCpp.crlInjection";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  t->setArqTimeOut(90'000);
  if (exchange(kKeyStoreType, 0x09, *t, tag) < 0) return -1;
  if (const int failure = keyStoreFailure(*t, kCrlInjectResults, tag)) return failure;
  return keyStoreInjectionCount(*t, tag);
}

// The key and the KSN each carry a check block of their own, and either may be left out. With a
// 16-byte key, a 10-byte KSN and no check data the request has 31 bytes: gid, 16, the key, 0, 10,
// the KSN, 0.
int ArqKeyRelCpp::importDukptKeyGroup(int gid, const std::uint8_t* key, int keyLength,
                                      const std::uint8_t* checkData, int checkDataLength,
                                      const std::uint8_t* checkValue, int checkValueLength,
                                      const std::uint8_t* ksn, int ksnLength,
                                      const std::uint8_t* ksnCheckData, int ksnCheckDataLength,
                                      const std::uint8_t* ksnCheckValue,
                                      int ksnCheckValueLength) {
  constexpr const char* tag = "ArqKeyRelCpp.importDukptKeyGroup";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!key) {
    Log::e(tag, "Bad args: keybuf == null");
    return -2;
  }
  if (keyLength != 16 && keyLength != 32) {
    Log::e(tag, "bad args: keyLen = %d", keyLength);
    return -2;
  }
  if (!ksn) {
    Log::e(tag, "Bad args: ksn == null");
    return -2;
  }
  // Check data counts when it has bytes: a length of 0 followed by a check
  // value would read, on the terminal's side, as "no check data" followed
  // by stray bytes.
  const bool keyChecked = checkData && checkDataLength > 0;
  const bool ksnChecked = ksnCheckData && ksnCheckDataLength > 0;
  // Both check values go through the same tests, the key's first. A value that belongs to unused
  // check data is skipped, so it may be null or short.
  for (const auto& [checked, value, valueLength] :
       {std::tuple{keyChecked, checkValue, checkValueLength},
        std::tuple{ksnChecked, ksnCheckValue, ksnCheckValueLength}}) {
    if (!checked) continue;
    if (!value) {
      Log::e(tag, "Bad args: checkValue == null");
      return -2;
    }
    // appendCheckBlock reads 4 bytes from the value without knowing its length, so a shorter one
    // would be read past its end. Bytes after the fourth are accepted but not sent.
    if (valueLength < 4) {
      Log::e(tag, "Bad args: checkValue.length < 4");
      return -2;
    }
  }
  // The lengths are written as single bytes while the data is appended in full. A length of 300
  // could not be told to the terminal, which would then take the remaining bytes for the next
  // field. The check data lengths matter only when that data is sent.
  if (!keyStoreFitsByte(ksnLength) || (keyChecked && !keyStoreFitsByte(checkDataLength)) ||
      (ksnChecked && !keyStoreFitsByte(ksnCheckDataLength))) {
    Log::e(tag, "Bad args: ksn length = %d, check data lengths = %d, %d", ksnLength,
           checkDataLength, ksnCheckDataLength);
    return -2;
  }
  t->setArqTimeOut();
  t->write(gid);
  t->write(keyLength);
  t->appendParameter(key, keyLength);
  appendCheckBlock(*t, keyChecked, checkData, checkDataLength, checkValue);
  // The KSN follows the whole key part, check block included; the terminal finds it by walking
  // over the lengths, so this order must stay.
  t->write(ksnLength);
  t->appendParameter(ksn, ksnLength);
  appendCheckBlock(*t, ksnChecked, ksnCheckData, ksnCheckDataLength, ksnCheckValue);
  if (exchange(kKeyStoreType, 0x0A, *t, tag) < 0) return -1;
  return keyStoreFailure(*t, kWorkKeyResults, tag);
}

int ArqKeyRelCpp::getCurrKsn(std::uint8_t* buffer, int capacity) {
  constexpr const char* tag = "ArqKeyRelCpp.getCurrKsn";
  auto t = currentTransceiver(tag);
  if (!t) return -1;
  if (!buffer) {
    Log::e(tag, "Bad args: retbuf == null.");
    return -2;
  }
  t->setArqTimeOut();
  if (exchange(kKeyStoreType, 0x0B, *t, tag) < 0) return -1;
  if (const int failure = keyStoreFailure(*t, kReadResults, tag)) return failure;
  // The KSN is read from offset 1, and the byte before it is not part of the result. A reply of 11
  // bytes therefore returns 10.
  const int length = t->getFrameDataLen();
  // Without this test an empty reply would ask for -1 bytes below.
  if (length == 0) {
    Log::e(tag, "Got Frame data length failed.");
    return -1;
  }
  if (t->getFrameData(buffer, capacity, 1, length - 1) == length - 1) return length - 1;
  Log::e(tag, "Got Frame data length failed.");
  return -3;
}

// ---- ArqKeyRel ----

namespace {

// The bytes of an optional data object: none when absent, a valid pointer
// (to no bytes) when present and empty.
const std::uint8_t* keyStoreBytes(const ArqKeyRel::Data& data) {
  // A vector without elements may return a null data pointer, which the commands would take for an
  // absent object. The static byte gives them an address that stays valid after the return; it is
  // never read, since the length passed along is 0.
  static const std::uint8_t kNoBytes = 0;
  if (!data) return nullptr;
  return data->empty() ? &kNoBytes : data->data();
}

int keyStoreLength(const ArqKeyRel::Data& data) {
  return data ? static_cast<int>(data->size()) : 0;
}

// A check value must hold the 4 bytes that are sent of it.
bool keyStoreCheckValueMissing(const ArqKeyRel::Data& verify, const ArqKeyRel::Data& val) {
  // The import of main and work keys passes on no length for the check value, so this is the only
  // place where a short one can be noticed. Empty check data needs no value, in line with the rule
  // in importKey.
  return verify && !verify->empty() && (!val || val->size() < 4);
}

}  // namespace

ArqKeyRel::ArqKeyRel(const std::shared_ptr<DataTransmit>& transmit)
    : pCppObj(std::make_unique<ArqKeyRelCpp>(arqInstallGroup(transmit))) {}

ArqKeyRel::~ArqKeyRel() = default;

int ArqKeyRel::clearAllKeyGroups() { return pCppObj->clearAllKeyGroups(); }

int ArqKeyRel::clearSpeKeyGroupFid(int fid, int gid) { return pCppObj->clearSpeKeyGroup(fid, gid); }

int ArqKeyRel::importMainKeyGroupFid(int fid, int gid, const Data& keys, const Data& verify,
                                     const Data& val) {
  // This test runs before the transceiver is looked up, so a short check value gives -2 even when
  // the exchange could not have taken place.
  if (keyStoreCheckValueMissing(verify, val)) {
    Log::e("ArqKeyRel.importMainKeyGroup", "Bad args: checkValue.length < 4");
    return -2;
  }
  return pCppObj->importMainKeyGroup(fid, gid, keyStoreBytes(keys), keyStoreLength(keys),
                                     verify ? keyStoreBytes(verify) : nullptr,
                                     keyStoreLength(verify), verify ? keyStoreBytes(val) : nullptr);
}

int ArqKeyRel::importWorkKeyGroupFid(int fid, int gid, int type, const Data& keys,
                                     const Data& verify, const Data& val) {
  if (keyStoreCheckValueMissing(verify, val)) {
    Log::e("ArqKeyRel.importWorkKeyGroup", "Bad args: checkValue.length < 4");
    return -2;
  }
  return pCppObj->importWorkKeyGroup(fid, gid, type, keyStoreBytes(keys), keyStoreLength(keys),
                                     verify ? keyStoreBytes(verify) : nullptr,
                                     keyStoreLength(verify), verify ? keyStoreBytes(val) : nullptr);
}

int ArqKeyRel::setCurKeyGroupFid(int fid, int gid) { return pCppObj->setCurKeyGroup(fid, gid); }

int ArqKeyRel::getCurKeyGroup(Data& returnBuffer) {
  std::uint8_t scratch[1024];
  const int result = pCppObj->getCurKeyGroup(scratch, sizeof scratch);
  // Only the first 2 bytes of the scratch buffer have been filled on success; the rest is
  // uninitialized and must not be copied.
  if (result == 0) returnBuffer = platform::bytes::Bytes(scratch, scratch + 2);
  return result;
}

int ArqKeyRel::getKeyGroupStatusFid(int fid, int gid, std::uint8_t* returnStatus) {
  std::uint8_t status = 0;
  // A null returnStatus is handed on as null, so the command refuses it with -2. Hence a result of
  // 0 proves the pointer valid for the assignment below, and on failure the caller's byte stays
  // unchanged.
  const int result = pCppObj->getKeyGroupStatus(fid, gid, returnStatus ? &status : nullptr);
  if (result == 0) *returnStatus = status;
  return result;
}

int ArqKeyRel::keyInjection() { return pCppObj->keyInjection(); }

int ArqKeyRel::crlInjection() { return pCppObj->crlInjection(); }

int ArqKeyRel::importDukptKeyGroup(int gid, const Data& withStrKeyBuf, const Data& withStrCheckData,
                                   const Data& withStrCheckValue, const Data& withStrKsn,
                                   const Data& withStrKsnCheckData,
                                   const Data& withStrKsnCheckValue) {
  // No check value test is needed before this call, unlike for main and work keys: the value
  // lengths are passed along and tested there.
  return pCppObj->importDukptKeyGroup(
      gid, keyStoreBytes(withStrKeyBuf), keyStoreLength(withStrKeyBuf),
      keyStoreBytes(withStrCheckData), keyStoreLength(withStrCheckData),
      keyStoreBytes(withStrCheckValue), keyStoreLength(withStrCheckValue),
      keyStoreBytes(withStrKsn), keyStoreLength(withStrKsn), keyStoreBytes(withStrKsnCheckData),
      keyStoreLength(withStrKsnCheckData), keyStoreBytes(withStrKsnCheckValue),
      keyStoreLength(withStrKsnCheckValue));
}

int ArqKeyRel::getCurrKsn(Data& returnBuffer) {
  std::uint8_t scratch[100];
  const int result = pCppObj->getCurrKsn(scratch, sizeof scratch);
  // Zero is a success here too: it sets a present but empty object, whereas a negative result
  // leaves the caller's object alone.
  if (result >= 0) returnBuffer = platform::bytes::Bytes(scratch, scratch + result);
  return result;
}
