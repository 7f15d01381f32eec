/*
 * Searches a list of airports by typed text. The constructor prepares folded texts, links between
 * identical records and name ranks once, so that find and sortedByEnglishName only compare
 * prepared data. Both work with positions in the constructor's list, so a position means nothing
 * for another list.
 */
#include "travel/flights/airport_filter.h"

#include <algorithm>
#include <map>

#include "platform/foundation/text.h"

AirportFilter::AirportFilter(const platform::Value& airports)
    : airports_(airports.is_array() ? airports : platform::Value::array()) {
  records_.resize(airports_.size());
  std::map<std::string, std::size_t> firstOfText;
  for (std::size_t i = 0; i < airports_.size(); ++i) {
    const platform::Value& airport = airports_[i];
    for (std::size_t k = 0; k < std::size(kKeys); ++k)
      records_[i].folded[k] =
          platform::text::foldedCharacters(platform::stringOf(airport, kKeys[k]));
    // emplace keeps an earlier entry, so identical records share the position of the first: for A,
    // B, A the values are 0, 1, 0.
    records_[i].first = firstOfText.emplace(airport.dump(), i).first->second;
  }
  std::vector<std::pair<std::string, std::size_t>> names;
  names.reserve(airports_.size());
  for (std::size_t i = 0; i < airports_.size(); ++i)
    names.emplace_back(platform::stringOf(airports_[i], "APENAME"), i);
  std::sort(names.begin(), names.end());
  std::size_t rank = 0;
  for (std::size_t n = 0; n < names.size(); ++n) {
    // The rank rises only when the name changes, so the sorted names A, A, B get 0, 0, 1.
    if (n > 0 && names[n].first != names[n - 1].first) ++rank;
    records_[names[n].second].nameRank = rank;
  }
}

bool AirportFilter::beginsWithPattern(std::u32string_view value, std::u32string_view pattern) {
  // A glob of the pattern followed by "*": the last "*" seen is where a
  // mismatch resumes, one character further into the value each time.
  std::size_t v = 0, p = 0;
  std::size_t star = std::u32string_view::npos, resume = 0;
  // Ends once the pattern is used up, whatever is left of the value. For "a*c" in "abbc", the "c"
  // fails at positions 1 and 2, resumes at 3 and matches.
  while (p < pattern.size()) {
    if (pattern[p] == U'*') {
      star = p++;
      resume = v;
    } else if (v < value.size() && (pattern[p] == U'?' || pattern[p] == value[v])) {
      ++v;
      ++p;
    } else if (star != std::u32string_view::npos && resume < value.size()) {
      p = star + 1;
      v = ++resume;
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::size_t> AirportFilter::find(std::string_view text) const {
  std::vector<std::size_t> found;
  // Empty text lists all positions, identical records included, whereas a search lists those once.
  if (text.empty()) {
    found.resize(records_.size());
    for (std::size_t i = 0; i < found.size(); ++i) found[i] = i;
    return found;
  }
  const std::u32string pattern = platform::text::foldedCharacters(text);
  std::vector<bool> listed(records_.size(), false);
  // Keys form the outer loop, so matches on an earlier key come before those on a later one.
  for (std::size_t k = 0; k < std::size(kKeys); ++k) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const std::size_t first = records_[i].first;
      if (listed[first] || !beginsWithPattern(records_[i].folded[k], pattern)) continue;
      listed[first] = true;
      found.push_back(i);
    }
  }
  return found;
}

// The sort is stable, so equal names keep the order they came in. Positions index records_
// unchecked and must come from this filter.
std::vector<std::size_t> AirportFilter::sortedByEnglishName(
    std::vector<std::size_t> positions) const {
  std::stable_sort(positions.begin(), positions.end(), [this](std::size_t a, std::size_t b) {
    return records_[a].nameRank < records_[b].nameRank;
  });
  return positions;
}
