// The app host: runs the application on the main run loop with the real
// clock and drives it with text commands, printing the visible screen
// after each one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class RunLoop;
class Thread;
}  // namespace platform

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
  std::string logFile;      // empty: the system's log goes to standard error
  bool verbose = false;     // the log on standard error too, besides the file
  double idleLimit = 30;    // seconds a command waits at most for the application to be idle
  std::string controlSecretFile;  // the payment server's control secret (its --control-secret)
};

// ${ORIN_DATA_DIR:-~/.local/share/orin}/server.json, written by scripts/setup.
std::string defaultConfigPath();

// An alert or a sheet takes every touch meant for the screen under it,
// `what` (the tabs, the navigation bar) included: throws ui::DriverError
// saying so while one is shown.
void refuseUnderPopup(const std::string& what);

// A gesture aimed at the screen (a tap, typing, a swipe): what the alert
// or sheet on top does not show lies under it, out of reach. Runs
// `gesture`; when it finds nothing, an alert or a sheet shown says so
// (refuseUnderPopup), else `elsewhere` may still reach the target (true:
// it did), else the gesture's own error stands.
void touchScreen(const std::function<void()>& gesture, const std::function<bool()>& elsewhere = {});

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

  // How a command is used: how many words may follow its name, and its
  // forms as help lists them (the words, then what they do; a line break
  // in what they do goes on in the same column). A command given too few
  // or too many words is refused with its forms.
  static constexpr std::size_t kAnyWords = static_cast<std::size_t>(-1);
  struct Form {
    std::string words;  // "tap TARGET"
    std::string does;   // "tap a button, row, field ..."
  };
  struct Usage {
    std::size_t least = 0;
    std::size_t most = kAnyWords;
    std::vector<Form> forms;
  };

  Host(HostOptions options, DelegateFactory makeDelegate, std::ostream& out);
  ~Host();

  // Before run(): a command `name`, listed in help (before quit) with its
  // usage. Throws std::invalid_argument when the usage gives help no line
  // of the command's own: no form, a form that does not begin with the
  // name, or a form that does not say what it does.
  void addCommand(std::string name, Usage usage, Command command);

  // Before run(): stops what the composition started (readers taken away,
  // their operations cancelled), at exit, on the main run loop.
  void addShutdown(std::function<void()> stop);

  // Launches the application and runs commands until "quit" or the end of
  // the input. After each command it waits until the application is idle
  // (isIdle) or options.idleLimit seconds have passed, then prints the
  // screen. Answers the process exit status: 1 when a command of a script
  // (--script, or commands piped in) failed or the script ended with a
  // request unanswered, else 0; mistakes typed at a terminal are reported
  // and leave it.
  int run();

  // What keeps the application busy now, or nothing, as the register of
  // work in progress says it for the real clock (platform/foundation/
  // work_in_progress.h): the first work under way that is nobody's (a
  // request in flight, a controller waiting for its reader's answer, a
  // simulated reader answering, a notice over the screen, an animation),
  // else a run loop at work. A wait for a person (a reader waiting for a
  // card) keeps nobody busy, nor does a person's loop (a console's
  // device-information loop) with its own requests. Any thread.
  // The application counts as idle the moment this says nothing (the host
  // looks again at each change of the register or of a run loop): whoever
  // is at work holds it in the register from the request to the reply
  // handed on, pauses before a step that is sure to come included, while
  // timers further ahead that wait for a person or end a wait (a time-out,
  // the readers' polls of the audio route) keep nobody waiting.
  static std::string busyWith();
  // What `wait until` looks at the screen after (the screen changes with
  // no entry in the register).
  static constexpr double kScreenPoll = 0.025;
  // At exit, the readers' threads get kEndGrace seconds to end their
  // operations (less once the application is idle), and the teardown
  // after them kExitLimit seconds, before the process leaves anyway.
  static constexpr double kEndGrace = 2;
  static constexpr double kExitLimit = 3;

  // The text of "help": every command's forms from the table of commands,
  // then how the host goes on after each.
  std::string helpText() const;
  // The names of the commands of the table, in the order help lists them.
  std::vector<std::string> commandNames() const;
  // The help of the built-in commands alone (the text of --help).
  static std::string builtInHelp();

 private:
  // What a command leaves to do.
  struct Next {
    bool quit = false;
    std::vector<std::string> leaving;  // quit leaving WHAT...: the work the script leaves under way
    double wait = -1;      // >= 0: print the screen after so many seconds
    std::string until;     // print the screen once it shows this text (wait until)
    double untilLimit = 0;  // ... or once so many seconds passed, failing
    bool pending = false;  // an added command finishes later
    bool screen = false;   // the screen is printed once the application is idle
    double idleLimit = -1;  // >= 0: as screen, waiting at most so long, failing if busy
  };

  // A command of the table: its name (one word, or two: "wait until"),
  // its usage, and what it does with the words after its name.
  struct Entry {
    std::string name;
    Usage usage;
    std::function<Next(const std::vector<std::string>& words)> run;
  };
  // The built-in commands, in the order help lists them; quit and exit
  // last.
  std::vector<Entry> builtIns();
  // The entry whose name begins the command (the longest such), or null.
  const Entry* entryFor(const std::vector<std::string>& words) const;
  Next runAdded(const Command& command, const std::vector<std::string>& words);
  // The seconds `word` gives a waiting `command` ("wait until", "wait
  // idle"), refused past the idle limit or 30 s, whichever is more.
  double boundedWait(const std::string& word, const std::string& command) const;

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
  // Fails the command when a reader's controller refused a request of
  // it, naming the request.
  void failRefused();
  void fail(const std::string& message);
  void scheduleNext(double delay);
  void next();
  void addLine(std::string line);
  // Once the application is idle (or the limit passed, which is said,
  // and fails the command when `failIfBusy`), prints the screen and goes
  // on with the next command.
  void showWhenIdle(double limit, bool failIfBusy = false);
  // (Again) waits as screenWait_ says, with what is left of its limit,
  // but for what the next command leaves under way: a `quit leaving` read
  // while the host waits ends the wait as soon as just what it names is
  // under way.
  void watchForScreen();
  // Calls `then` on the main run loop once the application is idle (or
  // just the work `leaving` names is under way), or with what keeps
  // it busy once `limit` seconds passed; a later wait drops an earlier one.
  void whenIdle(double limit, std::function<void(const std::string& busy)> then,
                std::vector<std::string> leaving = {});
  // On the watcher's thread: waits on the register's changes until the
  // application is idle (but for `leaving`), or `limit` passed, or a later
  // wait took over.
  void awaitIdle(std::uint64_t watch, double limit, std::vector<std::string> leaving,
                 std::function<void(const std::string& busy)> then);
  // Polls the screen until it shows `text` (or `limit` seconds after
  // `start`), then goes on as after any command.
  void waitUntilShown(std::string text, double start, double limit);
  // The work the next command leaves under way when it is `quit leaving
  // WHAT...` (or exit) already read: the wait after a command ends once
  // just that is under way. Empty otherwise.
  std::vector<std::string> leftByTheNextCommand() const;
  // Says what was pending, stops what the host started and ends the loop;
  // `leaving` is the work the script said it leaves under way (each must
  // be, and the requests in flight among it leave the status as it is).
  void finish(const std::vector<std::string>& leaving = {});

  HostOptions options_;
  DelegateFactory makeDelegate_;
  std::ostream& out_;
  std::unique_ptr<ui::Driver> driver_;
  std::vector<Entry> commands_;  // the table: built-ins, the composition's, quit and exit
  std::vector<std::function<void()>> shutdowns_;
  std::unique_ptr<platform::Thread> watcher_;  // waits for idleness
  std::shared_ptr<platform::RunLoop> watcherLoop_;
  std::shared_ptr<platform::RunLoop> mainLoop_;
  std::atomic<std::uint64_t> watch_{0};  // the current wait for idleness
  bool finishing_ = false;
  std::vector<std::string> scriptLines_;
  std::size_t scriptPosition_ = 0;
  bool busy_ = false;        // a command sequence is running
  bool inputEnded_ = false;  // no more lines will come
  bool scripted_ = true;     // commands come from a script, not a terminal
  // The wait for idleness after a command, while it waits: when it began,
  // its limit and whether still busy fails the command.
  struct ScreenWait {
    double start = 0;
    double limit = 0;
    bool failIfBusy = false;
  };
  std::optional<ScreenWait> screenWait_;
  int status_ = 0;
};

}  // namespace orin
