// The amount: validated against its currency, encoded as the 15-byte block
// that command 0x04 and the starts of EMV carry, sent when the reader asks
// or kept until it does. An amount error is delivered shortly after it was
// found; errors found in quick succession on one thread reach the delegate
// as the last one only.
#include <algorithm>
#include <cstdlib>

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_names.h"

namespace rz = rez_uzova0;

namespace {

// Twelve nines: the most that fits the twelve digits, packed two to a byte, that the amount and
// the cashback each get in the block.
constexpr double kRezMaxAmountDigits = 999999999999.0;

// The transaction type's byte; FF for a type outside 88 to 94.
std::uint8_t rezTransactionTypeByte(int type) {
  switch (type) {
    case GlobalEmvEnum_TransactionType_0: return 0x04;
    case GlobalEmvEnum_TransactionType_1: return 0x08;
    case GlobalEmvEnum_TransactionType_2: return 0x02;
    case GlobalEmvEnum_TransactionType_3: return 0x06;
    case GlobalEmvEnum_TransactionType_4: return 0x10;
    case GlobalEmvEnum_TransactionType_5: return 0x12;
    case GlobalEmvEnum_TransactionType_6: return 0x14;
    default: return 0xFF;
  }
}

// Drops every "." and ",", so "12.34" becomes "1234". The validator uses this both for the digit
// test and for the size limit.
std::string rezWithoutSeparators(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '.' || c == ','; }), text.end());
  return text;
}

// The amount's value with "," read as ".".
double rezAmountValue(const std::string& text) { return std::strtod(platform::text::replaceAll(text, ",", ".").c_str(), nullptr); }

// A text member of the dictionary; `fallback` when absent.
std::string rezTextMember(const platform::Value& dict, const char* key, const char* fallback) {
  const platform::Value* v = platform::member(dict, key);
  if (!v || v->is_null()) return fallback;
  return platform::asString(*v);
}

}  // namespace

// False means that the command gate refused or that the amount was invalid; in the second case the
// check has already scheduled its error. True means the amount was accepted, which covers both an
// amount handed to the reader and one that is only stored.
bool RezUzova0Controller::setAmount(const platform::Value& amountDict) {
  if (!isPassedCheckingBeforeSendCommand(rz::kSetAmount)) return false;
  if (!isAmountValid(amountDict)) return false;
  // The reader's request mark is tested and removed in one update, so one request takes one
  // answer. A second call without a new request finds no mark and goes to the preset instead.
  const bool asked = record_->update([](RezUzova0CmdFields& f) {
    if (!f.amountDataDict.contains(RezUzova0_CmdTempData::kIsRequestSetAmountByDevice)) return false;
    f.amountDataDict.erase(RezUzova0_CmdTempData::kIsRequestSetAmountByDevice);
    return true;
  });
  if (asked) {
    // The validity check built this block and kept only whether it succeeded, so it is encoded
    // again here for sending.
    if (std::optional<Bytes> block = getAmountCommandData(amountDict)) submitCommand(rz::kSetAmount, std::move(*block));
    return true;
  }
  record_->update([&](RezUzova0CmdFields& f) { f.amountDataDict[RezUzova0_CmdTempData::kPresetAmountDict] = amountDict; });
  return true;
}

void RezUzova0Controller::cancelSetAmount() {
  if (!isPassedCheckingBeforeSendCommand(rz::kSetAmount)) return;
  // A body of the single byte F4 takes the place of the amount block under the same command.
  submitCommand(rz::kSetAmount, {0xF4});
}

// Runs the whole encoding and drops the bytes, so a negative answer is not silent: the error is
// stored, its delivery scheduled, and for many errors the state set to idle.
bool RezUzova0Controller::isAmountValid(const platform::Value& amountDict) {
  return getAmountCommandData(amountDict).has_value();
}

// Stores the error and restarts its delivery delay. With `idle` false the state is left alone;
// validateNumberForSetAmount relies on that, because its caller goes idle itself when it returns
// false.
void RezUzova0Controller::setAmountError(int errorType, std::string message, bool idle) {
  if (idle) updateControllerState(kStateIdle);
  record_->update([&](RezUzova0CmdFields& f) {
    f.setAmountErrorType = errorType;
    f.setAmountErrorMessage = std::move(message);
  });
  performSelector_onErrorForSetAmount();
}

// Checks run in the order currency, transaction type, amount, cashback, and the first failure
// stores its error and returns no block. A full block is six bytes of amount, six of cashback, two
// of currency and one of type: digits 000000001234 become 00 00 00 00 12 34.
std::optional<RezUzova0Controller::Bytes> RezUzova0Controller::getAmountCommandData(const platform::Value& amountDict) {
  const platform::Value* codeValue = platform::member(amountDict, "currencyCode");
  const std::string code = codeValue && !codeValue->is_null() ? platform::asString(*codeValue) : std::string();
  if (!codeValue || codeValue->is_null() || !GA_GenericAudioController::isNumeric(code)) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 2", true);
    return std::nullopt;
  }
  const std::int64_t codeNumber = platform::text::longLongValue(code);
  // The currency field is two bytes, four digits, so 9999 is the highest number that fits. The
  // test comes before the number is narrowed to int below.
  if (codeNumber >= 10000) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 1", true);
    return std::nullopt;
  }
  // The length is judged on the text, not the number: "036" passes while "36" is refused, although
  // both read as 36.
  if (code.size() < 3) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3", true);
    return std::nullopt;
  }
  const int currency = static_cast<int>(codeNumber);
  // A negative result means the currency is not supported. Otherwise it is the number of decimal
  // places, used further down to scale the sum of amount and cashback.
  const int minor = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(currency);
  if (minor < 0) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput, platform::format(": Do not support currency code: '%@'.", code),
                   true);
    return std::nullopt;
  }
  // An absent amount counts as "0". That suits the types that carry no amount, and for the others
  // it fails the check for a value above zero.
  const std::string amount = rezTextMember(amountDict, "amount", "0");
  const std::string cashback = rezTextMember(amountDict, "cashbackAmount", "0");
  const platform::Value* typeValue = platform::member(amountDict, "transactionType");
  // A type that is absent or not a number becomes 0, which the switch above turns into FF. Such a
  // request is then handled like an ordinary amount without cashback.
  const int type = typeValue && typeValue->is_number() ? static_cast<int>(typeValue->get<std::int64_t>()) : 0;
  const std::uint8_t typeByte = rezTransactionTypeByte(type);
  const Bytes currencyBytes = GA_GenericAudioController::hexStringToBytes(code);
  const auto finish = [&](const std::string& amountDigits, const std::string& cashbackDigits) {
    Bytes block = GA_GenericAudioController::hexStringToBytes(amountDigits);
    const Bytes cash = GA_GenericAudioController::hexStringToBytes(cashbackDigits);
    block.insert(block.end(), cash.begin(), cash.end());
    block.insert(block.end(), currencyBytes.begin(), currencyBytes.end());
    block.push_back(typeByte);
    return block;
  };
  // Unused fields are filled with zeros, not left out, so that the currency and type bytes keep
  // their positions in the block.
  const std::string zeros(12, '0');

  if (type == GlobalEmvEnum_TransactionType_1 || type == GlobalEmvEnum_TransactionType_3) {
    // These types carry no amount; the cashback is not looked at.
    if (rezAmountValue(amount) > 0) {
      setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType,
                     "GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType", true);
      return std::nullopt;
    }
    return finish(zeros, zeros);
  }

  // The text is validated before it is converted, because strtod stops at the first character it
  // can't read and reports no failure: "12a" would simply count as 12.
  if (!validateNumberForSetAmount(amount, currency)) {
    updateControllerState(kStateIdle);
    return std::nullopt;
  }
  const double amountValue = rezAmountValue(amount);
  // The validator accepts zero, so it has to be refused separately here.
  if (amountValue <= 0) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Amount must be larger than zero.", false);
    return std::nullopt;
  }
  const std::string amountDigits = appendLeadingZeroForSetAmount(amountValue, currency);
  // The validator measured the digits as written, before scaling. "999999999999" passes there, but
  // in a currency with two decimals it stands for 99999999999900 minor units, fourteen digits, and
  // is stopped here.
  if (amountDigits.size() > 12) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount.", false);
    return std::nullopt;
  }

  // Only TransactionType_2 goes on to the cashback. For the rest a cashback above zero is an
  // error, while an absent or zero one is sent as zeros.
  if (type != GlobalEmvEnum_TransactionType_2) {
    if (rezAmountValue(cashback) > 0) {
      setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType,
                     "GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType", true);
      return std::nullopt;
    }
    return finish(amountDigits, zeros);
  }

  if (!validateNumberForSetAmount(cashback, currency)) {
    updateControllerState(kStateIdle);
    return std::nullopt;
  }
  const double cashbackValue = rezAmountValue(cashback);
  if (cashbackValue <= 0) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Cashback must be larger than zero.", false);
    return std::nullopt;
  }
  // The sum is compared in minor units and must fit twelve digits too. With two decimals,
  // 6000000000.00 and 5000000000.00 fit singly, but together they make 1100000000000 and are
  // refused.
  const double scale = minor == 3 ? 1000 : (minor == 2 ? 100 : 1);
  if ((amountValue + cashbackValue) * scale > kRezMaxAmountDigits) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount + cashback.", false);
    return std::nullopt;
  }
  const std::string cashbackDigits = appendLeadingZeroForSetAmount(cashbackValue, currency);
  if (cashbackDigits.size() > 12) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid cashback.", false);
    return std::nullopt;
  }
  return finish(amountDigits, cashbackDigits);
}

// The two separators are counted apart, so one of each gets past the first test. The decimal check
// then stops "1,234.56" in a currency with two decimals, since six characters follow the comma.
bool RezUzova0Controller::validateNumberForSetAmount(const std::string& number, int currencyCode) {
  if (GA_GenericAudioController::countOccurencesOfString(number, ".") > 1 ||
      GA_GenericAudioController::countOccurencesOfString(number, ",") > 1) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Only accept one '.' or ','.", false);
    return false;
  }
  const std::string digits = rezWithoutSeparators(number);
  if (!GA_GenericAudioController::isNumeric(digits)) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric, "GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric",
                   false);
    return false;
  }
  const int minor = GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(currencyCode);
  for (char separator : {'.', ','}) {
    const auto at = number.find(separator);
    // The difference includes the separator itself, hence the plus one. With two decimals "12.34"
    // gives 3 and passes, "12.345" gives 4 and fails; with none, "12." still passes.
    if (at != std::string::npos && static_cast<int>(number.size() - at) > minor + 1) {
      setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                     platform::format("GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. "
                                      "Maximum decimal places of currency code %d is %d.",
                                      currencyCode, minor),
                     false);
      return false;
    }
  }
  // The limit applies to the digits without their separator, so "12.34" is compared as 1234.
  const double value = digits.empty() ? 0 : std::strtod(digits.c_str(), nullptr);
  if (value < 0 || value > kRezMaxAmountDigits) {
    setAmountError(GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange,
                   "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange", false);
    return false;
  }
  return true;
}

void RezUzova0Controller::performSelector_onErrorForSetAmount() {
  // Cancelling the pending delivery first makes a new error replace the waiting one and start the
  // delay afresh.
  platform::cancelPreviousPerformRequests(this, rz::kSelAmountError);
  performLater(rz::kSelAmountError, delayFor(1005), [](RezUzova0Controller& c) { c.triggerCallback_onErrorForSetAmount(); });
}

void RezUzova0Controller::triggerCallback_onErrorForSetAmount() {
  // Type and message are read in one update, so that the message of one error is not paired with
  // the type of another.
  const auto [type, message] = record_->update(
      [](RezUzova0CmdFields& f) { return std::pair{f.setAmountErrorType, f.setAmountErrorMessage}; });
  reportError(type, message);
}
