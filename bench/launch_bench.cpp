// The launch of the application with the real bundle: from the delegate's
// applicationDidFinishLaunching to the root tab bar on screen, on a first
// launch (the station table is copied). The agent request only starts here;
// its transfer runs off the main thread and is not timed.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "account/account_screens.h"
#include "app/shell/orin_app_delegate.h"
#include "app/shell/rudav_tab_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/test_environment.h"
#include "platform/ui/application.h"

namespace {

void BM_LaunchToRootTabBar(benchmark::State& state) {
  registerAccountScreens();
  platform::setLogLevel(platform::LogLevel::Warning);
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<platform::TestEnvironment> env(std::in_place);
    auto app = std::make_shared<OrinAppDelegate>();
    app->setDeployment({"https://127.0.0.1:9/unifiedAction.do", ""});
    state.ResumeTiming();

    ui::Application::shared()->launch(app);
    platform::RunLoop::main()->runReadyTasks();

    state.PauseTiming();
    auto root = std::dynamic_pointer_cast<RudavTabViewController>(app->window()->rootViewController());
    if (!root || !root->isViewLoaded() || !app->window()->isKeyWindow()) {
      state.SkipWithError("the root tab bar is not shown");
    }
    env->runUntilIdle();
    app.reset();
    env.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LaunchToRootTabBar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
