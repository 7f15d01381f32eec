// The search of the airport picker over the airport list: a typed text
// finds the airports whose English name, code or Chinese name begins with
// it, ignoring letter case and diacritics. In the text "*" stands for any
// run of characters and "?" for any one character; every other character
// (quotes and backslashes among them) stands for itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

class AirportFilter {
 public:
  // The keys searched, in the order their finds are listed.
  static constexpr const char* kKeys[] = {"APENAME", "APCODE", "APNAME"};

  // The airport records ({APNAME, APCODE, APENAME}); anything but an
  // array is no airport. Each record's keys are folded once, here.
  explicit AirportFilter(const platform::Value& airports);

  std::size_t size() const { return records_.size(); }
  const platform::Value& record(std::size_t index) const { return airports_[index]; }

  // The positions of the records the text finds: those found under
  // APENAME first, then under APCODE, then under APNAME, each key's in
  // list order, a record listed once (two equal records count as one).
  // The empty text finds every record, each position once.
  std::vector<std::size_t> find(std::string_view text) const;

  // The positions in the order of the records' English names (APENAME,
  // compared as plain text); positions of equal names keep their order.
  std::vector<std::size_t> sortedByEnglishName(std::vector<std::size_t> positions) const;

  // Whether `value` begins with `pattern` ("*" any run, "?" any one
  // character, both texts already folded).
  static bool beginsWithPattern(std::u32string_view value, std::u32string_view pattern);

 private:
  struct Keys {
    std::u32string folded[std::size(kKeys)];
    // The position of the first record equal to this one.
    std::size_t first = 0;
    // The place of the English name among all of them (equal names, one place).
    std::size_t nameRank = 0;
  };

  platform::Value airports_;
  std::vector<Keys> records_;
};
