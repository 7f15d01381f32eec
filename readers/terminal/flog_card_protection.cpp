// The protection of what the flow read: the terminal encrypts the track or
// chip data and the card number under its key 1, takes the PIN on its
// keypad and computes a MAC; the phone gives only random values and the
// transaction log number, and assembles the protected card data:
//
// stripe (type 2): 00, track 2 length, track 3 length, 04, identity length,
//   card number length, track ciphertext, its random, identity, card number
//   (ASCII), 0C, PIN block, its random, expiry (4 bytes as read), MAC, its
//   random;
// chip (type 1): chip ciphertext length (2 bytes), 04, 04, identity length,
//   card number ciphertext length, chip ciphertext, its random, identity,
//   card number ciphertext, its random, sequence number (3 ASCII digits),
//   0C, PIN block, its random, expiry (4 ASCII digits), MAC, its random.
//
// The MAC covers the ciphertext, its random, the PIN block, its random, the
// identity and the order id, with zero bytes to a multiple of 8.
#include "platform/foundation/format.h"
#include "readers/terminal/arq/arq_encryption.h"
#include "readers/terminal/arq/arq_input.h"
#include "readers/terminal/arq/arq_key.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/flog_card_impl.h"
#include "readers/terminal/tool.h"

namespace {

using ProtectBytes = platform::bytes::Bytes;

constexpr int kProtectKeyIndex = 1;
constexpr int kProtectConfirmWait = 5000;  // milliseconds to confirm the card number
constexpr std::uint8_t kProtectEscapeKey = 27;
constexpr std::uint8_t kProtectPinMarker = 0x0C;
constexpr std::size_t kProtectTrack2Digits = 48;
constexpr std::size_t kProtectBlockDigits = 16;
constexpr int kProtectMacDigits = 8;

// A hex text as bytes: none unless it is a non-empty, even number of hex
// digits (an answer cut or garbled must not shift the fields after it).
std::optional<ProtectBytes> protectHex(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return platform::bytes::hexDecode(text);
}

std::optional<ProtectBytes> protectHexAnswer(const std::optional<ProtectBytes>& answer) {
  if (!answer) return std::nullopt;
  return protectHex(platform::bytes::toString(*answer));
}

// The length field of n: n in hex, "0" in front up to `width` digits.
ProtectBytes protectLength(std::size_t n, int width) {
  return stringToHexData(Tool::formatLenth(static_cast<int>(n), width));
}

// A plaintext given as hex text: one "F" when its length is odd, then "0"
// digits up to a multiple of 16.
ProtectBytes protectPlaintext(std::string text) {
  if (text.size() % 2 != 0) text += 'F';
  const std::size_t tail = text.size() % kProtectBlockDigits;
  if (tail != 0) text += Tool::createZero(static_cast<int>(kProtectBlockDigits - tail));
  return stringToHexData(text);
}

}  // namespace

std::string FlogCardImpl::createIccPinKey() {
  const std::string random = Tool::createRandStr(8);
  std::lock_guard lock(lock_);
  iccDesPinRandom = random;
  return random + "FF" + myTransNo;
}

platform::bytes::Bytes FlogCardImpl::createPanSer(const std::string& panSer) {
  std::string digits = "000";
  if (panSer.size() == 2) digits = "0" + panSer;
  if (panSer.size() == 1) digits = "00" + panSer;
  return platform::bytes::fromString(digits);
}

platform::bytes::Bytes FlogCardImpl::processExpDate(const std::string& expDate) {
  return platform::bytes::fromString(expDate.size() < 5 ? expDate : expDate.substr(0, 4));
}

FlogCardImpl::Bytes FlogCardImpl::encryptionParameter(const std::string& random) const {
  return stringToHexData(random + "FF" + transNo());
}

std::optional<FlogCardImpl::Bytes> FlogCardImpl::terminalIdentity() {
  const auto l = listener();
  const std::optional<std::string> text = l ? l->getFlotDeviceInfo() : std::nullopt;
  return text ? protectHex(*text) : std::nullopt;
}

void FlogCardImpl::appendData(std::initializer_list<platform::bytes::ByteView> parts) {
  std::lock_guard lock(lock_);
  for (const auto& part : parts) dataBuffer.insert(dataBuffer.end(), part.begin(), part.end());
}

void FlogCardImpl::appendMac(std::initializer_list<platform::bytes::ByteView> parts) {
  std::lock_guard lock(lock_);
  for (const auto& part : parts) macBuffer.insert(macBuffer.end(), part.begin(), part.end());
}

std::int32_t FlogCardImpl::desMagcData(const std::string& cardNo,
                                       const std::array<std::uint8_t, 4>& expdate,
                                       const Bytes& track2Data,
                                       const std::optional<Bytes>& track3Data) {
  std::uint8_t key = 0;
  if (!transFlag) return 1;
  const int waited = ArqKey(transmit()).getKey(&key, kProtectConfirmWait);
  if (!transFlag) return 1;
  if (waited == 0 && key == kProtectEscapeKey) {
    backOnErr(-100, "用户取消刷卡");
    return 1;
  }

  const std::string trackRandom = Tool::createRandStr(8);
  std::string track2(track2Data.begin(), track2Data.end());
  if (track2.size() < kProtectTrack2Digits) track2.append(kProtectTrack2Digits - track2.size(), 'F');
  std::string track3;
  if (track3Data && !track3Data->empty()) {
    track3.assign(track3Data->begin(), track3Data->end());
    if (const std::size_t tail = track3.size() % kProtectBlockDigits)
      track3.append(kProtectBlockDigits - tail, 'F');
  }
  std::optional<Bytes> answer;
  const auto cipherGroup = encryption();
  const int encrypted =
      cipherGroup ? cipherGroup->commDataEncrypt(kProtectKeyIndex, stringToHexData(track2 + track3),
                                                 encryptionParameter(trackRandom), answer)
                  : -1;
  if (!transFlag) return 1;
  // A failed track encryption is not reported: the flow waits for the
  // next card.
  if (encrypted < 0) return encrypted;
  const auto cipher = protectHexAnswer(answer);
  if (!cipher) {
    Log::e(TAG, "The track encryption answered no hex text.");
    return -3;
  }
  const Bytes random = stringToHexData(trackRandom);
  appendData({Bytes{0x00}, protectLength(track2.size() / 2, 2), protectLength(track3.size() / 2, 2),
              protectLength(random.size(), 2)});

  const auto identity = terminalIdentity();
  if (!identity) {
    backOnErr(-1, "获取设备信息失败");
    return -1;
  }
  appendData({protectLength(identity->size(), 2), protectLength(cardNo.size(), 2), *cipher, random,
              *identity, platform::bytes::view(cardNo)});
  appendMac({*cipher, random});
  if (auto l = listener()) l->onBackTransStatus(kStatusTrackEncrypted);
  return startInputPin(cardNo, expdate);
}

std::int32_t FlogCardImpl::startInputPin(const std::string& cardNo,
                                         const std::array<std::uint8_t, 4>& expdate) {
  const std::string pinRandom = Tool::createRandStr(8);
  PinInput_II record;
  record.setX(53);
  record.setY(45);
  record.setType(1);
  record.setTimeOutS(40);
  record.setLimitLen(10);
  record.setPan(cardNo);
  transBeginShow(myTransType, "输入密码 ", flowAmount(), myReadCardNo);
  if (!transFlag) return 1;
  std::optional<Bytes> block;
  const int entered = ArqInput(transmit()).commPinInput(1, &record, encryptionParameter(pinRandom), block);
  if (!transFlag) return 1;
  if (entered == kPinEscape) {
    // ESC at the PIN: the cardholder cancelled.
    backOnErr(-100, "用户取消刷卡");
    return 1;
  }
  if (entered < 0 || !block) {
    backOnErr(entered, "加密密码错误");
    return entered;
  }
  transBeginShow(myTransType, "正在交易中,请稍后....", 0, myReadCardNo);
  const Bytes random = stringToHexData(pinRandom);
  appendData({Bytes{kProtectPinMarker}, *block, random, expdate});
  appendMac({*block, random});
  if (auto l = listener()) l->onBackTransStatus(kStatusPinEntered);
  return desMacData(2, cardNo);
}

std::int32_t FlogCardImpl::desIccData(const std::string& iccData, const std::string& pan,
                                      const std::string& panSer, const std::string& expdate) {
  const auto cipherGroup = encryption();
  // One encryption under key 1: the ciphertext, or the failure reported
  // with `format` (none when the flow was stopped meanwhile).
  std::int32_t failure = 0;
  const auto encrypt = [&](const Bytes& plain, const std::string& random,
                           const char* format) -> std::optional<Bytes> {
    std::optional<Bytes> answer;
    const int result = cipherGroup ? cipherGroup->commDataEncrypt(kProtectKeyIndex, plain,
                                                                  encryptionParameter(random), answer)
                                   : -1;
    if (!transFlag) {
      failure = 1;
      return std::nullopt;
    }
    auto cipher = result < 0 ? std::nullopt : protectHexAnswer(answer);
    if (!cipher) {
      failure = result < 0 ? result : -3;
      backOnErr(failure, platform::format(format, failure));
    }
    return cipher;
  };

  const std::string chipRandom = Tool::createRandStr(8);
  const auto chipCipher = encrypt(protectPlaintext(iccData), chipRandom, "加密ICC错误%d");
  if (!chipCipher) return failure;
  appendData({protectLength(chipCipher->size(), 4), Bytes{0x04}});

  const Bytes panPlain = protectPlaintext(Tool::formatLenth(static_cast<int>(pan.size()), 2) + pan);
  const std::string panRandom = Tool::createRandStr(8);
  appendData({protectLength(panRandom.size() / 2, 2)});
  const auto identity = terminalIdentity();
  if (!identity) {
    backOnErr(-1, "获取设备信息失败");
    return -1;
  }
  appendData({protectLength(identity->size(), 2)});
  const auto panCipher = encrypt(panPlain, panRandom, "卡号加密错误%d");
  if (!panCipher) return failure;
  appendData({protectLength(panCipher->size(), 2)});

  std::array<std::uint8_t, 8> pinBlock{};
  Bytes pinRandom;
  {
    std::lock_guard lock(lock_);
    // Without a PIN from this card's pass the block is eight zero bytes.
    if (pin) pinBlock = *pin;
    pinRandom = stringToHexData(iccDesPinRandom);
  }
  const Bytes chipRandomBytes = stringToHexData(chipRandom);
  appendData({*chipCipher, chipRandomBytes, *identity, *panCipher, stringToHexData(panRandom),
              createPanSer(panSer), Bytes{kProtectPinMarker}, pinBlock, pinRandom,
              processExpDate(expdate)});
  appendMac({*chipCipher, chipRandomBytes, pinBlock, pinRandom});
  desMacData(1, pan);
  return 1;
}

std::int32_t FlogCardImpl::desMacData(std::int32_t type, const std::string& cardNo) {
  const auto identity = terminalIdentity();
  if (!identity) {
    backOnErr(-1, "获取设备信息失败");
    return -1;
  }
  std::string input;
  {
    std::lock_guard lock(lock_);
    macBuffer.insert(macBuffer.end(), identity->begin(), identity->end());
    macBuffer.insert(macBuffer.end(), myOrderId.begin(), myOrderId.end());
    input = dataToHexString(macBuffer);
  }
  if (const std::size_t tail = input.size() % kProtectBlockDigits)
    input += Tool::createZero(static_cast<int>(kProtectBlockDigits - tail));

  const std::string macRandom = Tool::createRandStr(8);
  std::optional<Bytes> answer;
  const auto cipherGroup = encryption();
  int result = cipherGroup ? cipherGroup->commMac(kProtectKeyIndex, stringToHexData(input),
                                                  encryptionParameter(macRandom), answer)
                           : -1;
  if (!transFlag) return 1;
  std::optional<Bytes> mac;
  if (result >= 0) {
    // The MAC is 8 hex digits.
    mac = answer && answer->size() == kProtectMacDigits ? protectHexAnswer(answer) : std::nullopt;
    if (!mac) result = -3;
  }
  if (result < 0) {
    backOnErr(result, platform::format("加密MAC错误%d", result));
    return result;
  }

  std::string data;
  {
    std::lock_guard lock(lock_);
    if (!transFlag) return 1;
    const Bytes random = stringToHexData(macRandom);
    dataBuffer.insert(dataBuffer.end(), mac->begin(), mac->end());
    dataBuffer.insert(dataBuffer.end(), random.begin(), random.end());
    data = dataToHexString(dataBuffer);
  }
  if (auto l = listener()) l->onBackDesData(data, cardNo, type);
  stopFlotCard(false);
  return 1;
}
