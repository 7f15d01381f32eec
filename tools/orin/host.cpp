/*
 * Drives an application's interface from text commands, one at a time on the main run loop, and
 * prints the screen between them. next() takes a line from the queue and has it executed; the Next
 * that comes back says whether to wait, watch for idleness, print or end. Waiting for idleness
 * blocks a separate watcher thread, which posts its outcome back to the main loop, where the
 * following command then starts. The queue, busy_ and finishing_ carry the state from one step to
 * the next and are handled on the main loop without a lock. run() sets up the loops, the data root
 * and the driver before a command runs, and after finish() stops the loop it tears them down in a
 * set order.
 */
#include "tools/orin/host.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/internal_scheduler.h"
#include "platform/foundation/log.h"
#include "platform/foundation/log_file.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/source_tree.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"
#include "platform/foundation/work_in_progress.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/controls.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"

namespace orin {

namespace {

// Printed to the error stream by parseHostOptions, both for --help, where the built-in commands
// follow it, and after a bad argument.
const char* kUsage =
    "usage: orin [--data DIR] [--resources DIR] [--config FILE] [--script FILE] [--open-url URL]...\n"
    "            [--log FILE] [--verbose] [--idle-limit SECONDS] [--control-secret FILE]\n"
    "  --data DIR      the application's data (default ~/.local/share/orin/app, shared by runs)\n"
    "  --config FILE   where the servers are (default: the server.json of scripts/setup)\n"
    "  --script FILE   commands from the file instead of standard input\n"
    "  --open-url URL  another application opens the URL after the launch\n"
    "  --log FILE      the system's log, info lines included, is appended to FILE\n"
    "                  (default: its warnings on standard error)\n"
    "  --verbose       the log with its info lines on standard error (with --log too)\n"
    "  --idle-limit SECONDS  how long a command waits at most for the application\n"
    "                  to be idle before the screen is printed (default 30)\n"
    "  --control-secret FILE  the file the payment server wrote its control secret to\n"
    "                  (its --control-secret): the clock command sends it\n";

// Ends both helpText() and builtInHelp(). The exit status it describes is decided in fail() and
// finish(), and the waiting in showWhenIdle() and leftByTheNextCommand(), so a change there has to
// be told here too.
const char* kHelpEnd =
    "After each command the host waits until nothing is under way (a request in\n"
    "flight, a reader's controller waiting for its reader's answer or next frame,\n"
    "a reader being detected or connected, a Bluetooth search that can find\n"
    "something, a notice over the screen, an animation, a task running), at most\n"
    "the idle limit (30 s unless --idle-limit says otherwise), then prints the\n"
    "screen; before quit leaving WHAT..., until just WHAT... is under way.\n"
    "A reader waiting for a card, a PIN or a key, or an alert waiting for a value,\n"
    "keeps nobody waiting: quit names each. Words with spaces go in double quotes.\n"
    "The exit status is 1 when a command of a script (--script FILE, or commands\n"
    "piped in) failed, a reader's controller refused a request of it (it waited\n"
    "for another; the error names the request), or a request was still in flight\n"
    "at the end that quit did not name as left, else 0; a mistake typed at a\n"
    "terminal is reported and does not change it.\n";

// An unset or empty HOME falls back to /tmp, which gives /tmp/.local/share/orin/app.
std::string defaultDataRoot() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/orin/app";
}

// The seconds a command is given ("wait 2", "wait until TEXT 5").
double secondsOf(const std::string& word, const std::string& command) {
  // strtod leaves end at the first character it could not read, so "2s" is refused for its "s"
  // while "2.5" passes. Writing the test as !(seconds >= 0) also refuses NaN, for which every
  // comparison is false; isfinite refuses "inf".
  char* end = nullptr;
  const double seconds = std::strtod(word.c_str(), &end);
  if (word.empty() || *end || !(seconds >= 0) || !std::isfinite(seconds))
    throw ui::DriverError(command + " needs a number of seconds, not \"" + word + "\"");
  return seconds;
}

// The work `quit leaving WHAT...` (or exit) names, from the words after
// the command's name: none for a plain quit.
std::vector<std::string> leavingOf(const std::vector<std::string>& words, const std::string& command) {
  // "quit leaving A B" arrives here as leaving, A, B and gives A, B. A bare "leaving" names no
  // work and is refused, as is any other first word.
  if (words.empty()) return {};
  if (words[0] != "leaving" || words.size() < 2)
    throw ui::DriverError(command + " takes no words, or leaving and the work it leaves under way (" + command +
                          " leaving \"a request is in flight\"), not \"" + words[0] + "\"");
  return {words.begin() + 1, words.end()};
}

}  // namespace

// Throws when an alert or a sheet is visible, because a person could not reach what lies under it.
// Being listed is not enough: each popup is also asked whether it is visible.
void refuseUnderPopup(const std::string& what) {
  for (const auto& alert : ui::AlertView::visibleAlerts()) {
    if (alert->isVisible())
      throw ui::DriverError("an alert covers " + what + ": answer it first (alert BUTTON)");
  }
  for (const auto& sheet : ui::ActionSheet::visibleSheets()) {
    if (sheet->isVisible())
      throw ui::DriverError("a sheet covers " + what + ": answer it first (alert BUTTON)");
  }
}

// The driver tries the gesture first. Only when it refuses is a popup looked for, so that the
// error names the popup rather than a missing target, and then `elsewhere` may do the gesture its
// own way.
void touchScreen(const std::function<void()>& gesture, const std::function<bool()>& elsewhere) {
  try {
    gesture();
  } catch (const ui::DriverError&) {
    refuseUnderPopup("the screen");
    // The bare throw passes on the driver's own error when there is no second way or it found
    // nothing. An error thrown inside `elsewhere` takes its place instead.
    if (!elsewhere || !elsewhere()) throw;
  }
}

// ORIN_DATA_DIR wins over HOME: with ORIN_DATA_DIR=/srv/x the path is /srv/x/server.json. Without
// it the file lies beside the application's data directory, in orin/ and not in orin/app/.
std::string defaultConfigPath() {
  const char* data = std::getenv("ORIN_DATA_DIR");
  if (data && *data) return std::string(data) + "/server.json";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/orin/server.json";
}

// An empty result stands for --help as well as for a bad argument, with the text already written
// to `err`; the caller cannot tell the two apart by it. A repeated option overwrites its earlier
// value, except --open-url, which adds up in the order given.
std::optional<HostOptions> parseHostOptions(int argc, char** argv, std::ostream& err) {
  HostOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option and moves i onto it, so that the loop does not read it
    // again as an option. False when the option is the last argument.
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
    else if (a == "--log") ok = value(o.logFile);
    else if (a == "--control-secret") ok = value(o.controlSecretFile);
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--idle-limit") {
      // `end` is set only once strtod has run, so it is looked at only while ok still holds. Zero
      // is allowed; a negative number or NaN fails the comparison.
      std::string seconds;
      char* end = nullptr;
      ok = value(seconds) && !seconds.empty();
      if (ok) o.idleLimit = std::strtod(seconds.c_str(), &end);
      ok = ok && !*end && o.idleLimit >= 0;
    }
    else if (a == "--open-url") {
      // A missing value adds an empty URL here, but ok is then false and the options are dropped
      // below.
      ok = value(url);
      o.openURLs.push_back(url);
    } else if (a == "--help" || a == "-h") {
      err << kUsage << Host::builtInHelp();
      return std::nullopt;
    } else {
      ok = false;
    }
    // `a` still holds the option's name, so "--idle-limit x" is reported as a bad "--idle-limit",
    // not as a bad "x".
    if (!ok) {
      err << "orin: bad argument \"" << a << "\"\n" << kUsage;
      return std::nullopt;
    }
  }
  return o;
}

// Splits at spaces and tabs; a word that starts with a double quote runs to the next one. The line
// type @name "a \"b\" c" gives three words: type, @name and a "b" c. An empty pair of quotes gives
// an empty word, and a quote that is never closed takes the rest of the line.
std::vector<std::string> splitCommand(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Without this stop, blanks at the end of a line would add an empty word and upset the count
    // of words in execute().
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        // A backslash escapes the next character only inside quotes; elsewhere, or as the last
        // character of the line, it stands for itself.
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

// Text items match only by their whole label. Items labelled "image FILE" match by the file's
// name, with or without the extension and the scale.
bool toolbarLabelMatches(const std::string& label, const std::string& name) {
  if (label == name) return true;
  const std::string image = "image ";
  if (!label.starts_with(image)) return false;
  std::string file = label.substr(image.size());
  if (file == name) return true;
  // "lastPage@2x.png" is also named "lastPage@2x" and "lastPage".
  auto stem = [](std::string text) {
    if (text.ends_with(".png")) text.resize(text.size() - 4);
    for (const char* scale : {"@2x", "@3x"}) {
      if (text.ends_with(scale)) text.resize(text.size() - 3);
    }
    return text;
  };
  return stem(file) == stem(name) && !stem(name).empty();
}

namespace {

// A command's forms in the columns of help: the words, then what they do.
std::string formsText(const std::vector<Host::Form>& forms) {
  // The description starts 25 characters in: two of indent and 23 for the words. "tap TARGET" has
  // 10 characters and gets 13 spaces; "wait until TEXT [SECONDS]" has 25, does not fit, and gets
  // just two, so its first line starts further right.
  constexpr std::size_t kColumn = 23;
  std::string text;
  for (const auto& form : forms) {
    text += "  " + form.words;
    text += form.words.size() + 2 <= kColumn ? std::string(kColumn - form.words.size(), ' ') : std::string("  ");
    // A line break in a description is followed by the same 25 spaces, so its further lines stay
    // in the column.
    for (char c : form.does) text += c == '\n' ? "\n  " + std::string(kColumn, ' ') : std::string(1, c);
    text += "\n";
  }
  return text;
}

// Help gives every command a line of its own: its words, then what it
// does. Throws std::invalid_argument for a usage that gives none.
void requireHelpLine(const std::string& name, const Host::Usage& usage) {
  // Called for the built-in commands by the constructor and for added ones by addCommand, so a
  // command without proper help stops the program's setup rather than turning up later as a gap in
  // the list.
  if (usage.forms.empty()) throw std::invalid_argument("the command " + name + " has no form for help");
  const auto named = splitCommand(name);
  for (const auto& form : usage.forms) {
    const auto words = splitCommand(form.words);
    // Compared word by word, so a form of "wait until" must begin with both words. The sizes are
    // compared first because std::equal reads as many words of the form as the name has.
    if (words.size() < named.size() || !std::equal(named.begin(), named.end(), words.begin()))
      throw std::invalid_argument("the form \"" + form.words + "\" does not begin with the command's name, " + name);
    if (form.does.find_first_not_of(" \n") == std::string::npos)
      throw std::invalid_argument("the form \"" + form.words + "\" does not say what it does");
  }
}

std::string wordsText(std::size_t n) { return std::to_string(n) + (n == 1 ? " word" : " words"); }

// What is wrong with `given` words after the command, or "".
std::string arityError(const std::string& name, const Host::Usage& usage, std::size_t given) {
  // Examples of the wording: {1, 1} gives "1 word", {1, 2} gives "1 or 2 words", {1, 3} gives "1
  // to 3 words". The order of the cases matters: an open upper bound has to be caught before the
  // cases that would print it as a number.
  if (given >= usage.least && given <= usage.most) return "";
  std::string takes;
  if (usage.most == 0) takes = "no words";
  else if (usage.least == usage.most) takes = wordsText(usage.least);
  else if (usage.most == Host::kAnyWords) takes = "at least " + wordsText(usage.least);
  else if (usage.least == 0) takes = "at most " + wordsText(usage.most);
  else if (usage.most == usage.least + 1) takes = std::to_string(usage.least) + " or " + wordsText(usage.most);
  else takes = std::to_string(usage.least) + " to " + wordsText(usage.most);
  std::string text = formsText(usage.forms);
  // The last line break goes because fail() adds one of its own.
  if (!text.empty()) text.pop_back();
  return name + " takes " + takes + ", not " + std::to_string(given) + "; usage:\n" + text;
}

}  // namespace

// The built-in commands are lambdas that hold this Host's address, so the object has to stay where
// it was made for as long as they may run.
Host::Host(HostOptions options, DelegateFactory makeDelegate, std::ostream& out)
    : options_(std::move(options)), makeDelegate_(std::move(makeDelegate)), out_(out), commands_(builtIns()) {
  for (const auto& entry : commands_) requireHelpLine(entry.name, entry.usage);
}

Host::~Host() = default;

// The command is wrapped in runAdded(), so it may finish later and reports through its `done`.
// execute() has checked the count of words against `usage` before the command sees them.
void Host::addCommand(std::string name, Usage usage, Command command) {
  requireHelpLine(name, usage);
  // The composition's commands go before quit (and exit).
  auto at = std::find_if(commands_.begin(), commands_.end(), [](const Entry& e) { return e.name == "quit"; });
  // Inserting before quit keeps the added commands in the order they were added, with the two ways
  // to end last in help.
  commands_.insert(at, {std::move(name), std::move(usage),
                        [this, command = std::move(command)](const std::vector<std::string>& words) {
                          return runAdded(command, words);
                        }});
}

// finish() runs these in the order they were added, on the main loop, after it has reported what
// was still under way.
void Host::addShutdown(std::function<void()> stop) { shutdowns_.push_back(std::move(stop)); }

std::string Host::helpText() const {
  std::string text = "commands:\n";
  for (const auto& entry : commands_) text += formsText(entry.usage.forms);
  return text + kHelpEnd;
}

std::vector<std::string> Host::commandNames() const {
  std::vector<std::string> names;
  for (const auto& entry : commands_) names.push_back(entry.name);
  return names;
}

// The temporary Host exists only so that its table can be read before there are any options. It
// has no delegate factory and is never run, and it writes nothing to std::cout.
std::string Host::builtInHelp() {
  std::string text = "commands:\n";
  for (const auto& entry : Host(HostOptions{}, nullptr, std::cout).commands_) text += formsText(entry.usage.forms);
  return text + kHelpEnd;
}

// Runs just before a screen is printed, so that a refusal appears with the command during which it
// came up. Each one goes through fail() and so makes a script's exit status 1.
void Host::failRefused() {
  const auto refusals = platform::WorkInProgress::takeRefusals();
  // The count of dropped refusals goes first, so that a reader knows the list after it is not the
  // whole of it.
  if (refusals.dropped > 0)
    fail(std::to_string(refusals.dropped) + " earlier refusal(s) of the reader's controller were dropped; the latest " +
         std::to_string(refusals.kept.size()) + " follow");
  for (const auto& refusal : refusals.kept)
    fail("the reader's controller refused \"" + refusal.request + "\": " + refusal.reason);
}

void Host::printScreen() { out_ << driver_->messagesAndScreen() << std::flush; }

// Reports and goes on: an error does not stop a script, it only makes the exit status 1. At a
// terminal the status stays as it was.
void Host::fail(const std::string& message) {
  out_ << "error: " << message << "\n" << std::flush;
  if (scripted_) status_ = 1;
}

// False means that no shown item has that name, and lets tap() try the buttons in rows. An item
// that matches but is disabled or has no action throws instead, so the search does not move on to
// some other control.
bool Host::tapToolbarItem(const std::string& target) {
  auto top = driver_->topScreen();
  if (!top || !top->isViewLoaded()) return false;
  std::vector<std::shared_ptr<ui::View>> pending = {top->view()};
  while (!pending.empty()) {
    auto view = pending.back();
    pending.pop_back();
    // Skipping a hidden view also skips everything in it, since its subviews are never added to
    // the list.
    if (!view || view->isHidden()) continue;
    if (auto bar = std::dynamic_pointer_cast<ui::Toolbar>(view)) {
      for (const auto& item : bar->items()) {
        if (!item || !toolbarLabelMatches(item->label(), target)) continue;
        if (!item->isEnabled()) throw ui::DriverError("the toolbar item [" + item->label() + "] is disabled");
        if (!bar->tapItem(item->label()))
          throw ui::DriverError("nothing responds to the toolbar item [" + item->label() + "]");
        driver_->settle();
        return true;
      }
    }
    for (const auto& sub : view->subviews()) pending.push_back(sub);
  }
  return false;
}

// Searches the visible rows of the tables on the top screen. An exact text beats a partial one:
// "Pay" picks the button "Pay" even beside "Pay later", but with only "Pay now" and "Pay later" it
// is ambiguous and refused.
bool Host::tapRowButton(const std::string& target) {
  auto top = driver_->topScreen();
  if (!top || !top->isViewLoaded()) return false;
  std::vector<std::shared_ptr<ui::Button>> exact, partial;
  // A std::function rather than a plain lambda, because it calls itself by name to go down the
  // views of a row.
  std::function<void(const std::shared_ptr<ui::View>&)> visit = [&](const std::shared_ptr<ui::View>& view) {
    if (!view || view->isHidden()) return;
    if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) {
      std::string text = button->visibleText();
      if (text == target) exact.push_back(button);
      else if (!text.empty() && text.find(target) != std::string::npos) partial.push_back(button);
      // A button is taken as a whole; what lies inside it is not searched for further buttons.
      return;
    }
    for (const auto& sub : view->subviews()) visit(sub);
  };
  std::vector<std::shared_ptr<ui::View>> pending = {top->view()};
  while (!pending.empty()) {
    auto view = pending.back();
    pending.pop_back();
    if (!view || view->isHidden()) continue;
    if (auto table = std::dynamic_pointer_cast<ui::TableView>(view)) {
      for (const auto& cell : table->visibleCells()) visit(cell->contentView());
      // The rows were searched through visibleCells(). Walking on into the table could meet a
      // second table inside a row and count its buttons twice.
      continue;
    }
    for (const auto& sub : view->subviews()) pending.push_back(sub);
  }
  auto& found = exact.empty() ? partial : exact;
  if (found.empty()) return false;
  if (found.size() > 1)
    throw ui::DriverError("several buttons in the rows show \"" + target + "\"\n" + driver_->screen());
  if (!found.front()->isEnabled()) throw ui::DriverError("\"" + target + "\" is disabled");
  found.front()->simulateTap();
  driver_->settle();
  return true;
}

// Fields in rows are named by outlet only, so a target without "@", or "@" alone, is left to the
// driver's error. When several rows have a field of that name, the first visible one found gets
// the text; unlike tapRowButton(), this does not refuse.
bool Host::typeInRow(const std::string& target, const std::string& text) {
  auto top = driver_->topScreen();
  if (target.size() < 2 || target[0] != '@' || !top || !top->isViewLoaded()) return false;
  std::vector<std::shared_ptr<ui::View>> pending = {top->view()};
  while (!pending.empty()) {
    auto view = pending.back();
    pending.pop_back();
    if (!view || view->isHidden()) continue;
    if (auto table = std::dynamic_pointer_cast<ui::TableView>(view)) {
      for (const auto& cell : table->visibleCells()) {
        // The cast gives null both when the row has no view of that name and when the view is no
        // text field, and the search then goes on to the next row.
        auto field = std::dynamic_pointer_cast<ui::TextField>(cell->contentView()->viewNamed(target.substr(1)));
        if (!field || !field->isVisibleInTree()) continue;
        if (!field->isEnabled()) throw ui::DriverError("\"" + target + "\" is disabled");
        // The field must hold the keyboard before text is typed, as it would for a person. One
        // that already has it is not asked again.
        if (!field->isFirstResponder() && !field->becomeFirstResponder())
          throw ui::DriverError("\"" + target + "\" does not take the keyboard");
        field->typeText(text);
        driver_->settle();
        return true;
      }
      continue;
    }
    for (const auto& sub : view->subviews()) pending.push_back(sub);
  }
  return false;
}

void Host::tap(const std::string& target) {
  // The driver's own targets come first, then toolbar items, then buttons in rows; the first that
  // takes the tap ends the search.
  touchScreen([&] { driver_->tap(target); }, [&] { return tapToolbarItem(target) || tapRowButton(target); });
}

namespace {

// Neither the view nor a view around it is hidden or faded out.
bool shownOnScreen(const ui::View& view) {
  // Walks from the view up to its outermost superview, because one hidden or faded ancestor hides
  // everything in it. Each alpha is judged alone; they are not multiplied.
  for (auto v = view.shared_from_this(); v; v = v->superview()) {
    if (v->isHidden() || v->alpha() <= 0.01) return false;
  }
  return true;
}

}  // namespace

void Host::pick(const std::string& title) {
  // Starts from every window and not from the top screen, so that a picker shown outside that
  // screen's view is found too.
  std::vector<std::shared_ptr<ui::View>> pending;
  for (const auto& window : ui::Application::shared()->windows()) pending.push_back(window);
  while (!pending.empty()) {
    auto view = pending.back();
    pending.pop_back();
    if (!view || view->isHidden()) continue;
    if (auto wheel = std::dynamic_pointer_cast<ui::DatePicker>(view); wheel && shownOnScreen(*wheel)) {
      // A wheel keeps to its bounds: a day outside them stops at the nearest.
      auto day = platform::parseDate(title, "yyyy-MM-dd");
      // When the title is not a day, or the wheel does not take it, the search goes on to the
      // other pickers and fails only at the end.
      if (day && wheel->spinTo(*day)) {
        driver_->settle();
        return;
      }
    }
    if (auto picker = std::dynamic_pointer_cast<ui::PickerView>(view)) {
      // Columns are searched in order and each from its first row, so a title that occurs twice
      // selects the first one in the leftmost column that has it.
      for (int component = 0; component < picker->numberOfComponents(); ++component) {
        for (int row = 0; row < picker->numberOfRowsInComponent(component); ++row) {
          if (picker->titleForRow(row, component) != title) continue;
          picker->spinTo(row, component);
          driver_->settle();
          return;
        }
      }
    }
    for (const auto& sub : view->subviews()) pending.push_back(sub);
  }
  throw ui::DriverError("no picker shows a row \"" + title + "\"\n" + driver_->screen());
}

void Host::goBack() {
  refuseUnderPopup("the navigation bar");
  // Only a navigation bar that is shown has a back a person can press.
  auto top = driver_->topScreen();
  auto nav = top ? top->navigationController() : nullptr;
  // Only a hidden bar is refused here. A screen without a navigation controller goes on to the
  // driver, which decides for itself.
  if (nav && nav->isNavigationBarHidden())
    throw ui::DriverError("there is no way back: " + top->className() +
                          " shows no navigation bar\n" + driver_->screen());
  driver_->back();
}


void Host::chooseTab(const std::string& target) {
  // A tab cannot be reached while something covers the tab bar.
  if (auto key = ui::Application::shared()->keyWindow()) {
    if (auto root = key->rootViewController()) {
      if (auto presented = root->presentedViewController()) {
        // When the covering screen is a navigation controller, the error names the screen on top
        // of it, which is the one the user sees and has to close.
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented);
        auto screen = nav && nav->topViewController() ? nav->topViewController() : presented;
        throw ui::DriverError("the tabs are covered by " + screen->className() +
                              ", presented over them: close it first (back or bar)");
      }
    }
  }
  refuseUnderPopup("the tabs");
  driver_->tab(target);
}

// The order of this table is the order of help. An entry gives its name, the least and most words
// after it, its forms for help and the action; the action only returns what is to happen next, and
// next() carries it out.
std::vector<Host::Entry> Host::builtIns() {
  // Every gesture waits for the screen once the application is idle.
  auto gesture = [](std::function<void(const std::vector<std::string>&)> act) {
    // Turns an action without a result into one that asks for the screen. If the action throws, no
    // Next comes back, and next() reports the error and goes on without printing the screen.
    return [act = std::move(act)](const std::vector<std::string>& w) {
      act(w);
      Next next;
      next.screen = true;
      return next;
    };
  };
  return {
      {"screen", {0, 0, {{"screen", "print the screen"}}}, gesture([](const auto&) {})},
      {"tap",
       {1, 1,
        {{"tap TARGET",
          "tap a button, row, field ... (text, @outlet or #tag),\na toolbar item by its title or image name, or a\n"
          "button inside a row by its text"}}},
       gesture([this](const auto& w) { tap(w[0]); })},
      {"type",
       {2, 2, {{"type TARGET TEXT", "type into a field (also one inside a row, by @outlet)"}}},
       gesture([this](const auto& w) {
         touchScreen([&] { driver_->type(w[0], w[1]); }, [&] { return typeInRow(w[0], w[1]); });
       })},
      {"clear", {1, 1, {{"clear TARGET", "empty a field"}}},
       gesture([this](const auto& w) { touchScreen([&] { driver_->clear(w[0]); }); })},
      {"return", {1, 1, {{"return TARGET", "the keyboard's return key"}}},
       gesture([this](const auto& w) { touchScreen([&] { driver_->pressReturn(w[0]); }); })},
      {"select", {1, 1, {{"select ROW", "select the table row showing the text"}}}, gesture([this](const auto& w) {
         // The popup is looked for before the row is selected, whereas tap and type look for one
         // only after the driver has refused.
         refuseUnderPopup("the screen");
         driver_->select(w[0]);
       })},
      {"pick",
       {1, 1,
        {{"pick ROW",
          "spin the shown picker to the row showing the text,\nor a shown date wheel to a day (yyyy-MM-dd)"}}},
       gesture([this](const auto& w) { pick(w[0]); })},
      {"alert", {1, 1, {{"alert BUTTON", "press a button of the shown alert or sheet"}}},
       gesture([this](const auto& w) { driver_->alert(w[0]); })},
      {"back", {0, 0, {{"back", "the back of the navigation bar (when it is shown)"}}},
       gesture([this](const auto&) { goBack(); })},
      {"bar", {1, 1, {{"bar LABEL", "a navigation bar item"}}}, gesture([this](const auto& w) {
         refuseUnderPopup("the navigation bar");
         driver_->tapBarItem(w[0]);
       })},
      {"tab", {1, 1, {{"tab TITLE|INDEX", "a tab by its title, or by its index counted from 0"}}},
       gesture([this](const auto& w) { chooseTab(w[0]); })},
      {"open-url", {1, 1, {{"open-url URL", "another application opens the URL"}}}, gesture([this](const auto& w) {
         refuseUnderPopup("the screen");
         // A URL that nobody handles is only noted in the output; it is not an error and leaves
         // the exit status alone.
         if (!ui::Application::shared()->openURL(w[0], "com.example.browser")) out_ << "the URL was not handled\n";
         driver_->settle();
       })},
      {"wait", {1, 1, {{"wait SECONDS", "let time pass, then print the screen"}}},
       [](const auto& w) {
         Next next;
         next.wait = secondsOf(w[0], "wait");  // the screen is printed after the wait
         return next;
       }},
      {"wait until",
       {1, 2,
        {{"wait until TEXT [SECONDS]",
          "wait until the screen shows TEXT (at most SECONDS, up\nto the idle limit or 30 s, whichever is more; "
          "without\nSECONDS the idle limit), then go on as after any\ncommand; a screen that does not show it "
          "fails the\ncommand"}}},
       [this](const auto& w) {
         // An empty text is found in every string, so the wait would end at once without having
         // checked anything.
         if (w[0].empty()) throw ui::DriverError("wait until needs the text the screen is to show");
         Next next;
         next.until = w[0];
         next.untilLimit = w.size() == 2 ? boundedWait(w[1], "wait until") : options_.idleLimit;
         return next;
       }},
      {"wait idle",
       {1, 1,
        {{"wait idle SECONDS",
          "wait until nothing is under way (at most SECONDS, up to\nthe idle limit or 30 s, whichever is more), "
          "then print\nthe screen; still busy fails the command"}}},
       [this](const auto& w) {
         Next next;
         // Setting this limit also makes next() treat work still under way at its end as a
         // failure, which the plain wait after a gesture does not.
         next.idleLimit = boundedWait(w[0], "wait idle");
         return next;
       }},
      {"help", {0, 0, {{"help", "print this list"}}},
       [this](const auto&) {
         out_ << helpText() << std::flush;
         return Next{};
       }},
      {"quit",
       {0, kAnyWords,
        {{"quit", "end (so does the end of the input): says what was still\nunder way and what waited for a "
                  "person, and stops the\nreaders"},
         {"quit leaving WHAT...",
          "end, leaving the work named as quit says it (\"a request\nis in flight\") under way: the command "
          "before waits\nuntil just that is under way (or nothing is), and a WHAT\nnot under way at the end "
          "fails the script; a request\nin flight named so leaves the exit status 0"}}},
       [](const auto& w) {
         Next next;
         next.quit = true;
         // leavingOf() throws on wrong words, and the Next with its quit is then lost: "quit now"
         // is reported as an error and the run goes on.
         next.leaving = leavingOf(w, "quit");
         return next;
       }},
      {"exit",
       {0, kAnyWords,
        {{"exit [leaving WHAT...]", "end as quit does, with the same words (another name\nof quit)"}}},
       [](const auto& w) {
         Next next;
         next.quit = true;
         next.leaving = leavingOf(w, "exit");
         return next;
       }},
  };
}

// The bound is the larger of the run's idle limit and the default one, 30 s. With --idle-limit 0,
// "wait idle 20" is accepted and 45 refused; with --idle-limit 60, 45 is accepted.
double Host::boundedWait(const std::string& word, const std::string& command) const {
  const double seconds = secondsOf(word, command);
  // A short idle limit (0: commands follow each other at once) still lets
  // a script wait for what the screen is to show, or for the answers.
  const double bound = std::max(options_.idleLimit, HostOptions{}.idleLimit);
  if (seconds > bound) {
    std::ostringstream said;
    said << command << " waits at most " << bound << " s (the idle limit, or 30 s if it is less), not " << word
         << " s (--idle-limit SECONDS gives more)";
    throw ui::DriverError(said.str());
  }
  return seconds;
}

// The longest name that begins the line wins. "wait until Done" matches both "wait" and "wait
// until" and gets the second, while "wait 2" matches only the first. Of two entries with the same
// name the earlier one in the table is found.
const Host::Entry* Host::entryFor(const std::vector<std::string>& words) const {
  const Entry* found = nullptr;
  std::size_t foundWords = 0;
  for (const auto& entry : commands_) {
    const auto name = splitCommand(entry.name);
    if (name.size() <= foundWords || name.size() > words.size()) continue;
    if (std::equal(name.begin(), name.end(), words.begin())) {
      found = &entry;
      foundWords = name.size();
    }
  }
  return found;
}

// Runs a command that may finish later. next() stops at `pending` and the run goes on only from
// the callback, so a command that never calls `done` holds up every command after it.
Host::Next Host::runAdded(const Command& command, const std::vector<std::string>& words) {
  auto finished = std::make_shared<bool>(false);
  command(words, [this, finished](const std::string& error) {
    // Only the first call of `done` counts. A second would start another wait, and with it the
    // next command, while one is already on its way.
    if (*finished) return;
    *finished = true;
    // The rest is posted to the main loop even when the command finishes at once, so next() has
    // returned before it runs. A result that arrives after the end has begun is dropped.
    platform::RunLoop::main()->perform([this, error] {
      if (finishing_) return;
      if (!error.empty()) fail(error);
      showWhenIdle(options_.idleLimit);
    });
  });
  Next next;
  next.pending = true;
  return next;
}

Host::Next Host::execute(const std::vector<std::string>& w) {
  // Blank lines and lines whose first word starts with "//" are neither echoed nor run; the empty
  // Next leads straight to the following line.
  if (w.empty() || w[0].starts_with("//")) return {};
  out_ << "> ";
  for (std::size_t i = 0; i < w.size(); ++i) out_ << (i ? " " : "") << w[i];
  out_ << "\n" << std::flush;
  const Entry* entry = entryFor(w);
  if (!entry) throw ui::DriverError("unknown command \"" + w[0] + "\" (try help)");
  // Drops as many words as the command's name has: "wait until Done 5" leaves Done and 5.
  const std::vector<std::string> words(w.begin() + static_cast<long>(splitCommand(entry->name).size()), w.end());
  if (std::string wrong = arityError(entry->name, entry->usage, words.size()); !wrong.empty())
    throw ui::DriverError(wrong);
  return entry->run(words);
}

// Goes through the run loop even for a delay of 0, so tasks that are already waiting get their
// turn and a long script does not nest one next() inside another.
void Host::scheduleNext(double delay) {
  platform::RunLoop::main()->performAfter(platform::personsWait(delay), [this] { next(); });
}

// Runs one line and arranges for the next. Each way out below leaves exactly one continuation that
// will call next() again, or ends the run; two of them would let commands overlap.
void Host::next() {
  if (finishing_) return;
  if (scriptPosition_ >= scriptLines_.size()) {
    // With busy_ cleared, the next line that addLine() brings starts the run again. The host ends
    // here only when no more input can come.
    busy_ = false;
    if (inputEnded_) finish();
    return;
  }
  busy_ = true;
  // The position moves on before the command runs, so leftByTheNextCommand() looks at the line
  // after this one.
  auto words = splitCommand(scriptLines_[scriptPosition_++]);
  Next then;
  try {
    then = execute(words);
  } catch (const ui::DriverError& e) {
    // `then` is still empty after an error, so none of the branches below applies and the next
    // line is scheduled.
    fail(e.what());
  }
  if (then.quit) {
    finish(then.leaving);
    return;
  }
  if (then.pending) return;  // the command goes on when it is done
  if (!then.until.empty()) {
    waitUntilShown(then.until, platform::now(), then.untilLimit);
    return;
  }
  if (then.wait >= 0) {
    // A plain wait prints the screen once the time has passed, whether or not work is still under
    // way.
    platform::RunLoop::main()->performAfter(platform::personsWait(then.wait), [this] {
      if (finishing_) return;
      failRefused();
      printScreen();
      next();
    });
    return;
  }
  if (then.screen) {
    showWhenIdle(options_.idleLimit);
    return;
  }
  if (then.idleLimit >= 0) {
    // Here the wait was the command itself, so ending it still busy is a failure and not just a
    // note.
    showWhenIdle(then.idleLimit, true);
    return;
  }
  // Whatever the command started runs before the next one.
  scheduleNext(0);
}

std::string Host::busyWith() { return platform::WorkInProgress::busyWith(); }

// Looks ahead, past blank lines and comments, for a quit or exit that names work it leaves. The
// wait before it may then end with just that work under way; any other command gives an empty
// list, which asks for full idleness.
std::vector<std::string> Host::leftByTheNextCommand() const {
  for (std::size_t at = scriptPosition_; at < scriptLines_.size(); ++at) {
    const auto words = splitCommand(scriptLines_[at]);
    if (words.empty() || words[0].starts_with("//")) continue;  // runs as nothing
    const Entry* entry = entryFor(words);
    if (!entry || (entry->name != "quit" && entry->name != "exit")) return {};
    try {
      // Both names are a single word, so dropping one word leaves the arguments.
      return leavingOf({words.begin() + 1, words.end()}, entry->name);
    } catch (const ui::DriverError&) {
      return {};  // refused when it runs
    }
  }
  return {};
}

// The start is kept with the limit so that watchForScreen() can be started again for the same wait
// without giving it more time.
void Host::showWhenIdle(double limit, bool failIfBusy) {
  screenWait_ = ScreenWait{platform::now(), limit, failIfBusy};
  watchForScreen();
}

// Needs screenWait_ to be set. A wait of 30 s begun at 100 and taken up again at 112 gets the 18 s
// that are left; the messages still name the full 30.
void Host::watchForScreen() {
  const ScreenWait wait = *screenWait_;
  const double left = std::max(0.0, wait.start + wait.limit - platform::now());
  const double limit = wait.limit;
  const bool failIfBusy = wait.failIfBusy;
  whenIdle(left, [this, limit, failIfBusy](const std::string& busy) {
    // Cleared before next() is called below, which may begin a new wait; clearing it afterwards
    // would erase that one.
    screenWait_.reset();
    if (finishing_) return;
    if (!busy.empty() && failIfBusy) {
      std::ostringstream said;
      said << "still under way after " << limit << " s: " << busy;
      fail(said.str());
    } else if (!busy.empty()) {
      out_ << "busy: " << busy << " after " << limit << " s; the next command runs anyway\n";
    }
    failRefused();
    printScreen();
    next();
  }, leftByTheNextCommand());
}

// Calls `then` on the main loop with what is still busy, or "" when idle. Only the latest wait
// counts: raising watch_ makes an earlier one void, and its `then` is never called.
void Host::whenIdle(double limit, std::function<void(const std::string& busy)> then,
                    std::vector<std::string> leaving) {
  const std::uint64_t watch = ++watch_;
  // The waiting blocks its thread, so it is done on the watcher's loop while the main loop goes on
  // serving the application.
  watcherLoop_->perform([this, watch, limit, leaving = std::move(leaving), then = std::move(then)]() mutable {
    awaitIdle(watch, limit, std::move(leaving), std::move(then));
  });
}

namespace {

// What keeps the application busy now, or "": nothing when the
// application is idle, and nothing either when the work under way is just
// the work `leaving` names (each name one entry of the register, in any
// order) with no run loop at work. Only all of it: a part of it under way
// may be a step on the way to the rest (a notice shown before its request
// is sent).
std::string busyBeyond(std::vector<std::string> leaving) {
  // With both lists sorted the order does not matter, but the number does: two entries of the same
  // name under way need that name twice in `leaving`.
  std::sort(leaving.begin(), leaving.end());
  for (;;) {
    // The counter is read first and compared last because the work and the loops are read one
    // after the other. If something changed meanwhile, the pieces may not belong together and all
    // are read again.
    const std::uint64_t seen = platform::WorkInProgress::changes();
    std::string busy = Host::busyWith();
    if (busy.empty() || leaving.empty()) return busy;
    auto underWay = platform::WorkInProgress::underWay();
    std::sort(underWay.begin(), underWay.end());
    if (underWay != leaving || !platform::WorkInProgress::loopsAtWork().empty()) return busy;
    // Only a reading that no change came between says so.
    if (platform::WorkInProgress::changes() == seen) return {};
  }
}

}  // namespace

void Host::awaitIdle(std::uint64_t watch, double limit, std::vector<std::string> leaving,
                     std::function<void(const std::string& busy)> then) {
  const double start = platform::now();
  std::string busy;
  for (;;) {
    if (watch != watch_.load()) return;  // a later wait took over
    // Taken before the check, so that a change between the check and the wait differs from `seen`
    // and is not slept through.
    const std::uint64_t seen = platform::WorkInProgress::changes();
    busy = busyBeyond(leaving);
    if (busy.empty()) break;
    const double now = platform::now();
    // Tested after the work was looked at, so even a limit of 0 finds out whether the application
    // is idle. `busy` then tells the callback what was left.
    if (now - start >= limit) break;
    platform::WorkInProgress::waitForChange(seen, start + limit - now);
  }
  // The number is compared once more on the main loop, since a later wait may have begun while
  // this result was queued.
  mainLoop_->perform([this, watch, then = std::move(then), busy] {
    if (watch == watch_.load()) then(busy);
  });
}

// Looks at the screen again and again from the main loop, with a pause in between in which the
// application goes on. `start` is passed along unchanged, so the limit covers all the looks
// together.
void Host::waitUntilShown(std::string text, double start, double limit) {
  if (finishing_) return;
  // The text is looked for before the time is checked, so a limit of 0 still gives one look and a
  // text that appears just in time counts.
  if (driver_->screen().find(text) != std::string::npos) {
    showWhenIdle(options_.idleLimit);
    return;
  }
  if (platform::now() - start >= limit) {
    std::ostringstream said;
    said << "the screen did not show \"" << text << "\" within " << limit << " s";
    fail(said.str());
    // After a failed wait the screen is printed at once, without waiting for idleness, to show
    // what was there instead.
    printScreen();
    next();
    return;
  }
  mainLoop_->performAfter(platform::personsWait(kScreenPoll), [this, text = std::move(text), start, limit]() mutable {
    waitUntilShown(std::move(text), start, limit);
  });
}

void Host::finish(const std::vector<std::string>& leaving) {
  if (finishing_) return;
  // Set before anything else, so callbacks still queued on the main loop see it and neither print
  // nor start another command.
  finishing_ = true;
  // What the run leaves undone: work still under way, and whatever waits
  // for a person.
  auto inFlight = platform::WorkInProgress::inFlightWork();
  const auto underWay = platform::WorkInProgress::underWay();
  for (const auto& loop : platform::WorkInProgress::personsLoops()) out_ << "at exit: " << loop << "\n";
  for (const auto& work : underWay) out_ << "at exit: still under way: " << work << "\n";
  for (const auto& wait : platform::WorkInProgress::forPerson()) out_ << "at exit: " << wait << "\n";
  // The work the script said it leaves is under way, each named once; the
  // requests in flight it names are left on purpose, and only those.
  std::vector<std::string> left = underWay;
  // Each name takes away one entry only. With two requests in flight and one of them named, one
  // remains unanswered and the script still ends with status 1.
  for (const auto& work : leaving) {
    const auto at = std::find(left.begin(), left.end(), work);
    if (at == left.end()) {
      // The name was not under way, or was named more often than it was: the script's expectation
      // failed.
      fail("quit leaving \"" + work + "\": it was not under way at the end");
      continue;
    }
    left.erase(at);
    if (const auto flying = std::find(inFlight.begin(), inFlight.end(), work); flying != inFlight.end())
      inFlight.erase(flying);
  }
  const std::size_t unanswered = inFlight.size();
  // At a terminal an unanswered request is listed above but does not change the exit status.
  if (unanswered > 0 && scripted_) {
    status_ = 1;
    out_ << "exit status 1: the script ended with " << unanswered
         << (unanswered == 1 ? " request" : " requests") << " in flight unanswered\n";
  }
  out_ << std::flush;
  // The stops come after the report, because they may end the very work it lists. Once the
  // application is idle or the grace is over, the callback below stops the main loop and run()
  // goes on to the teardown.
  for (const auto& stop : shutdowns_) stop();
  // The main run loop keeps running a little, so that the readers' threads
  // hear that their readers went and end their operations.
  whenIdle(kEndGrace, [this](const std::string&) { mainLoop_->stop(); });
}

// Called on the main loop for each line of standard input. While a command runs the line only
// joins the queue. If the host is waiting to print a screen and the line makes the next command a
// quit that leaves work, the wait is taken up again with those names; otherwise it could last its
// whole limit for work that is meant to stay.
void Host::addLine(std::string line) {
  scriptLines_.push_back(std::move(line));
  if (!busy_) next();
  else if (screenWait_ && !leftByTheNextCommand().empty()) watchForScreen();
}

// Returns 2 when the log cannot be written or the script cannot be read, otherwise the status that
// fail() and finish() have set.
int Host::run() {
  if (!options_.logFile.empty() && !platform::setLogFile(options_.logFile, options_.verbose)) {
    out_ << "orin: cannot write the log " << options_.logFile << "\n" << std::flush;
    return 2;
  }
  // The calling thread becomes the main one before anything asks for the main run loop.
  platform::RunLoop::bindMainToCurrentThread();
  mainLoop_ = platform::RunLoop::main();
  watcher_ = std::make_unique<platform::Thread>("orin.host.idle");
  watcher_->runLoop()->setCarriesNoWork(true);  // its polls are the host's own
  watcher_->start();
  watcherLoop_ = watcher_->runLoop();
  // The data root and the resources are set before the launch, so that the application finds them
  // from its first step on.
  platform::setDataRoot(options_.dataRoot.empty() ? defaultDataRoot() : options_.dataRoot);
  platform::Bundle::setMainBundleRoot(
      options_.resources.empty() ? platform::sourceTree() + "/resources" : options_.resources);
  ui::setStrictInterfaceFiles(false);
  // The driver is given a way to run the tasks that are ready on the main loop without handing
  // control over to the loop itself.
  driver_ = std::make_unique<ui::Driver>([] { platform::RunLoop::main()->runReadyTasks(); });

  auto app = ui::Application::shared();
  app->launch(makeDelegate_());
  driver_->settle();
  for (const auto& url : options_.openURLs) {
    out_ << "> open-url " << url << "\n";
    if (!app->openURL(url, "com.example.browser")) out_ << "the URL was not handled\n";
    driver_->settle();
  }

  auto loop = mainLoop_;
  // Commands piped in count as a script just as a file does, so their errors set the exit status.
  scripted_ = !options_.script.empty() || !isatty(STDIN_FILENO);
  if (!options_.script.empty()) {
    std::ifstream in(options_.script);
    if (!in) {
      out_ << "orin: cannot read " << options_.script << "\n";
      return 2;
    }
    // The whole file is queued before the first command, so the look ahead for "quit leaving" sees
    // every later line.
    for (std::string line; std::getline(in, line);) scriptLines_.push_back(line);
    inputEnded_ = true;
  } else {
    // A reader thread hands each line to the main run loop, which keeps
    // running timers and answers in between.
    std::thread reader([this, loop] {
      for (std::string line; std::getline(std::cin, line);) {
        // Only the main loop touches the queue; this thread hands each line over as a copy.
        loop->perform([this, line] { addLine(line); });
      }
      // Posted after the last line and so handled after it. If a command is still running, next()
      // ends the run itself once the queue is empty.
      loop->perform([this] {
        inputEnded_ = true;
        if (!busy_) finish();
      });
    });
    // Not joined, because after a quit the thread may still be blocked reading a line that never
    // comes.
    reader.detach();
  }
  // The first screen, once the launch has settled; then the commands.
  busy_ = true;
  // busy_ is already set, so lines that arrive before the first screen are queued and not run at
  // once.
  loop->perform([this] { showWhenIdle(options_.idleLimit); });
  // Blocks until finish() has the main loop stopped.
  loop->run();

  // Whatever the readers' threads still do, the host ends within a few
  // seconds: past that the process leaves without the orderly teardown.
  platform::Thread deadline("orin.host.exit");
  deadline.start();
  // Copied into locals so that the deadline's thread does not read the Host while it is being
  // taken down.
  const int status = status_;
  std::ostream& out = out_;
  // The timer needs a thread of its own: the main loop no longer runs, and this thread may be
  // stuck in one of the steps below.
  deadline.runLoop()->performAfter(platform::timeOut(kExitLimit), [status, &out] {
    out << "orin: the readers' threads did not end; leaving without them\n" << std::flush;
    // _Exit neither flushes the C streams nor runs destructors, so what is still buffered is
    // written out first.
    std::fflush(nullptr);
    std::_Exit(status);
  });
  // The watcher ends first, since its waits post their results to the main loop and call back into
  // this Host.
  watcher_->stop();
  // The application's screens and services go while every service they
  // may reach in their destructors still exists, not in the arbitrary
  // order of the process's exit.
  driver_.reset();
  platform::resetSingletons();
  return status_;
}

}  // namespace orin
