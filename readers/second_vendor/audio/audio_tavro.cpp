/*
 * Turns the facade's requests into vcom commands and vcom's callbacks into the facade's reports. A
 * request sends its command and then starts recording; the answer comes back through
 * onGetKsnCompleted, onDecodeCompleted or dataArrive, which hands a parsed record to replyArrived.
 * Two pieces of state link request and answer. The current reader type, set by the key serial
 * number reads and refined by the extended reply, picks both the command and the parser.
 * isGetCardNo_ decides whether a decoded swipe is reported as a card number or as card data.
 */
#include "readers/second_vendor/audio/audio_tavro.h"

#include "platform/foundation/singleton.h"
#include "platform/ui/alert.h"
#include "readers/facade/card_data_string.h"
#include "readers/facade/main_thread.h"
#include "readers/second_vendor/audio/tavro_commands.h"
#include "readers/second_vendor/audio/vcom.h"
#include "server/models/model_qk_order.h"

namespace {

constexpr const char* kTavroWaitingText = "请刷卡";
constexpr const char* kTavroTimeoutText = "超时，请重试";
constexpr const char* kTavroKsnFailedText = "获取PSAM卡号失败";
constexpr const char* kTavroCardNoFailedText = "卡号获取失败";
constexpr const char* kTavroFormatText = "数据格式错误";
constexpr const char* kTavroPinOnReader = "000000";
constexpr int kTavroPrintPackageLength = 400;

// The swipe command's fixed control mode, random number and data.
constexpr int kTavroSwipeControl = 11;
// getCardNo_ passes this array and kTavroSwipeData with the lengths 3 and 8 written out, so a
// change of either size has to be made there too.
constexpr std::uint8_t kTavroSwipeRandom[] = {0x12, 0x34, 0x56};
constexpr std::uint8_t kTavroSwipeData[] = {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56};

// Card numbers of more than 8 characters are taken.
bool tavroCardNumberOk(const std::string& cardNo) { return cardNo.size() > 8; }

// The order number as the reader's 16 order bytes: each character's code
// less 18 as decimal text (a digit becomes its own code's hex digits), read
// as hex; zero bytes after a short number.
tavro::Bytes tavroOrderBytes(const std::string& orderId) {
  std::string text;
  // Two decimal digits per character keep the hex pairs in step: '7' has code 55, 55 - 18 = 37,
  // read as 0x37. That holds for codes 28 to 117.
  for (char c : orderId) text += std::to_string(static_cast<unsigned char>(c) - 18);
  tavro::Bytes bytes = tavro::hexToBytes(text, 16);
  bytes.resize(16, 0x00);
  return bytes;
}

}  // namespace

std::shared_ptr<AudioTavro> AudioTavro::sharedAudioPosInstance() {
  static platform::Singleton<AudioTavro> s;
  return s.get([] {
    auto adapter = std::make_shared<AudioTavro>();
    // initTavro calls shared_from_this, which needs an owning shared_ptr, so it cannot move into
    // the constructor.
    adapter->initTavro();
    return adapter;
  });
}

AudioTavro::AudioTavro() : AudioBaseManager(1) {}

void AudioTavro::initTavro() {
  auto api = vcom::getInstance();
  // The listener goes in before open, so it is in place for whatever opening reports.
  api->setEventListener(std::static_pointer_cast<AudioTavro>(shared_from_this()));
  api->open();
}

std::shared_ptr<vcom> AudioTavro::link() const { return vcom::getInstance(); }

void registerTavroAudioAdapter() {
  // The three types share one object, so the type in force is state (currentPosType), not a matter
  // of which adapter was fetched.
  for (int type : {1, 2, 3}) registerReaderAdapter(type, [] { return AudioTavro::sharedAudioPosInstance(); });
}

// ---- The adapter contract ----

void AudioTavro::setListener(std::weak_ptr<NVPOSDelegate> listener) {
  // detachOnMain leaves vcom without a listener, so a newly attached screen must put this adapter
  // back or no reply would reach it.
  link()->setEventListener(std::static_pointer_cast<AudioTavro>(shared_from_this()));
  AudioBaseManager::setListener(std::move(listener));
}

void AudioTavro::detachAtOnce() {
  AudioBaseManager::detachAtOnce();
  // Only the atomic flag is touched here; vcom is left to detachOnMain.
  isGetCardNo_.store(false);
}

void AudioTavro::detachOnMain() {
  AudioBaseManager::detachOnMain();
  auto api = link();
  // The listener is cleared before the command is given up, so nothing that abandonCommand reports
  // can come back to this adapter.
  api->setEventListener({});
  api->abandonCommand();
}

void AudioTavro::getKsn() { getKsn_(); }

void AudioTavro::getExtKsn() { getExtKsn_(); }

void AudioTavro::getCardNo() { getCardNo_(); }

void AudioTavro::getCardData() { getCardData_(); }

void AudioTavro::stopSwipe() { stopSwipe_(); }

void AudioTavro::getKsn_() {
  setCurrentPosType(1);
  auto api = link();
  // vcom is shared and getExtKsn_ leaves it in mode 1, so the plain read sets its own mode, and
  // does so before the request goes out.
  api->setMode(0, 0);
  api->Request_GetKsn();
  api->StartRec();
}

void AudioTavro::getExtKsn_() {
  // Type 2 is provisional: replyArrived changes it to 3 when the reply's hardware serial number
  // says so.
  setCurrentPosType(2);
  auto api = link();
  // FSK with the frame MAC out, the default coding back.
  api->setMode(1, 0);
  api->Request_GetExtKsn();
  api->StartRec();
}

void AudioTavro::getCardNo_() {
  // Type 1 gets the number through a full swipe with fixed values, and this flag makes
  // onDecodeCompleted report just the number. Types 2 and 3 have a command of their own, answered
  // in replyArrived.
  isGetCardNo_.store(true);
  auto api = link();
  const int type = currentPosType();
  if (type == 1) {
    api->startDetector(kTavroSwipeControl, kTavroSwipeRandom, 3, kTavroSwipeData, 8, 15);
  } else if (type == 2 || type == 3) {
    api->Request_GetCardNo(30);
  }
  api->StartRec();
}

void AudioTavro::getCardData_() {
  isGetCardNo_.store(false);
  auto api = link();
  // Ends any recording still running from an earlier read before the new command is sent; StartRec
  // below opens a fresh one.
  api->StopRec();
  auto order = ModelQKOrder::shareModelOrder();
  const std::string transLogo = order->transLogo();
  const tavro::Bytes orderBytes = tavroOrderBytes(order->orderId());
  const tavro::Bytes random = tavro::hexToBytes(transLogo);
  const int type = currentPosType();
  if (type == 1) {
    api->startDetector(kTavroSwipeControl, random, 3, orderBytes, 16, 15);
  } else if (type == 2 || type == 3) {
    std::string amount = std::to_string(order->realAmount());
    if (amount.empty()) amount = "0";
    // The amount travels as the characters of its decimal text, not as a binary number, so its
    // length is the count of characters.
    const tavro::Bytes cash(amount.begin(), amount.end());
    // At most 10 bytes of the log number are taken. Two hex digits make a byte, so the text
    // "123456" gives 3 bytes and the length 6 / 2 = 3.
    const tavro::Bytes shortRandom(random.begin(), random.begin() + static_cast<long>(std::min<std::size_t>(random.size(), 10)));
    api->Request_ExtCtrlConOper(1, 1, 1, 1, 31, shortRandom, static_cast<int>(transLogo.size() / 2), cash,
                                static_cast<int>(cash.size()), orderBytes, 16, 60);
  } else {
    return;
  }
  api->StartRec();
}

void AudioTavro::stopSwipe_() { link()->StopRec(); }

void AudioTavro::print(const std::vector<std::string>& lines, int pCnt) {
  auto api = link();
  if (api->rmPrint3(lines, pCnt, kTavroPrintPackageLength) == 0) {
    // The reader asks for the other packages one by one: it must be heard.
    api->StartRec();
    return;
  }
  // The alert is user interface and has to be shown on the main thread.
  readers::runOnMain([] {
    std::make_shared<ui::AlertView>("打印机出错，无法打印", "", std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
  });
}

std::optional<std::string> AudioTavro::stringToHexString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return characterHex(*text);
}

std::string AudioTavro::bin2hex(tavro::ByteView bytes, int len) { return vcom::HexValue(bytes, len); }

// ---- What vcom reports ----

void AudioTavro::onWaitingForCardSwipe() { didPOSStateTypeChange(1, kTavroWaitingText); }

void AudioTavro::onWaitingForCardSwipeForVemsa() { didPOSStateTypeChange(1, kTavroWaitingText); }

void AudioTavro::onTimeout() {
  // The reader's own time-out, or silence after it took the command: the
  // read is over.
  link()->StopRec();
  didPOSStateTypeChange(2, kTavroTimeoutText);
}

// Handles -3 and the positive codes; zero and the other negative codes are dropped without a
// report.
void AudioTavro::onError(int code, const std::string& ErrorMessage) {
  // The plain key serial number read that got no answer.
  if (code == -3) {
    didGetKsnFaield(kTavroKsnFailedText);
    return;
  }
  // The reader's refusals (a track it could not read, 129; a command it does
  // not know, 242; and the chip and command failures of the other codings)
  // end the read with their text.
  if (code > 0) {
    link()->StopRec();
    didPOSStateTypeChange(2, ErrorMessage);
  }
}

void AudioTavro::onGetKsnCompleted(const std::string& ksn) {
  if (ksn.size() == 36) {
    // Of the 36 characters, the first 4 and the last 16 are dropped; the 16 between them are the
    // number reported.
    didGetKsn(ksn.substr(4, 16));
  } else {
    didGetKsnFaield(kTavroKsnFailedText);
  }
}

void AudioTavro::onDecodeCompleted(const std::string&, const std::string& andKsn, const std::string& andencTracks,
                                   int, int, int, const std::string& andRandomNumber,
                                   const std::string& andCardNumber, const std::string&,
                                   const std::string& andExpiryDate, const std::string&, const std::string& andMac,
                                   const std::string&, int, const std::string&, const std::string&,
                                   const std::string&) {
  if (isGetCardNo_.load()) {
    if (tavroCardNumberOk(andCardNumber)) {
      didGetCardNo(andCardNumber);
    } else {
      didGetCardNoFaield(kTavroCardNoFailedText);
    }
    return;
  }
  // The fields are filled by position: tracks, random number, then key serial number, which is not
  // the order of the parameters above.
  TavroAudioSwipe swipe{andencTracks, andRandomNumber, andKsn, andCardNumber, andExpiryDate, andMac};
  if (auto data = cardDataTavroAudioSwipe(swipe)) {
    didGetCardData(*data);
  } else {
    didGetCardDataFaield(kTavroFormatText);
  }
}

void AudioTavro::dataArrive(const TavroResult* result, int Status) {
  // Recording stops first, whatever arrived. Without a record the status does not tell which
  // command failed, so -3, -2 and -1 are reported both as a failed key serial number and as an
  // ended read.
  link()->StopRec();
  if (!result) {
    switch (Status) {
      case -3:
        didGetKsnFaield(kTavroKsnFailedText);
        didPOSStateTypeChange(2, kTavroTimeoutText);
        return;
      case -2:
        didGetKsnFaield(kTavroKsnFailedText);
        didPOSStateTypeChange(2, "耳机未插入");
        return;
      case -1:
        didGetKsnFaield(kTavroKsnFailedText);
        didPOSStateTypeChange(2, kTavroFormatText);
        return;
      default:
        return;
    }
  }
  // The two command bytes become four hex digits: 0x03 0x00 gives "0300", the low byte of class
  // 0x0003 and sub-command 0x00.
  replyArrived(*result, tavro::bytesToHex(tavro::ByteView(result->command, 2)));
}

void AudioTavro::replyArrived(const TavroResult& r, const std::string& kind) {
  if (r.command[0] != 0 && kind == "0300") {
    if (r.cardNoLen > 0) {
      // The length comes from the reply, so it is capped at the size of the array.
      const std::string cardNo(reinterpret_cast<const char*>(r.cardNo),
                               static_cast<std::size_t>(std::min<int>(r.cardNoLen, sizeof r.cardNo)));
      if (tavroCardNumberOk(cardNo)) {
        didGetCardNo(cardNo);
      } else {
        didGetCardNoFaield(kTavroCardNoFailedText);
      }
      return;
    }
    // No return here: the status below still decides. 0x80 leaves the waiting text standing,
    // another non-zero status replaces it, and zero ends in the card number failure further down.
    didPOSStateTypeChange(1, kTavroWaitingText);
  }
  if (r.status != 0) {
    // 0x80 only says the reader took the command and waits for the card.
    if (r.status == 0x80) return;
    const std::string text = tavro::statusText(r.status);
    if (kind == "0280" || kind == "0200") didGetKsnFaield(text);
    didPOSStateTypeChange(2, text);
    return;
  }
  if (kind == "0280") {
    if (r.hardSerialNoLen >= 1) {
      const std::string serial = tavro::bytesToHex(
          tavro::ByteView(r.hardSerialNo, static_cast<std::size_t>(std::min<int>(r.hardSerialNoLen, sizeof r.hardSerialNo))));
      // Characters 4 and 5 are the third byte: "010217" gives "17" and so type 3. A reply without
      // a serial number leaves the type as it was.
      setCurrentPosType(serial.size() >= 6 && serial.substr(4, 2) == "17" ? 3 : 2);
    }
    // A negative length is raised to 0, since the cast would otherwise turn it into a huge size. A
    // number of 8 bytes gives the 16 digits asked for below.
    const std::string psam = tavro::bytesToHex(
        tavro::ByteView(r.psamNo, static_cast<std::size_t>(std::clamp<int>(r.psamNoLen, 0, sizeof r.psamNo))));
    if (psam.size() == 16) {
      didGetKsn(psam);
    } else {
      didGetKsnFaield("psam卡号获取失败");
    }
    return;
  }
  if (kind == "0300") {
    didGetCardNoFaield(kTavroCardNoFailedText);
    return;
  }
  if (kind == "0293" && r.rawLen > 0) {
    const std::string frame = tavro::bytesToHex(
        tavro::ByteView(r.rawData, static_cast<std::size_t>(std::min<int>(r.rawLen, sizeof r.rawData))));
    // The two parsers read different replies, so this relies on the type that the "0280" reply
    // settled earlier.
    auto data = currentPosType() == 2 ? cardDataTavroAudioReply(frame) : cardDataTavroAudioPrinterReply(frame);
    if (data) {
      didGetCardData(*data, std::string(kTavroPinOnReader));
    } else {
      didGetCardDataFaield(kTavroFormatText);
    }
  }
}
