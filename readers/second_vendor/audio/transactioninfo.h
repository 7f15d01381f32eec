// The EMV transaction data of the EMV card command: five TLVs kept as hex
// text, each one complete (tag, length, value).
#pragma once

#include <string>

class Transactioninfo {
 public:
  // Today's date and the time now (the device's zone), type "00" and
  // currency 0156; no transaction number.
  Transactioninfo();

  // Sets the date, the time, the type and the currency anew; the
  // transaction number stays as it is.
  void inits();

  // yymmdd, HHmmss, the type byte and the currency code as hex digits.
  void setDate(const std::string& date);
  void setTime(const std::string& time);
  void setType(const std::string& type);
  void setCurrencyCode(const std::string& currencyCode);
  // Two or more characters of hex; a shorter text clears it.
  void setTransactionNum(const std::string& transactionNum);

  const std::string& date() const { return date_; }
  const std::string& time() const { return time_; }
  const std::string& type() const { return type_; }
  const std::string& currencyCode() const { return currencyCode_; }
  const std::string& transactionNum() const { return transactionNum_; }

  // Date, time, type and currency with their byte count in front as two
  // lower-case hex digits; the transaction number is not part of it.
  std::string getString() const;

 private:
  std::string date_;
  std::string time_;
  std::string type_;
  std::string currencyCode_;
  std::string transactionNum_;
};
