// Amount entry: the amount, cashback, currency and transaction type
// checked and encoded, sent when the pad has asked for them or kept until
// it does; the parts of the amount command; the deferred set-amount error
// and confirm-amount request.
#include <algorithm>
#include <cstdlib>

#include "platform/foundation/format.h"
#include "readers/first_vendor/emv/global/currency_glyphs.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"

namespace {

using AmountBytes = platform::bytes::Bytes;

// The largest amount of 12 digits.
constexpr double kMaxTwelveDigits = 999999999999.0;

// The type byte of a global transaction type.
std::uint8_t transactionTypeByte(int type) {
  switch (type) {
    case GlobalEmvEnum_TransactionType_0:
      return 0x04;
    case GlobalEmvEnum_TransactionType_1:
      return 0x08;
    case GlobalEmvEnum_TransactionType_2:
      return 0x02;
    case GlobalEmvEnum_TransactionType_3:
      return 0x06;
    case GlobalEmvEnum_TransactionType_4:
      return 0x10;
    case GlobalEmvEnum_TransactionType_5:
      return 0x12;
    case GlobalEmvEnum_TransactionType_6:
      return 0x14;
    default:
      // A type outside the seven cases still gets a byte, and setAmount puts it into the data like
      // the others.
      return 0xFF;
  }
}

// An amount text read as a number, "," standing for ".".
double amountNumber(std::string text) {
  // "12,50" becomes "12.50" and reads as 12.5. strtod stops at the first character it cannot use
  // and gives 0 when nothing is readable, so a text that must be a real number has to go through
  // validateNumberForSetAmount first.
  std::replace(text.begin(), text.end(), ',', '.');
  return std::strtod(text.c_str(), nullptr);
}

// Twelve decimal digits as six BCD bytes.
AmountBytes bcdOf(const std::string& digits) { return GA_GenericAudioController::hexStringToBytes(digits); }

void appendTo(AmountBytes& out, const AmountBytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

// Records why an amount was refused and schedules the error callback; the caller still has to
// return false itself. With idle false the controller state is left alone, so a caller that wants
// kStateIdle must set it.
void DireRuz0Controller::failSetAmount(int errorType, const std::string& message, bool idle) {
  operationTake_ = ReaderRequestToken();
  if (idle) updateControllerState(kStateIdle);
  // Type and message are stored before the callback is scheduled, because the callback carries
  // neither and reads both back when it runs.
  setAmountErrorType_.store(errorType);
  record()->set(&DireRuz0CmdFields::setAmountErrorMessage, message);
  performSelector_onErrorForSetAmount();
}

// Runs all checks before anything is stored or submitted, so a refused call leaves the presets
// empty. True means that the data was handed to submit, not that the pad accepted it.
bool DireRuz0Controller::setAmount(const std::optional<std::string>& amount,
                                   const std::optional<std::string>& cashbackAmount, const std::string& currencyCode,
                                   int transactionType, const platform::Value& currencyCharacters) {
  // Wipes what an earlier call left, so that a refusal below cannot leave an old amount waiting to
  // be sent. The name of the last received command is read in the same update, and it decides
  // which command this call uses.
  const std::string received = record()->update([](DireRuz0CmdFields& f) {
    f.tempAmountDataDict = platform::Value::object();
    f.presetAmountCmdData.clear();
    f.presetAmountCmdDataWithCurrencyCharacters.clear();
    return f.currReceivedCmdName;
  });
  // 0x7C is for an amount the pad has not asked for. If the last command received was 0x05 or
  // 0x57, this call is the reply and goes out as 0x04.
  std::string command = "kCmdSet_ActiveSetAmount_0x7C";
  if (received == "kCmdSet_SetAmount_0x05") {
    command = "kCmdSet_SetAmount_0x04";
  } else if (received == "kCmdSet_DeviceReturnAmount_0x57") {
    // The flag separates a 0x57 request from a 0x05 one, since both are answered with 0x04. It is
    // cleared only in the final update, where the data to send is chosen.
    record()->set(&DireRuz0CmdFields::isRequestSetAmountByDevice, true);
    command = "kCmdSet_SetAmount_0x04";
  }
  if (!isPassedCheckingBeforeSendCommand(command)) return false;

  // The currency.
  if (!GA_GenericAudioController::isNumeric(currencyCode)) {
    failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 2", true);
    return false;
  }
  // The limit is on the value and the next check is on the length, so both are needed: "12345"
  // fails here, "36" fails below, and "036" passes both.
  if (std::strtod(currencyCode.c_str(), nullptr) >= 10000) {
    failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 1", true);
    return false;
  }
  if (currencyCode.size() <= 2) {
    failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3", true);
    return false;
  }
  // The number serves only for lookups, where "036" and "36" are the same. The text with its
  // leading zeros is what gets encoded later.
  const int code = std::atoi(currencyCode.c_str());
  const int minorUnit = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(code);
  // A negative minor unit is how the lookup reports a currency it does not know.
  if (minorUnit < 0) {
    failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput,
                  platform::format("GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '%@'.",
                                   currencyCode),
                  true);
    return false;
  }
  // Anything that is not an array counts as zero characters and is refused here.
  const std::size_t characterCount = currencyCharacters.is_array() ? currencyCharacters.size() : 0;
  if (characterCount == 0 || characterCount > 3) {
    failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should "
                  "between 1 and 3.",
                  true);
    return false;
  }

  // Amount and cashback.
  const std::uint8_t typeByte = transactionTypeByte(transactionType);
  // A missing amount becomes "0", which suits the types that carry no amount and is refused for
  // the others by the larger-than-zero check.
  const std::string amountText = amount.value_or("0");
  const std::string cashbackText = cashbackAmount.value_or("0");
  platform::Value parts = platform::Value::object();
  parts["transactionType"] = platform::format("%02X", static_cast<int>(typeByte));
  AmountBytes base;
  const std::string zeros(12, '0');
  // These two types carry no amount, so a positive one is an error and both amount fields are
  // filled with zeros.
  if (transactionType == GlobalEmvEnum_TransactionType_1 || transactionType == GlobalEmvEnum_TransactionType_3) {
    if (amountNumber(amountText) > 0) {
      failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType,
                    "GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType", true);
      return false;
    }
    parts["amount"] = zeros;
    parts["cashback"] = zeros;
    // Six bytes of amount and six of cashback, the same width as in the other branch, so the
    // fields that follow keep their positions.
    base.assign(12, 0x00);
  } else {
    if (!validateNumberForSetAmount(amountText, code)) {
      // The validator has already scheduled its error but does not touch the state, so going idle
      // is done here.
      updateControllerState(kStateIdle);
      return false;
    }
    const double amountValue = amountNumber(amountText);
    if (amountValue <= 0) {
      failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Amount must be larger than zero.", false);
      return false;
    }
    // With two decimal places 12.5 becomes "000000001250", which packs into the bytes 00 00 00 00
    // 12 50.
    const std::string amountDigits = appendLeadingZeroForSetAmount(amountValue, code);
    // The padding sets a minimum width, not a maximum. "999999999999" passes the validator, but
    // with two decimal places it grows to 99999999999900, which is 14 digits and would not fit six
    // bytes.
    if (amountDigits.size() >= 13) {
      failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount.", false);
      return false;
    }
    appendTo(base, bcdOf(amountDigits));
    parts["amount"] = amountDigits;
    // Only this type takes a cashback; the remaining types must come without one.
    if (transactionType == GlobalEmvEnum_TransactionType_2) {
      if (!validateNumberForSetAmount(cashbackText, code)) {
        updateControllerState(kStateIdle);
        return false;
      }
      const double cashbackValue = amountNumber(cashbackText);
      if (cashbackValue <= 0) {
        failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                      "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Cashback must be larger than zero.",
                      false);
        return false;
      }
      const double scale = minorUnit == 3 ? 1000 : (minorUnit == 2 ? 100 : 1);
      // Amount and cashback may each fit in 12 digits while their total does not. With two decimal
      // places, 6000000000 plus 5000000000 gives 1100000000000 in minor units, over the limit.
      if ((amountValue + cashbackValue) * scale > kMaxTwelveDigits) {
        failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                      "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount and cashback.", false);
        return false;
      }
      const std::string cashbackDigits = appendLeadingZeroForSetAmount(cashbackValue, code);
      if (cashbackDigits.size() >= 13) {
        failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                      "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid cashback.", false);
        return false;
      }
      appendTo(base, bcdOf(cashbackDigits));
      parts["cashback"] = cashbackDigits;
    } else {
      // The cashback field is present even when unused, because the currency code and type byte
      // follow it at fixed positions.
      base.insert(base.end(), 6, 0x00);
      parts["cashback"] = zeros;
      if (amountNumber(cashbackText) > 0) {
        failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType,
                      "GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType", true);
        return false;
      }
    }
  }
  appendTo(base, getCommandPart_CurrencyCode(currencyCode));
  parts["currencyCode"] = currencyCode;
  base.push_back(typeByte);

  // The extension: decimal places and the currency characters.
  const AmountBytes decimals = getCommandPart_NumOfDecimalPlace(currencyCode);
  const std::optional<AmountBytes> glyphs = getCommandPart_CurrencyCharacter(currencyCharacters);
  // The error has already been scheduled by the character encoder, so nothing more is reported
  // here.
  if (!glyphs) return false;
  AmountBytes extension = decimals;
  appendTo(extension, *glyphs);
  parts["numberOfDecimalPlace"] = GA_GenericAudioController::nsDataToHexString(decimals);
  parts["numberOfCurrencyCharacter"] = platform::format("%d", static_cast<int>(characterCount));
  parts["currencyCharacters"] = GA_GenericAudioController::nsDataToHexString(*glyphs);

  // Checking the flag, clearing it and storing the presets happen in one update, so the choice
  // between sending now and keeping rests on a single view of the fields.
  const AmountBytes data = record()->update([&](DireRuz0CmdFields& f) {
    f.tempAmountDataDict = parts;
    AmountBytes out;
    if (f.isRequestSetAmountByDevice) {
      // The pad asked: the amount goes now.
      f.isRequestSetAmountByDevice = false;
      if (command != "kCmdSet_ActiveSetAmount_0x7C") {
        out = base;
        // The extension goes only to a pad whose format version is at least 1; version 0 gets the
        // base fields alone.
        if (f.setAmountCommandFormatVersion >= 1) appendTo(out, extension);
      }
      return out;
    }
    // Both forms are kept, with and without the extension, so that either is ready when the amount
    // is needed.
    f.presetAmountCmdData = base;
    f.presetAmountCmdDataWithCurrencyCharacters = base;
    appendTo(f.presetAmountCmdDataWithCurrencyCharacters, extension);
    // The unasked command carries just this one byte; the amount itself stays behind in the
    // presets. A reply to 0x05 falls through and sends the full form at once.
    if (command == "kCmdSet_ActiveSetAmount_0x7C") return AmountBytes{0x10};
    return f.presetAmountCmdDataWithCurrencyCharacters;
  });
  submit(command, data);
  return true;
}

// Uses the same command as a real amount, with the single byte 0xF4 in place of the amount fields.
// The stored presets are not touched.
void DireRuz0Controller::cancelSetAmount() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_SetAmount_0x04")) return;
  submit("kCmdSet_SetAmount_0x04", {0xF4});
}

// Checks the text itself, before it is turned into a number. Each refusal schedules its error with
// idle false, so the caller decides about the state.
bool DireRuz0Controller::validateNumberForSetAmount(const std::string& number, int currencyCode) {
  if (std::count(number.begin(), number.end(), '.') > 1 || std::count(number.begin(), number.end(), ',') > 1) {
    failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Only accept one '.' or ','.", false);
    return false;
  }
  std::string digits = number;
  // Separators are taken out first so that "12.50" is tested as "1250".
  digits.erase(std::remove_if(digits.begin(), digits.end(), [](char c) { return c == '.' || c == ','; }), digits.end());
  if (!GA_GenericAudioController::isNumeric(digits)) {
    failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric, "GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric",
                  false);
    return false;
  }
  const int minorUnit = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(currencyCode);
  for (char separator : {'.', ','}) {
    const std::size_t at = number.find(separator);
    // The difference counts the separator too, hence the plus one. With two decimal places "12.34"
    // gives 3 and passes, while "12.345" gives 4 and is refused.
    if (at != std::string::npos && static_cast<int>(number.size() - at) > minorUnit + 1) {
      failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                    platform::format("GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. "
                                     "Maximum decimal places of currency code %d is %d.",
                                     currencyCode, minorUnit),
                    false);
      return false;
    }
  }
  // The value is that of the typed digits without the separator, so "12.5" is tested as 125.
  // Decimal places added later are covered by the length check in setAmount.
  const double value = std::strtod(digits.c_str(), nullptr);
  if (value < 0 || value > kMaxTwelveDigits) {
    failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount.", false);
    return false;
  }
  return true;
}

// The decimal digits are read as hex digits, so "0840" becomes the bytes 08 40 and not the binary
// value of 840.
DireRuz0Controller::Bytes DireRuz0Controller::getCommandPart_CurrencyCode(const std::string& currencyCode) {
  return GA_GenericAudioController::hexStringToBytes(currencyCode);
}

DireRuz0Controller::Bytes DireRuz0Controller::getCommandPart_NumOfDecimalPlace(const std::string& currencyCode) {
  const int minorUnit = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(std::atoi(currencyCode.c_str()));
  // Two decimal places become "02" and so one byte. A negative minor unit must be ruled out
  // beforehand, as setAmount does.
  return GA_GenericAudioController::hexStringToBytes(platform::format("%02d", minorUnit));
}

// An empty optional means refused, with the error already scheduled; empty bytes mean that there
// were no characters to encode. Otherwise the result is a count byte followed by the glyphs in the
// order given.
std::optional<DireRuz0Controller::Bytes> DireRuz0Controller::getCommandPart_CurrencyCharacter(
    const platform::Value& currencyCharacters) {
  Bytes out;
  if (!currencyCharacters.is_array() || currencyCharacters.empty()) return out;
  if (currencyCharacters.size() > 3) {
    failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                  "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid currencyCharacters.", true);
    return std::nullopt;
  }
  out = GA_GenericAudioController::hexStringToBytes(platform::format("%02d", static_cast<int>(currencyCharacters.size())));
  for (const platform::Value& character : currencyCharacters) {
    // The kind is tested before the conversion to an integer, and one bad entry refuses the whole
    // list.
    if (!character.is_number()) {
      failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput,
                    "GlobalEmvEnum_ErrorType_InvalidInput: Objects inside currencyCharacters must be class of NSNumber.",
                    true);
      return std::nullopt;
    }
    const std::string glyph = getCurrencyCharacterHexString(static_cast<int>(platform::asInt64(character)));
    // The glyph lookup signals an unknown character with this text, which must be caught before it
    // is parsed as hex.
    if (glyph == "NotFound") {
      failSetAmount(GlobalEmvEnum_ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput: Invalid CurrencyCharacter.",
                    true);
      return std::nullopt;
    }
    appendTo(out, GA_GenericAudioController::hexStringToBytes(glyph));
  }
  return out;
}

// Turns an amount into minor units by way of its decimal text: with three places 1.5 prints as
// "1.500", loses the point and is padded to "000000001500". Printing rounds to the currency's
// places, which avoids cutting off a product such as 1.15 * 100 that falls just below 115.
std::string DireRuz0Controller::appendLeadingZeroForSetAmount(double amount, int currencyCode) {
  const int minorUnit = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(currencyCode);
  const char* format = minorUnit == 3 ? "%.3f" : (minorUnit == 0 ? "%.0f" : "%.2f");
  std::string text = platform::format(format, amount);
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '.' || c == ','; }), text.end());
  return platform::format("%012.0f", std::strtod(text.c_str(), nullptr));
}

std::string DireRuz0Controller::getCurrencyCharacterHexString(int currencyCharacter) {
  return currencyGlyphHexByGlobalValue(currencyCharacter);
}

// The callback is deferred, so setAmount can return false before the error is reported.
void DireRuz0Controller::performSelector_onErrorForSetAmount() {
  performLater(
      "triggerCallback_onErrorForSetAmount", 0.03,
      [](DireRuz0Controller& c) { c.triggerCallback_onErrorForSetAmount(); }, kPassingAnswerOn);
}

void DireRuz0Controller::triggerCallback_onErrorForSetAmount() {
  // Type and message are read now, not when the callback was scheduled, so a later failure in
  // between replaces what is reported.
  reportError(setAmountErrorType_.load(), record()->get(&DireRuz0CmdFields::setAmountErrorMessage));
}

void DireRuz0Controller::performSelector_onDireRuz0RequestConfirmAmount() {
  performLater(
      "triggerCallback_onDireRuz0RequestConfirmAmount", 0.3,
      [](DireRuz0Controller& c) { c.triggerCallback_onDireRuz0RequestConfirmAmount(); },
      kPassingAnswerOn);
}

void DireRuz0Controller::triggerCallback_onDireRuz0RequestConfirmAmount() {
  post(Callback::onDireRuz0RequestConfirmAmount, [](auto& d) { d.onDireRuz0RequestConfirmAmount(); });
}
