// The card steps of the flow: the magnetic-stripe read with the question
// for a swiped chip card, the chip step that runs the terminal's EMV kernel
// and reads the card's data elements, and the online result.
#include <cctype>

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "readers/terminal/arq/arq_emv.h"
#include "readers/terminal/arq/arq_icc.h"
#include "readers/terminal/arq/arq_key.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_magc.h"
#include "readers/terminal/emv_tlv.h"
#include "readers/terminal/error_code.h"
#include "readers/terminal/flog_card_impl.h"
#include "readers/terminal/tool.h"

namespace {

constexpr int kStepSwipeTimeOut = 15000;     // milliseconds the terminal waits for a swipe
constexpr int kStepQuestionKeyWait = 20000;  // milliseconds for the chip card question
constexpr int kStepTagTimeOut = 1000;        // milliseconds for each data element read
constexpr std::uint8_t kStepConfirmKey = 13;
constexpr std::uint8_t kStepEscapeKey = 27;
constexpr std::int32_t kStepIccDataError = -3;  // "获取icc数据错误"
constexpr const char* kStepCardPrompt = "请刷磁条卡或者插IC卡";
constexpr const char* kStepPinPrompt = "输入密码 ";
constexpr const char* kStepWorking = "正在交易中,请稍后....";
constexpr const char* kStepCancelled = "用户取消刷卡";
constexpr const char* kStepPinFailed = "加密密码错误";

// The 20 data elements of field 55, in the order they are asked for.
constexpr int kStepField55Tags[] = {0x9F26, 0x9F27, 0x9F10, 0x9F37, 0x9F36, 0x95,   0x9A,
                                    0x9C,   0x9F02, 0x5F2A, 0x82,   0x9F1A, 0x9F03, 0x9F33,
                                    0x9F34, 0x9F35, 0x9F1E, 0x84,   0x9F09, 0x9F41};

// A pass's answer of the PIN entry's failure class (0x83nn, -3000 - nn):
// its PIN entry on the keypad ended without a PIN.
bool stepPinEntryFailed(std::int32_t result) { return result <= -3000 && result >= -3255; }

std::string stepWithoutF(std::string text) {
  std::erase(text, 'F');
  return text;
}

// The packed digits of the account number: its hex text without the filler
// nibbles (anything but a decimal digit).
std::string stepAccountDigits(const std::array<std::uint8_t, 10>& account) {
  std::string digits;
  for (char c : dataToHexString(account))
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  return digits;
}

}  // namespace

std::int32_t FlogCardImpl::processMagcFlot() {
  MagcCard card;
  card.setReadFlag(7);
  card.setTimeout(kStepSwipeTimeOut);
  const auto reader = magc();
  const std::int32_t result = reader ? reader->magcRead(&card) : -1;
  // A swipe after a stop belongs to no flow.
  if (!transFlag) return 3;
  if (result == -5) {
    backOnErr(-100, kStepCancelled);
    return 1;
  }
  // No answer, or none that reads as a card.
  if (result == -1) return kStepNoExchange;
  if (result != 0) return result > 0 ? -result : result;
  const auto& track2 = card.getTrack2Data();
  if (!track2 || track2->empty()) return -1;
  const std::string cardNo = stepAccountDigits(card.getMainAccount());
  if (myReadCardNo) {
    transBeginShow(myTransType, platform::format("主账号：\n%@", cardNo), 0, myReadCardNo);
    if (auto l = listener()) l->onBankCardNo(cardNo, true);
    stopFlotCard(false);
    return 1;
  }
  const char service = static_cast<char>(card.getSvr()[0]);
  if (service == '2' || service == '6') {
    const std::int32_t answer = processDownTrans();
    if (answer == -1) return 3;
    if (answer == 2) {
      transBeginShow(myTransType, kStepCardPrompt, flowAmount(), myReadCardNo);
      showIccAlert = true;
      return -1;
    }
  }
  transBeginShow(myTransType, platform::format("请确认卡号,卡号：\n%@", cardNo), 0, myReadCardNo);
  if (auto l = listener()) l->onBankCardNo(cardNo, false);
  const std::int32_t protection = desMagcData(cardNo, card.getExpireDate(), *track2, card.getTrack3Data());
  if (protection < 0 && transFlag) {
    // The track encryption failed (nothing is reported): the flow waits
    // for the next card, which may be a chip card, so the kernel stays.
    transBeginShow(myTransType, kStepCardPrompt, flowAmount(), myReadCardNo);
    return 1;
  }
  {
    // The online result of a stripe card goes to no kernel.
    std::lock_guard lock(lock_);
    mEmvLib.reset();
  }
  return 1;
}

std::int32_t FlogCardImpl::processDownTrans() {
  transBeginShow(myTransType, "提示:请确认此卡是否纯磁条卡,如果为纯磁条卡请按确认键继续交易", 0,
                 myReadCardNo);
  std::uint8_t key = 0;
  if (!transFlag) return -1;
  const int waited = ArqKey(transmit()).getKey(&key, kStepQuestionKeyWait);
  if (!transFlag) return -1;
  if (waited != 0) {
    backOnErr(-99, "降权交易限制，请插入IC卡进行交易");
    return -1;
  }
  if (key == kStepConfirmKey) return 1;
  if (key == kStepEscapeKey) {
    backOnErr(-100, kStepCancelled);
    return -1;
  }
  onlyIccTrans = true;
  return 2;
}

std::int32_t FlogCardImpl::processIccFlot(std::int32_t type, const std::string& cash) {
  std::optional<Bytes> status;
  const auto slot = icc();
  const std::int32_t present = slot ? slot->iccPresent(status) : -1;
  if (!transFlag) return -1;
  if (present < 0) return present;
  if (!status || ((*status)[0] & 0x01) == 0) return -1;
  const bool contactless = ((*status)[4] & 0x01) != 0;
  // The pass takes the PIN on the terminal's keypad: the holder is asked
  // for it now.
  if (!myReadCardNo) transBeginShow(myTransType, kStepPinPrompt, flowAmount(), false);
  if (!transFlag) return -1;
  const std::int32_t result = startEmv(contactless ? 1 : 0, type, cash);
  if (!transFlag) return -1;
  if (result == kPinEscape) {
    // ESC at the pass's PIN entry: the cardholder cancelled.
    backOnErr(-100, kStepCancelled);
    return result;
  }
  if (result != 0) {
    // The pass's PIN entry failed (its time-out, above all) as the
    // stripe's PIN entry fails; anything else with the kernel's words.
    backOnErr(result, stepPinEntryFailed(result) ? kStepPinFailed : ErrorCode::showErrorMsg(result));
    return result;
  }
  retEmvDeal();
  return contactless ? -1 : 0;
}

std::int32_t FlogCardImpl::startEmv(std::int32_t mode, std::int32_t transType,
                                    const std::string& cash) {
  EmvParam param;
  param.setTransMode(mode);
  if (mode == 1) param.setRfTransId(1);
  param.setCash(platform::text::doubleValue(cash));
  param.setTransReqAmt(4);
  param.setTransType(transType);
  param.setForceOnline(true);
  param.setAccounSel(false);
  param.setTransEmvSeq(myReadCardNo ? 1 : 8);
  if (!myReadCardNo) {
    const Bytes pinParameter = stringToHexData(createIccPinKey());
    param.setPinAlgorithm(1);
    param.setPinParam(pinParameter.data(), static_cast<int>(pinParameter.size()));
  }
  const auto kernel = emvLib();
  if (!kernel) return -1;
  EmvReturn answer;
  {
    std::lock_guard lock(lock_);
    // A PIN block belongs to the pass that reported it.
    pin.reset();
    answer = mEmvReturn;
  }
  const std::int32_t result = kernel->startEmv(&param, &answer);
  std::lock_guard lock(lock_);
  mEmvReturn = answer;
  return result;
}

void FlogCardImpl::retEmvDeal() {
  std::int32_t transRet = 0;
  std::int32_t result = 0;
  {
    std::lock_guard lock(lock_);
    if (mEmvReturn.isPinExist()) {
      std::array<std::uint8_t, 8> block;
      std::copy(mEmvReturn.getPin(), mEmvReturn.getPin() + block.size(), block.begin());
      pin = block;
    }
    transRet = mEmvReturn.getTransRet();
    result = mEmvReturn.getResult();
  }
  switch (transRet) {
    case 0:
    case 3:
      readIccCardData();
      return;
    case 1:
    case 2:
      waitForNextCard();
      return;
    case 13:
      showTransResult(1, 0);
      return;
    case 14:
      showTransResult(2, 0);
      stopEmv(14);
      return;
    case -14:
      stopEmv(-14);
      onlyIccTrans = true;
      // The loop asks for the chip card unless it has done so already.
      if (showIccAlert) waitForNextCard();
      return;
    default:
      if (result < 0) {
        showTransResult(transRet, result);
      } else {
        waitForNextCard();
      }
      return;
  }
}

void FlogCardImpl::waitForNextCard() {
  // The PIN prompt of the pass gives way to the card prompt again.
  if (!myReadCardNo) transBeginShow(myTransType, kStepCardPrompt, flowAmount(), false);
}

void FlogCardImpl::readIccCardData() {
  const auto kernel = emvLib();
  if (!myReadCardNo) transBeginShow(myTransType, kStepWorking, 0, false);
  // A failed read ends the flow: an exchange that failed as such, any
  // other failure (the card left the slot, say) as the card data that
  // could not be read.
  const auto readFailed = [&](int result) {
    showTransResult(-1, result == -1 ? result : kStepIccDataError);
  };
  // One data element's value: its hex text; a failed read or an answer
  // without the element ends the flow.
  const auto element = [&](int tag) -> std::optional<std::string> {
    std::optional<Bytes> tlv;
    const int result = kernel ? kernel->getEmvData(1, &tag, tlv, kStepTagTimeOut) : -1;
    if (!transFlag) return std::nullopt;
    if (result < 0) {
      readFailed(result);
      return std::nullopt;
    }
    const auto value = tlv ? emvTlvValue(*tlv, static_cast<std::uint32_t>(tag)) : std::nullopt;
    if (!value) {
      Log::e(TAG, "The kernel's answer holds no element %X.", static_cast<unsigned>(tag));
      showTransResult(-1, kStepIccDataError);
      return std::nullopt;
    }
    return dataToHexString(*value);
  };

  const auto panText = element(0x5A);
  if (!panText) return;
  const std::string pan = stepWithoutF(*panText);
  if (pan.empty()) {
    showTransResult(-1, kStepIccDataError);
    return;
  }
  if (myReadCardNo) {
    transBeginShow(myTransType, platform::format("主账号：\n%@", pan), 0, myReadCardNo);
    if (auto l = listener()) l->onBankCardNo(pan, true);
    stopFlotCard(false);
    stopEmv(1);
    return;
  }
  if (auto l = listener()) l->onBankCardNo(pan, false);
  const auto panSer = element(0x5F34);
  if (!panSer) return;
  const auto expiry = element(0x5F24);
  if (!expiry) return;
  if (expiry->size() < 4) {
    // An expiry of fewer than four digits would shift every later field.
    Log::e(TAG, "Expiry date %s is too short.", expiry->c_str());
    showTransResult(-1, kStepIccDataError);
    return;
  }
  const auto track2Text = element(0x57);
  if (!track2Text) return;
  const std::string track2 = stepWithoutF(*track2Text);

  std::optional<Bytes> field55;
  const int read = kernel->getEmvData(static_cast<int>(std::size(kStepField55Tags)),
                                      kStepField55Tags, field55, kStepTagTimeOut);
  if (!transFlag) return;
  if (read < 0) {
    readFailed(read);
    return;
  }
  const std::string field55Text = field55 ? dataToHexString(*field55) : std::string();
  const std::string iccData = Tool::formatLenth(static_cast<int>(track2.size()), 2) + track2 +
                              Tool::formatLenth(static_cast<int>(field55Text.size()), 4) +
                              field55Text;
  desIccData(iccData, pan, *panSer, *expiry);
}

void FlogCardImpl::stopEmv(std::int32_t value) {
  if (const auto kernel = emvLib()) kernel->stopEmv(0, value == 1 ? 1 : 0);
}

void FlogCardImpl::sendPayResult(bool success, const std::string& reason,
                                 const std::uint8_t* filed55, int length) {
  transBeginShow(myTransType, reason, 0, false);
  EmvParam param;
  // The authorisation response code the kernel completes with: approved
  // or declined.
  param.setAuthRespCode(platform::bytes::view(success ? "00" : "05"), 0);
  if (success) param.setTransOnlineResult(1);
  const auto kernel = emvLib();
  if (length <= 0 || !kernel) return;
  if (!filed55 ||
      param.setRecvField55(platform::bytes::ByteView(filed55, static_cast<std::size_t>(length)), 0,
                           length) != 0) {
    Log::e(TAG, "Field 55 of %d bytes is not sent.", length);
    return;
  }
  EmvReturn answer;
  {
    std::lock_guard lock(lock_);
    answer = mEmvReturn;
  }
  kernel->startEmv(&param, &answer);
  std::lock_guard lock(lock_);
  mEmvReturn = answer;
}
