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

// Whether a toolbar item's label ("关闭", "image lastPage@2x.png") is what a
// person names: its title, or its image's name with or without the scale
// and the extension ("lastPage@2x.png", "lastPage").
bool toolbarLabelMatches(const std::string& label, const std::string& name);

class Host {
 public:
  using DelegateFactory = std::function<std::shared_ptr<ui::ApplicationDelegate>()>;
  // Ends a command: with an empty text it succeeded, else the text says
  // what went wrong. Called once, on the main run loop.
  using Done = std::function<void(const std::string& error)>;
  // A command the composition adds: runs with the words after its name and
  // may finish later (an answer from a server); the next command waits.
  using Command = std::function<void(const std::vector<std::string>& arguments, Done done)>;

  Host(HostOptions options, DelegateFactory makeDelegate, std::ostream& out);
  ~Host();

  // Before run(): a command `name`, listed in help with `usage` (its words
  // and what it does, in the columns of the other commands).
  void addCommand(std::string name, std::string usage, Command command);

  // Launches the application and runs commands until "quit" or the end of
  // the input. Answers the process exit status: 1 when a command of a
  // script (--script, or commands piped in) failed, else 0; mistakes typed
  // at a terminal are reported and leave it.
  int run();

  // The text of "help".
  std::string helpText() const;

 private:
  struct Added {
    std::string name;
    std::string usage;
    Command command;
  };
  // What a command leaves to do.
  struct Next {
    bool quit = false;
    double wait = -1;      // >= 0: print the screen after so many seconds
    bool pending = false;  // an added command finishes later
  };

  Next execute(const std::vector<std::string>& words);
  void tap(const std::string& target);
  bool tapToolbarItem(const std::string& target);
  // A button inside a visible table row, by its text (whole, else a part).
  bool tapRowButton(const std::string& target);
  // Types into a field inside a visible table row, by "@name"; false when
  // no row holds one.
  bool typeInRow(const std::string& target, const std::string& text);
  void chooseTab(const std::string& target);
  void goBack();
  void pick(const std::string& title);
  void printScreen();
  void fail(const std::string& message);
  void scheduleNext(double delay);
  void next();
  void addLine(std::string line);

  HostOptions options_;
  DelegateFactory makeDelegate_;
  std::ostream& out_;
  std::unique_ptr<ui::Driver> driver_;
  std::vector<Added> added_;
  std::vector<std::string> scriptLines_;
  std::size_t scriptPosition_ = 0;
  bool busy_ = false;        // a command sequence is running
  bool inputEnded_ = false;  // no more lines will come
  bool scripted_ = true;     // commands come from a script, not a terminal
  int status_ = 0;
};

}  // namespace orin
