/*
 * Judges a card by the dates and codes its record carries, taking the bank's month as an argument
 * instead of reading a clock. A readable track decides alone; the separate expiry field counts
 * only without one.
 */
#include "tools/payserver/cards/card_standing.h"

#include "tools/payserver/cards/card_proof.h"
#include "tools/payserver/cards/record_formats.h"

namespace payserver::cards {

namespace {

bool isServiceCode(std::string_view code) {
  if (code.size() != 3 || !isDecimal(code)) return false;
  constexpr std::string_view kFirst = "125679";
  constexpr std::string_view kSecond = "024";
  constexpr std::string_view kThird = "01234567";
  // Each digit is looked up in its own set: "101" passes, "131" fails because 3 is not in the
  // second.
  return kFirst.find(code[0]) != std::string_view::npos && kSecond.find(code[1]) != std::string_view::npos &&
         kThird.find(code[2]) != std::string_view::npos;
}

}  // namespace

CardStanding expiryStanding(std::string_view yymm, int yearMonthNow) {
  if (yymm.size() != 4 || !isDecimal(yymm)) return CardStanding::NoSuchExpiry;
  const int year = 2000 + (yymm[0] - '0') * 10 + (yymm[1] - '0');
  const int month = (yymm[2] - '0') * 10 + (yymm[3] - '0');
  if (month < 1 || month > 12) return CardStanding::NoSuchExpiry;
  // Both sides are YYYYMM numbers: "2512" is 202512, still Good in 202512 and Expired in 202601.
  return year * 100 + month < yearMonthNow ? CardStanding::Expired : CardStanding::Good;
}

CardStanding cardStanding(const CardRecord& card, int yearMonthNow) {
  if (card.track2) {
    if (const auto track = readTrack2(*card.track2)) {
      const CardStanding expiry = expiryStanding(track->expiry, yearMonthNow);
      // An expiry problem is reported ahead of a bad service code.
      if (expiry != CardStanding::Good) return expiry;
      return isServiceCode(track->serviceCode) ? CardStanding::Good : CardStanding::NoSuchServiceCode;
    }
  }
  if (card.expiry) return expiryStanding(*card.expiry, yearMonthNow);
  return CardStanding::Good;
}

}  // namespace payserver::cards
