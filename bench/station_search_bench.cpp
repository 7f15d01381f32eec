// One keystroke's station search over a table of 3,000 stations: the read
// of the table from the user defaults and the scan of the 26 letter lists
// by the beginning of the pinyin code or of the name.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "travel/trains/train_station_list_view_controller.h"

namespace {

constexpr int kStations = 3000;

// Stations spread over the letters, named and coded after their letter and number.
platform::Value stationTable() {
  platform::Value table = platform::Value::object();
  for (int i = 0; i < kStations; ++i) {
    const char letter = static_cast<char>('A' + i % 26);
    std::string code(1, static_cast<char>(letter - 'A' + 'a'));
    code += "zhan" + std::to_string(i);
    table[std::string(1, letter)].push_back({{"STATIONNAME", "站" + std::to_string(i)}, {"FULLCODE", code}});
  }
  return table;
}

void BM_StationSearchKeystroke(benchmark::State& state) {
  std::optional<platform::TestEnvironment> env(std::in_place);
  platform::UserDefaults::standard()->setObject(OrinAppDelegate::kStationTableKey, stationTable());
  std::size_t found = 0;
  for (auto _ : state) {
    platform::Value result = TrainStationListViewController::searchStoredStations("sz");
    found = result.size();
    benchmark::DoNotOptimize(result);
  }
  if (found == 0) state.SkipWithError("the search found nothing");
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_StationSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
