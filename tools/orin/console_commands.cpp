#include "tools/orin/console_commands.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "readers/first_vendor/consoles/test_console.h"
#include "readers/first_vendor/consoles/test_consoles.h"
#include "tests/sim/first_vendor/online_simulator.h"
#include "tools/orin/host.h"

namespace orin {

namespace {

// The consoles by the word that names them, with their class names.
const std::map<std::string, std::string>& consoleClasses() {
  static const std::map<std::string, std::string> classes = {
      {"emv", "EmvDevice_ViewController"}, {"pinpad", "DireRuz_ViewController"}, {"audio", "RezUzova_ViewController"}};
  return classes;
}

// Presents the console of that class over the visible screen; a console
// already up goes first and gives the reader back, so that each console
// starts as a fresh one does. No console opens while a payment holds the
// reader.
std::string presentConsole(const std::string& word) {
  const std::string& className = consoleClasses().at(word);
  if (std::string why = whyNoConsoleMayOpen(); !why.empty()) return "the " + word + " console cannot open: " + why;
  auto console = ui::createScreen(className);
  if (!console) return "the " + word + " console (" + className + ") is not built into this host";
  auto top = ui::Application::shared()->topViewController();
  if (!top) return "no screen is visible";
  if (std::dynamic_pointer_cast<TestConsole>(top)) {
    auto under = top->presentingViewController();
    top->dismissViewController(false);
    top = under;
    if (!top) return "the console on screen could not be closed";
  }
  giveTheReaderBackAfterConsoles();
  top->presentViewController(console, true);
  return "";
}

// The simulator server the unified console's online step may use.
std::unique_ptr<sim::OnlineSimulator>& simulatorServer() {
  static auto* server = new std::unique_ptr<sim::OnlineSimulator>();  // lives as long as the host
  return *server;
}

// Starts the server (unless it runs) with the answer it gives from now on,
// or stops it (`answer` empty).
std::string switchSimulatorServer(std::string_view answer) {
  auto& server = simulatorServer();
  if (answer.empty()) {
    if (server) server->stop();
    server.reset();
    return "";
  }
  if (!server) {
    auto started = std::make_unique<sim::OnlineSimulator>(sim::OnlineSimulator::kDefaultPort);
    if (!started->start())
      return "the simulator server cannot listen on port " + std::to_string(sim::OnlineSimulator::kDefaultPort);
    server = std::move(started);
  }
  server->setAnswerTlv(std::string(answer));
  return "";
}

// The simulator server's answer for "on", "on approve" and "on decline";
// empty for other words.
std::string_view simulatorAnswer(const std::vector<std::string>& words) {
  if (words.size() < 2 || words.size() > 3 || words[0] != "simulator" || words[1] != "on") return {};
  if (words.size() == 2 || words[2] == "approve") return sim::OnlineSimulator::kApprove;
  if (words[2] == "decline") return sim::OnlineSimulator::kDecline;
  return {};
}

}  // namespace

void addConsoleCommands(Host& host) {
  registerTestConsoles();
  host.addCommand("console",
                  {1, 3,
                   {{"console KIND",
                     "present a reader's test console: KIND emv (the unified\ncontroller's), pinpad or audio; one at a "
                     "time"},
                    {"console simulator on [approve|decline]",
                     "start the simulator server on port\n9999 (the unified console's online step), approving\n"
                     "(8A023030) or declining (8A023035)"},
                    {"console simulator off", "stop it"}}},
                  [](const std::vector<std::string>& words, Host::Done done) {
                    if (words.size() == 1 && consoleClasses().count(words[0])) return done(presentConsole(words[0]));
                    if (std::string_view answer = simulatorAnswer(words); !answer.empty())
                      return done(switchSimulatorServer(answer));
                    if (words.size() == 2 && words[0] == "simulator" && words[1] == "off")
                      return done(switchSimulatorServer({}));
                    done("console takes emv, pinpad, audio or simulator on [approve|decline]|off");
                  });
  host.addShutdown([] { switchSimulatorServer({}); });
}

}  // namespace orin
