// The app host: runs the application on the main run loop with the real
// clock and drives it with text commands, printing the visible screen
// after each one.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ApplicationDelegate;
class Driver;
}  // namespace ui

namespace orin {

struct HostOptions {
  std::string dataRoot;      // empty: ~/.local/share/orin/app
  std::string resources;     // empty: the source tree's resources/
  std::string script;        // empty: commands from standard input
  std::string config;        // empty: the deployment's server.json (defaultConfigPath)
  std::vector<std::string> openURLs;
};

// ${ORIN_DATA_DIR:-~/.local/share/orin}/server.json, written by scripts/setup.
std::string defaultConfigPath();

// Parses the command line; nothing (and a message on `err`) when it is wrong.
std::optional<HostOptions> parseHostOptions(int argc, char** argv, std::ostream& err);

// Splits a command line into words; "double quoted" words may hold spaces
// (\" and \\ inside them).
std::vector<std::string> splitCommand(const std::string& line);

class Host {
 public:
  using DelegateFactory = std::function<std::shared_ptr<ui::ApplicationDelegate>()>;

  Host(HostOptions options, DelegateFactory makeDelegate, std::ostream& out);
  ~Host();

  // Launches the application and runs commands until "quit" or the end of
  // the input. Answers the process exit status.
  int run();

 private:
  // Runs one command; answers false for "quit".
  bool execute(const std::vector<std::string>& words);
  void printScreen();
  void scheduleNext(double delay);
  void next();
  void addLine(std::string line);

  HostOptions options_;
  DelegateFactory makeDelegate_;
  std::ostream& out_;
  std::unique_ptr<ui::Driver> driver_;
  std::vector<std::string> scriptLines_;
  std::size_t scriptPosition_ = 0;
  bool busy_ = false;        // a command sequence is running
  bool inputEnded_ = false;  // no more lines will come
  int status_ = 0;
};

}  // namespace orin
