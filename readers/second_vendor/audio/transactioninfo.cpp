/*
 * Keeps EMV transaction data as hex TLV text: each setter stores tag, length and value in one
 * string, so getString() only joins four of them. The constructor runs inits(), so those four are
 * filled from the start.
 */
#include "readers/second_vendor/audio/transactioninfo.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "readers/second_vendor/audio/tavro_hex.h"

Transactioninfo::Transactioninfo() { inits(); }

void Transactioninfo::inits() {
  const platform::TimeInterval now = platform::now();
  date_ = "9A03" + platform::formatDate(now, "yyMMdd");
  time_ = "9F2103" + platform::formatDate(now, "HHmmss");
  type_ = "9C0100";
  currencyCode_ = "5F2A020156";
}

void Transactioninfo::setDate(const std::string& date) { date_ = "9A03" + date; }

void Transactioninfo::setTime(const std::string& time) { time_ = "9F2103" + time; }

void Transactioninfo::setType(const std::string& type) { type_ = "9C01" + type; }

void Transactioninfo::setCurrencyCode(const std::string& currencyCode) {
  // Two hex characters make one byte: "0156" has 4 characters and so gets the length 02.
  currencyCode_ = "5F2A" + tavro::hexByte(static_cast<unsigned>(currencyCode.size() / 2)) + currencyCode;
}

void Transactioninfo::setTransactionNum(const std::string& transactionNum) {
  if (transactionNum.size() < 2) {
    transactionNum_.clear();
    return;
  }
  transactionNum_ = "9F41" + tavro::hexByte(static_cast<unsigned>(transactionNum.size() / 2)) + transactionNum;
}

std::string Transactioninfo::getString() const {
  // With the initial values this is 5 + 6 + 3 + 5 = 19 bytes, so the text begins with "13".
  const std::string tlvs = date_ + time_ + type_ + currencyCode_;
  return tavro::hexByte(static_cast<unsigned>(tlvs.size() / 2)) + tlvs;
}
