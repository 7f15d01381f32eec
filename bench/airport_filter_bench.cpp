// One keystroke's filter of the airport picker over 3,000 airports: the
// search of the English names, codes and Chinese names by the typed
// beginning, the order by English name and the list of records shown.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/value.h"
#include "travel/flights/airport_filter.h"

namespace {

constexpr int kAirports = 3000;

// Airports spread over the letters: English names after their letter and
// number, three-letter codes, Chinese names from a handful of cities.
platform::Value airportList() {
  static const char* const kCities[] = {"北京", "上海", "广州", "深圳",
                                        "成都", "重庆", "西安", "杭州"};
  platform::Value list = platform::Value::array();
  for (int i = 0; i < kAirports; ++i) {
    std::string code = {static_cast<char>('A' + i % 26), static_cast<char>('A' + i / 26 % 26),
                        static_cast<char>('A' + i / 676 % 26)};
    std::string english =
        std::string(1, static_cast<char>('A' + i % 26)) + "irport " + std::to_string(i);
    list.push_back({{"APNAME", std::string(kCities[i % 8]) + std::to_string(i) + "机场"},
                    {"APCODE", code},
                    {"APENAME", english}});
  }
  return list;
}

void runKeystroke(benchmark::State& state, const std::string& text) {
  const AirportFilter filter(airportList());
  std::size_t shown = 0;
  for (auto _ : state) {
    platform::Value listArray = platform::Value::array();
    for (std::size_t at : filter.sortedByEnglishName(filter.find(text)))
      listArray.push_back(filter.record(at));
    shown = listArray.size();
    benchmark::DoNotOptimize(listArray);
  }
  if (shown == 0) state.SkipWithError("the filter found nothing");
  state.counters["shown"] = static_cast<double>(shown);
}

// A first letter: a code or an English name begins with it for one
// airport in 26 or so; the Chinese names are searched as well.
void BM_AirportFilterKeystroke(benchmark::State& state) { runKeystroke(state, "s"); }
BENCHMARK(BM_AirportFilterKeystroke)->Unit(benchmark::kMicrosecond);

// A Chinese beginning that an eighth of the airports share.
void BM_AirportFilterChineseKeystroke(benchmark::State& state) { runKeystroke(state, "北京"); }
BENCHMARK(BM_AirportFilterChineseKeystroke)->Unit(benchmark::kMicrosecond);

// The cleared search: every airport, sorted.
void BM_AirportFilterWholeList(benchmark::State& state) { runKeystroke(state, ""); }
BENCHMARK(BM_AirportFilterWholeList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
