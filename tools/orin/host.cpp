#include "tools/orin/host.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/source_tree.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/view_controller.h"

namespace orin {

namespace {

const char* kUsage =
    "usage: orin [--data DIR] [--resources DIR] [--config FILE] [--script FILE] [--open-url URL]...\n"
    "  --config FILE   where the servers are (default: the server.json of scripts/setup)\n"
    "  --open-url URL  another application opens the URL after the launch\n";

const char* kHelp =
    "commands:\n"
    "  screen                 print the screen\n"
    "  tap TARGET             tap a button, row, field ... (text, @outlet or #tag)\n"
    "  type TARGET TEXT       type into a field\n"
    "  clear TARGET           empty a field\n"
    "  return TARGET          the keyboard's return key\n"
    "  select ROW             select the table row showing the text\n"
    "  alert BUTTON           press a button of the shown alert or sheet\n"
    "  back                   the navigation bar's back\n"
    "  bar LABEL              a navigation bar item\n"
    "  tab TITLE|INDEX        a tab\n"
    "  open-url URL           another application opens the URL\n"
    "  wait SECONDS           let time pass\n"
    "  quit\n";

std::string defaultDataRoot() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/orin/app";
}

}  // namespace

std::string defaultConfigPath() {
  const char* data = std::getenv("ORIN_DATA_DIR");
  if (data && *data) return std::string(data) + "/server.json";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/orin/server.json";
}

std::optional<HostOptions> parseHostOptions(int argc, char** argv, std::ostream& err) {
  HostOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string url;
    bool ok = true;
    if (a == "--data") ok = value(o.dataRoot);
    else if (a == "--resources") ok = value(o.resources);
    else if (a == "--script") ok = value(o.script);
    else if (a == "--config") ok = value(o.config);
    else if (a == "--open-url") {
      ok = value(url);
      o.openURLs.push_back(url);
    } else if (a == "--help" || a == "-h") {
      err << kUsage << kHelp;
      return std::nullopt;
    } else {
      ok = false;
    }
    if (!ok) {
      err << "orin: bad argument \"" << a << "\"\n" << kUsage;
      return std::nullopt;
    }
  }
  return o;
}

std::vector<std::string> splitCommand(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i++];
      }
      ++i;  // the closing quote
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

Host::Host(HostOptions options, DelegateFactory makeDelegate, std::ostream& out)
    : options_(std::move(options)), makeDelegate_(std::move(makeDelegate)), out_(out) {}

Host::~Host() = default;

void Host::printScreen() { out_ << driver_->screen() << std::flush; }

bool Host::execute(const std::vector<std::string>& w) {
  if (w.empty() || w[0].starts_with("//")) return true;
  const std::string& c = w[0];
  auto need = [&](std::size_t n) {
    if (w.size() < n + 1) throw ui::DriverError(c + " needs " + std::to_string(n) + " argument(s)");
  };
  out_ << "> ";
  for (std::size_t i = 0; i < w.size(); ++i) out_ << (i ? " " : "") << w[i];
  out_ << "\n";
  if (c == "quit" || c == "exit") return false;
  if (c == "help") {
    out_ << kHelp;
    return true;
  }
  if (c == "screen") {
  } else if (c == "tap") {
    need(1);
    driver_->tap(w[1]);
  } else if (c == "type") {
    need(2);
    driver_->type(w[1], w[2]);
  } else if (c == "clear") {
    need(1);
    driver_->clear(w[1]);
  } else if (c == "return") {
    need(1);
    driver_->pressReturn(w[1]);
  } else if (c == "select") {
    need(1);
    driver_->select(w[1]);
  } else if (c == "alert") {
    need(1);
    driver_->alert(w[1]);
  } else if (c == "back") {
    driver_->back();
  } else if (c == "bar") {
    need(1);
    driver_->tapBarItem(w[1]);
  } else if (c == "tab") {
    need(1);
    driver_->tab(w[1]);
  } else if (c == "open-url") {
    need(1);
    if (!ui::Application::shared()->openURL(w[1], "com.example.browser"))
      out_ << "the URL was not handled\n";
    driver_->settle();
  } else if (c == "wait") {
    need(1);
    return true;  // the next command is scheduled after the wait
  } else {
    throw ui::DriverError("unknown command \"" + c + "\" (try help)");
  }
  printScreen();
  return true;
}

void Host::scheduleNext(double delay) {
  platform::RunLoop::main()->performAfter(delay, [this] { next(); });
}

void Host::next() {
  if (scriptPosition_ >= scriptLines_.size()) {
    busy_ = false;
    if (inputEnded_) platform::RunLoop::main()->stop();
    return;
  }
  busy_ = true;
  auto words = splitCommand(scriptLines_[scriptPosition_++]);
  try {
    if (!execute(words)) {
      platform::RunLoop::main()->stop();
      return;
    }
  } catch (const ui::DriverError& e) {
    out_ << "error: " << e.what() << "\n" << std::flush;
    status_ = 1;
  }
  double delay = 0;
  if (words.size() >= 2 && words[0] == "wait") delay = std::atof(words[1].c_str());
  // Whatever the command started runs before the next one.
  scheduleNext(delay);
}

void Host::addLine(std::string line) {
  scriptLines_.push_back(std::move(line));
  if (!busy_) next();
}

int Host::run() {
  platform::RunLoop::bindMainToCurrentThread();
  platform::setDataRoot(options_.dataRoot.empty() ? defaultDataRoot() : options_.dataRoot);
  platform::Bundle::setMainBundleRoot(
      options_.resources.empty() ? platform::sourceTree() + "/resources" : options_.resources);
  ui::setStrictInterfaceFiles(false);
  driver_ = std::make_unique<ui::Driver>([] { platform::RunLoop::main()->runReadyTasks(); });

  auto app = ui::Application::shared();
  app->launch(makeDelegate_());
  driver_->settle();
  for (const auto& url : options_.openURLs) {
    out_ << "> open-url " << url << "\n";
    if (!app->openURL(url, "com.example.browser")) out_ << "the URL was not handled\n";
    driver_->settle();
  }
  printScreen();

  auto loop = platform::RunLoop::main();
  if (!options_.script.empty()) {
    std::ifstream in(options_.script);
    if (!in) {
      out_ << "orin: cannot read " << options_.script << "\n";
      return 2;
    }
    for (std::string line; std::getline(in, line);) scriptLines_.push_back(line);
    inputEnded_ = true;
    loop->perform([this] { next(); });
  } else {
    // A reader thread hands each line to the main run loop, which keeps
    // running timers and answers in between.
    std::thread reader([this, loop] {
      for (std::string line; std::getline(std::cin, line);) {
        loop->perform([this, line] { addLine(line); });
      }
      loop->perform([this] {
        inputEnded_ = true;
        if (!busy_) platform::RunLoop::main()->stop();
      });
    });
    reader.detach();
  }
  loop->run();
  // The application's screens and services go while every service they
  // may reach in their destructors still exists, not in the arbitrary
  // order of the process's exit.
  driver_.reset();
  platform::resetSingletons();
  return status_;
}

}  // namespace orin
