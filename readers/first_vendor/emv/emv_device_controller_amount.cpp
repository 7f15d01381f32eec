// Amount entry: the checks of amounts and currencies, the amount items, the
// currency glyphs of the PIN pad, and the operations that send an amount,
// keep it for the next start or let the cardholder type it on the pad.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/text.h"
#include "readers/first_vendor/emv/emv_operation_support.h"
#include "readers/first_vendor/emv/emv_tlv.h"
#include "readers/first_vendor/emv/global/currency_glyphs.h"

namespace {

// These texts name commands for the shared helpers: the set and enable names go to both
// isAllowToSendCommand and submitTlvCommand. The cancel name is used only for the permission
// check, because genericCancel is given the name of the operation that it ends.
constexpr const char* kAmountSetName = "HostCmd_SetAmount_0x8206";
constexpr const char* kAmountEnableName = "HostCmd_EnableAmountMode_0x8202";
constexpr const char* kAmountCancelName = "HostCmd_GenericCancel_0x8010";
// Twelve zeros, the same width that appendLeadingZeroForSetAmount pads to. It stands in for a
// missing amount and is sent for transaction types that carry no amount or no cashback.
constexpr const char* kAmountZero = "000000000000";
// The largest number twelve digits can hold, counted in minor units, so an amount with two
// decimals ends at 9999999999.99.
constexpr double kAmountMaxMinorUnits = 999999999999.0;

constexpr const char* kAmountFormatPrefix = "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: ";
constexpr const char* kAmountRangePrefix = "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: ";

// The amount text as a number, "," read as ".".
double amountNumber(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return platform::text::doubleValue(text);
}

// Gives the number of decimals of the currency, such as 2 for amounts written like 12.34. A
// negative result means the currency is not supported, and callers must rule that out before they
// scale or encode with it.
int amountMinorUnit(const std::string& currencyCode) {
  return GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(platform::text::intValue(currencyCode));
}

// The global transaction type of the old cores.
GlobalEmvEnum amountGlobalType(int type) {
  // The addition relies on the seven global values being consecutive: type 2 becomes the value two
  // after TransactionType_0. A type outside 0 to 6 falls back to TransactionType_0.
  return type >= 0 && type <= 6 ? GlobalEmvEnum_TransactionType_0 + type : GlobalEmvEnum_TransactionType_0;
}

// The characters as the global values of the old PIN pad's core.
platform::Value amountGlobalCharacters(const platform::Value& characters) {
  // Anything but an array gives an empty array. An entry that is no number becomes the value 0
  // instead of being dropped, so the count and the positions of the characters stay as the caller
  // gave them.
  platform::Value out = platform::Value::array();
  if (!characters.is_array()) return out;
  for (const auto& c : characters) {
    out.push_back(c.is_number() ? convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(static_cast<int>(platform::asInt64(c)))
                                : GlobalEmvEnum{0});
  }
  return out;
}

// An absent amount reads as twelve zeros, so the checks below can treat "missing" and "zero"
// alike.
std::string amountText(const platform::Value& dict, const char* key) {
  auto text = emv_ops::textMember(dict, key);
  return text ? *text : std::string(kAmountZero);
}

}  // namespace

// ---- Checks ----

bool EmvDeviceController::validateNumberForSetAmount(const std::string& amount, const std::string& currencyCode) {
  // The two separators are counted apart, so "1.2.3" is refused here, while a text with one of
  // each goes on to the check of decimal places. Each refusal in this method reports its own
  // error, and the caller must not report a second one.
  const auto count = [&](char c) { return std::count(amount.begin(), amount.end(), c); };
  if (count('.') > 1 || count(',') > 1) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                std::string(kAmountFormatPrefix) + "Only accept one '.' or ','.");
    return false;
  }
  // The text without separators serves twice, for the digit check and for the range check at the
  // end: "12.34" becomes "1234".
  std::string digits = amount;
  std::erase_if(digits, [](char c) { return c == '.' || c == ','; });
  // Only digits besides the separators: "1.2x" is no amount either.
  if (!GA_GenericAudioController::isNumeric(digits)) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric, "EmvDeviceErrorType_InvalidInput_NotNumeric");
    return false;
  }
  // The distance from the separator to the end counts the separator itself, hence the + 1. With
  // two decimals "12.34" gives 3 and passes, while "12.345" gives 4 and is refused. With none,
  // "12." gives 1 and still passes, but "12.5" gives 2 and does not.
  const int minorUnit = amountMinorUnit(currencyCode);
  for (char separator : {'.', ','}) {
    const auto at = amount.find(separator);
    if (at != std::string::npos && static_cast<int>(amount.size() - at) > minorUnit + 1) {
      char text[160];
      std::snprintf(text, sizeof text, "Invalid decimal places. Maximum decimal places of currency code %d is %d.",
                    platform::text::intValue(currencyCode), minorUnit);
      reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat, kAmountFormatPrefix + std::string(text));
      return false;
    }
  }
  // This compares the digits as typed, before missing decimals are filled in. Thirteen digits such
  // as 1234567890123 fail here, but 12345678901 passes even for a currency with two decimals.
  // isAmountValid catches that case later by the length of the padded text.
  if (platform::text::doubleValue(digits) > kAmountMaxMinorUnits) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange, std::string(kAmountRangePrefix) + "Invalid amount.");
    return false;
  }
  return true;
}

// The checks run from the currency to the characters and then to the amounts, since the decimal
// places can only be judged once the currency is known. The transaction type decides the rest:
// types 1 and 3 take no amount, type 2 needs amount and cashback, and the others need an amount
// alone.
bool EmvDeviceController::isAmountValid(const platform::Value& amountDict) {
  const auto code = emv_ops::textMember(amountDict, "currencyCode");
  if (!code || !GA_GenericAudioController::isNumeric(*code)) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                std::string(kAmountFormatPrefix) + "Invalid currencyCode 2");
    return false;
  }
  // Only the numeric value is limited here, so both "840" and "0840" pass.
  if (platform::text::intValue(*code) >= 10000) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                std::string(kAmountFormatPrefix) + "Invalid currencyCode 1");
    return false;
  }
  // Short codes must be written with their leading zeros: "36" is numeric and small enough, yet
  // only "036" is accepted.
  if (code->size() < 3) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                std::string(kAmountFormatPrefix) + "[currencyCode length] < 3");
    return false;
  }
  // The lookup answers with a negative number for a currency it does not know. Stopping here keeps
  // that number out of the decimal check and the scaling below.
  const int minorUnit = amountMinorUnit(*code);
  if (minorUnit < 0) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput,
                "EmvDeviceErrorType_InvalidInput: Do not support currency code: '" + *code + "'.");
    return false;
  }
  // The characters are optional, but once the key is present it must hold an array of one to three
  // entries. A value of another kind counts as zero entries and is refused. Whether each entry has
  // a glyph is checked only when the command is built.
  if (const platform::Value* characters = platform::member(amountDict, "currencyCharacters")) {
    const std::size_t n = characters->is_array() ? characters->size() : 0;
    if (n < 1 || n > 3) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                       std::string(kAmountRangePrefix) + "[currencyCharacters count] should between 1 and 3.", true);
      return false;
    }
  }
  // Without a transactionType the amount is checked as type 0, the same default that
  // getAmountCommandData and setAmount use. The three must agree, or an amount would be checked
  // under one type and sent under another.
  const int type = platform::intOf(amountDict, "transactionType", 0);
  const std::string amount = amountText(amountDict, "amount");
  // The method returns before the format checks, so a text that reads as zero is accepted whatever
  // its form. That does not reach the reader, because getAmountCommandData sends twelve zeros for
  // these two types.
  if (type == 1 || type == 3) {
    if (amountNumber(amount) > 0) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType,
                       "EmvDeviceErrorType_InvalidInput_NoAcceptAmountForThisTransactionType", true);
      return false;
    }
    return true;
  }
  // The error has already been reported by validateNumberForSetAmount; what remains here is to
  // bring the controller back to idle.
  if (!validateNumberForSetAmount(amount, *code)) {
    updateControllerState(kStateIdle);
    return false;
  }
  if (amountNumber(amount) <= 0) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                std::string(kAmountRangePrefix) + "Amount must be larger than zero.");
    return false;
  }
  // The padding sets a least width and cuts nothing off, so a text longer than twelve characters
  // shows an amount too large for the field. With two decimals 12345678901 becomes
  // "1234567890100", thirteen digits, and is refused.
  const int numericCode = platform::text::intValue(*code);
  if (appendLeadingZeroForSetAmount(amountNumber(amount), numericCode).size() > 12) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange, std::string(kAmountRangePrefix) + "Invalid amount.");
    return false;
  }
  const std::string cashback = amountText(amountDict, "cashbackAmount");
  // Only type 2 carries cashback. For the other types a missing or zero cashback is accepted and a
  // positive one is refused, instead of being dropped without notice.
  if (type != 2) {
    if (amountNumber(cashback) > 0) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType,
                       "EmvDeviceErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType", true);
      return false;
    }
    return true;
  }
  if (!validateNumberForSetAmount(cashback, *code)) {
    updateControllerState(kStateIdle);
    return false;
  }
  if (amountNumber(cashback) <= 0) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                std::string(kAmountRangePrefix) + "Cashback must be larger than zero.");
    return false;
  }
  // Amount and cashback may each fit and still be too large together: 9999999999.99 plus 0.01
  // gives 1000000000000 minor units, one more than the limit. Rounding after scaling removes the
  // small binary errors of the decimal sum before the comparison.
  const double scale = minorUnit == 3 ? 1000 : minorUnit == 2 ? 100 : 1;
  if (std::round((amountNumber(amount) + amountNumber(cashback)) * scale) > kAmountMaxMinorUnits) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                std::string(kAmountRangePrefix) + "Invalid amount and cashback.");
    return false;
  }
  if (appendLeadingZeroForSetAmount(amountNumber(cashback), numericCode).size() > 12) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                std::string(kAmountRangePrefix) + "Invalid cashback.");
    return false;
  }
  return true;
}

// ---- Encodings ----

std::string EmvDeviceController::appendLeadingZeroForSetAmount(double amount, int currencyCode) {
  // Turns an amount into minor units by printing it with the currency's decimals and dropping the
  // separator. With two decimals 12.5 prints as "12.50", shrinks to "1250" and ends as
  // "000000001250"; with three, 1.5 ends as "000000001500".
  const int minorUnit = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(currencyCode);
  char text[64];
  std::snprintf(text, sizeof text, minorUnit == 3 ? "%.03f" : minorUnit == 0 ? "%.00f" : "%.02f", amount);
  std::string digits = text;
  // The comma is removed as well as the point, because snprintf writes the decimal separator of
  // the current locale.
  std::erase_if(digits, [](char c) { return c == '.' || c == ','; });
  // Going through a double loses nothing for amounts that fit the field, as integers of twelve
  // digits are held exactly.
  std::snprintf(text, sizeof text, "%012.0f", platform::text::doubleValue(digits));
  return text;
}

// The decimal digits of the code are read as hex digits, so "0840" travels as the bytes 08 40 and
// not as the binary number 840.
platform::bytes::Bytes EmvDeviceController::getCommandPart_CurrencyCode(const std::string& currencyCode) {
  return GA_GenericAudioController::hexStringToBytes(currencyCode);
}

// Tells the reader how many of the amount's digits are decimals. It uses the same lookup as the
// scaling of the amount, so the two cannot drift apart. The currency must be known to be supported
// before this is called.
platform::bytes::Bytes EmvDeviceController::getCommandPart_NumOfDecimalPlace(const std::string& currencyCode) {
  return emv_tlv::bcd2(amountMinorUnit(currencyCode));
}

std::string EmvDeviceController::getCurrencyCharacterHexString(int index) { return currencyGlyphHexByIndex(index); }

std::optional<platform::bytes::Bytes> EmvDeviceController::getCommandPart_CurrencyCharacter(
    const platform::Value& currencyCharacters) {
  // Two results must be kept apart: empty bytes mean that no characters were given, while nullopt
  // means that a character was refused and the error reported. Callers stop on nullopt alone.
  platform::bytes::Bytes glyphs;
  if (!currencyCharacters.is_array() || currencyCharacters.empty()) return glyphs;
  if (currencyCharacters.size() > 3) {
    reportInputError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                     std::string(kAmountRangePrefix) + "Invalid currencyCharacters.", true);
    return std::nullopt;
  }
  for (const auto& c : currencyCharacters) {
    if (!c.is_number()) {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput,
                       "EmvDeviceErrorType_InvalidInput: Objects inside currencyCharacters must be class of NSNumber.",
                       true);
      return std::nullopt;
    }
    // The range is tested on the 64-bit value before the cast, since 4294967297 would otherwise
    // shrink to 1 and pick a valid glyph. "NotFound" is also the lookup's own answer for an
    // unknown index, so both cases end in the same refusal.
    const std::int64_t index = platform::asInt64(c);
    const std::string hex = index < 0 || index > 0xFFFF ? "NotFound" : getCurrencyCharacterHexString(static_cast<int>(index));
    if (hex == "NotFound") {
      reportInputError(GlobalEmvEnum_ErrorType_InvalidInput, "EmvDeviceErrorType_InvalidInput: Invalid CurrencyCharacter.",
                       true);
      return std::nullopt;
    }
    // The glyphs are joined in the order given, with nothing between them.
    const auto bytes = GA_GenericAudioController::hexStringToBytes(hex);
    glyphs.insert(glyphs.end(), bytes.begin(), bytes.end());
  }
  return glyphs;
}

std::optional<platform::bytes::Bytes> EmvDeviceController::getAmountCommandData(const platform::Value& amountDict) {
  // Expects a dictionary that isAmountValid has accepted, because it reads the values without
  // checking them again. For types 1 and 3 the amount is zeros, and for types other than 2 the
  // cashback is zeros, whatever the dictionary holds.
  const int type = platform::intOf(amountDict, "transactionType", 0);
  const std::string code = emv_ops::textMember(amountDict, "currencyCode").value_or("");
  const int numericCode = platform::text::intValue(code);
  const std::string amount = type == 1 || type == 3
                                 ? std::string(kAmountZero)
                                 : appendLeadingZeroForSetAmount(amountNumber(amountText(amountDict, "amount")), numericCode);
  const std::string cashback =
      type == 2 ? appendLeadingZeroForSetAmount(amountNumber(amountText(amountDict, "cashbackAmount")), numericCode)
                : std::string(kAmountZero);
  platform::bytes::Bytes body;
  // The items are added in this order, and the chain stops at the first one that fails, so a
  // partly filled body is never returned.
  bool ok = appendTlvData(body, getTagIdByTagName("amount"), amount) &&
            appendTlvData(body, getTagIdByTagName("cashback"), cashback) &&
            appendTlvData(body, getTagIdByTagName("currencyCode"), platform::makeData(getCommandPart_CurrencyCode(code))) &&
            appendTlvData(body, getTagIdByTagName("currencyExponent"),
                          platform::makeData(getCommandPart_NumOfDecimalPlace(code)));
  if (ok && isDireRuz()) {
    const platform::Value* characters = platform::member(amountDict, "currencyCharacters");
    auto glyphs = getCommandPart_CurrencyCharacter(characters ? *characters : platform::Value());
    // A refused character sends nothing: the amount must not go out
    // without the symbol the cardholder was to see.
    ok = glyphs && appendTlvData(body, getTagIdByTagName("currencySymbolBitmap"), platform::makeData(*glyphs));
  }
  if (ok) ok = appendTlvData(body, getTagIdByTagName("transactionType"), emv_ops::transactionTypeCode(type, "FF"));
  // The kept amount is dropped even when an item failed. A caller that wants to try again must
  // supply the amount anew.
  record_->clearPresetAmount();
  if (!ok) return std::nullopt;
  return body;
}

// ---- Operations ----

bool EmvDeviceController::setAmount(const platform::Value& amountDict) {
  // Checking comes before every branch, so an amount that is kept, handed to an old core or sent
  // has passed the same rules.
  if (!isAmountValid(amountDict)) return false;
  // Stores the whole dictionary as the preset amount and returns true, so success can mean "kept"
  // and not only "sent".
  const auto keepForLater = [&] {
    record_->update([&](EmvDeviceCmdFields& f) { f.amountDataDict[kKey_AmountDataDict_PresetAmountDict] = amountDict; });
    return true;
  };
  if (isUnknownProduct()) return keepForLater();
  const int type = platform::intOf(amountDict, "transactionType", 0);
  switch (getApiCoreFormat()) {
    case kApiCoreRezUzova0: {
      // Works on a copy in which only the transaction type is replaced by its global value; the
      // caller's dictionary and the amount texts stay as they were.
      platform::Value forwarded = amountDict;
      forwarded["transactionType"] = amountGlobalType(type);
      return RezUzova0Controller::sharedController()->setAmount(forwarded);
    }
    case kApiCoreDireRuz0: {
      const platform::Value* characters = platform::member(amountDict, "currencyCharacters");
      return DireRuz0Controller::sharedController()->setAmount(
          emv_ops::textMember(amountDict, "amount").value_or(""),
          emv_ops::textMember(amountDict, "cashbackAmount").value_or(""),
          emv_ops::textMember(amountDict, "currencyCode").value_or(""), amountGlobalType(type),
          amountGlobalCharacters(characters ? *characters : platform::Value()));
    }
    default:
      break;
  }
  if (!isAllowToSendCommand(kAmountSetName, "setAmount:", amountDict)) return false;
  // A missing mark counts as "the reader has not asked".
  const bool requested = record_->update([](EmvDeviceCmdFields& f) {
    const platform::Value* asked = platform::member(f.amountDataDict, kKey_AmountDataDict_isRequestSetAmountByDevice);
    return asked && platform::asBool(*asked);
  });
  // These readers are sent the amount at once, whether or not they asked for it.
  if (isDireRuz()) {
    auto items = getAmountCommandData(amountDict);
    if (!items) return false;
    // The preset is spent; the mark of the reader's own request stays
    // until the reader takes the amount.
    record_->clearPresetAmount();
    submitTlvCommand(kAmountSetName, *items);
    return true;
  }
  // Other readers take an amount only in answer to their own request. Until that comes, the amount
  // waits in the record.
  if (!requested) return keepForLater();
  auto items = getAmountCommandData(amountDict);
  if (!items) return false;
  submitTlvCommand(kAmountSetName, *items);
  return true;
}

void EmvDeviceController::cancelSetAmount() {
  if (!isAllowToSendCommand(kAmountCancelName, "cancelSetAmount", platform::Value::object())) return;
  // An old core does its own cancelling, and the preset in the record is then left as it is.
  if (handledByOldCore([](auto& core) { core.cancelSetAmount(); })) return;
  record_->clearPresetAmount();
  // The argument names the operation to end, not the cancel command that was checked above.
  genericCancel(kAmountSetName);
}

void EmvDeviceController::enableInputAmount(const platform::Value& inputDict) {
  // The dictionary ends at the first value missing: no code, no characters.
  const int inputType = platform::intOf(inputDict, "amountInputType", 0);
  // The input type is set on every call of this form, with 0 in place of a value outside 0 to 2.
  // Its presence is what tells enableInputAmount_Internal which form of the old core's method to
  // call.
  platform::Value input{{kKey_Wrapper_EnumValue1, inputType >= 0 && inputType <= 2
                                                      ? GlobalEmvEnum_AmountInputType_0 + inputType
                                                      : GlobalEmvEnum_AmountInputType_0}};
  if (const platform::Value* code = platform::member(inputDict, "currencyCode")) {
    input[kKey_Wrapper_StringData1] = *code;
    if (const platform::Value* characters = platform::member(inputDict, "currencyCharacters")) {
      input[kKey_Wrapper_ArrayData1] = *characters;
    }
  }
  enableInputAmount_Internal(input);
}

void EmvDeviceController::enableInputAmount(const std::string& currencyCode, const platform::Value& currencyCharacters) {
  // The input type is left out on purpose here, so that the old core is called with code and
  // characters alone.
  platform::Value input{{kKey_Wrapper_StringData1, currencyCode}};
  if (!currencyCharacters.is_null()) input[kKey_Wrapper_ArrayData1] = currencyCharacters;
  enableInputAmount_Internal(input);
}

void EmvDeviceController::enableInputAmount_Internal(const platform::Value& input) {
  if (!isAllowToSendCommand(kAmountEnableName, "enableInputAmount_Internal:", input)) return;
  const EmvWrapper w(input);
  const std::string code = getDictData_StringData(w, kKey_Wrapper_StringData1);
  const platform::Value* characters = platform::member(input, kKey_Wrapper_ArrayData1);
  // Unlike in isAmountValid, the characters are required here and not optional.
  if (code.size() < 3) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                "ErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3");
    return;
  }
  if (!characters || !characters->is_array() || characters->empty() || characters->size() > 3) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                "ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 and 3.");
    return;
  }
  // A currency without a known minor unit cannot be typed in.
  if (amountMinorUnit(code) < 0) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput,
                "EmvDeviceErrorType_InvalidInput: Do not support currency code: '" + code + "'.");
    return;
  }
  switch (getApiCoreFormat()) {
    // For this core the call ends without a command and without an error report.
    case kApiCoreRezUzova0:
      return;
    case kApiCoreDireRuz0: {
      auto core = DireRuz0Controller::sharedController();
      const platform::Value global = amountGlobalCharacters(*characters);
      // The presence of the key decides, not its value: input type 0 still goes through the
      // dictionary form.
      if (!input.contains(kKey_Wrapper_EnumValue1)) {
        core->enableInputAmount(code, global);
      } else {
        core->enableInputAmount(platform::Value{{"amountInputType", getDictData_GlobalEmvEnum(w, kKey_Wrapper_EnumValue1)},
                                                {"currencyCode", code},
                                                {"currencyCharacters", global}});
      }
      return;
    }
    default:
      break;
  }
  auto glyphs = getCommandPart_CurrencyCharacter(*characters);
  if (!glyphs) return;
  platform::bytes::Bytes body;
  // 5F2A and 5F36 are the EMV tags for the transaction currency code and its exponent. The input
  // type is not among the items, as only the old core is given it.
  if (!appendTlvData(body, "5F2A", platform::makeData(getCommandPart_CurrencyCode(code))) ||
      !appendTlvData(body, "5F36", platform::makeData(getCommandPart_NumOfDecimalPlace(code))) ||
      !appendTlvData(body, "DF32", platform::makeData(*glyphs))) {
    return;
  }
  submitTlvCommand(kAmountEnableName, body);
}

void EmvDeviceController::disableInputAmount() {
  if (!isAllowToSendCommand(kAmountCancelName, "disableInputAmount", platform::Value::object())) return;
  // The first argument is the form for RezUzova0Controller, which has none for this operation, and
  // the second is the one for DireRuz0Controller.
  if (handledByOldCore(kNoOldCoreForm, [](DireRuz0Controller& core) { core.disableInputAmount(); })) return;
  genericCancel(kAmountEnableName);
}
