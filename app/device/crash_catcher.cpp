/*
 * Turns an exception that nobody caught into a JSON record on disk, working from the C++ terminate
 * handler. The handler describes the exception on the thread that raised it, and recordUncaught
 * hands that copy to a writer thread, which builds the record, serialises it and saves it under a
 * time-stamped name. Control then passes to the handler that was installed before, and the process
 * ends. The handler is put in place when the shared catcher is first made, so exceptions before
 * that moment are not recorded. The flag gDone links the threads: it drops before a write and is
 * raised by a task on the main thread.
 */
#include "app/device/crash_catcher.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>
#include <typeinfo>

#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace {

// Starts true because no record is pending. It is atomic since the crashing thread clears it while
// the main thread sets it.
std::atomic<bool> gDone{true};
// The handler that was active before onTerminate; null when there was none to chain to.
std::terminate_handler gPrevious = nullptr;

// Turns a mangled type name into its source form, such as "St13runtime_error" into
// "std::runtime_error". When the conversion fails, the raw name is returned, so the record still
// has something to identify the type by.
std::string demangle(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && readable ? readable : name;
  // __cxa_demangle allocates the result with malloc, so it needs free, not delete; free accepts
  // the null of a failed call.
  std::free(readable);
  return out;
}

// Must run while the exception is still being handled, because the type comes from the runtime's
// current exception and not from the argument. For a thrown int 42 the name is "int" and the
// reason stays empty.
CaughtException describeCurrent(const std::exception_ptr& error) {
  CaughtException caught;
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    caught.name = demangle(type->name());
  }
  try {
    // An exception_ptr gives no access to its object, so it is thrown again here to reach what().
    // The catch-all below keeps other types from escaping into the terminate handler.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    caught.reason = e.what();
  } catch (...) {
  }
  // Named here, on the thread that raised it: the record is written on
  // another one.
  caught.threadName = platform::RunLoop::current()->name();
  // Holds the 128 innermost frames; in a deeper stack the outermost callers are left out. The
  // first entries belong to this function and the handler, not to the code that threw.
  void* frames[128];
  int count = backtrace(frames, 128);
  if (char** symbols = backtrace_symbols(frames, count)) {
    for (int i = 0; i < count; ++i) caught.callStackSymbols.emplace_back(symbols[i]);
    // The strings live in the same block as the pointer array, so this one free releases them all.
    std::free(symbols);
  }
  return caught;
}

// Records at most once per process: exchange returns the old value, so a later entry finds true
// and goes straight to the ending.
[[noreturn]] void onTerminate() {
  static std::atomic<bool> entered{false};
  if (!entered.exchange(true)) {
    // Null when terminate was called with no exception in flight, for example by destroying a
    // joinable std::thread; then no record is written.
    if (std::exception_ptr error = std::current_exception()) {
      NVCatchException::recordUncaught(describeCurrent(error));
    }
  }
  // The process ends as it would without the catcher.
  if (gPrevious) gPrevious();
  // Reached when there is no earlier handler or when it returns, since a terminate handler must
  // not return.
  std::abort();
}

void installHandler() {
  std::terminate_handler current = std::get_terminate();
  // Without this test a second call would store onTerminate as its own predecessor, and it would
  // then call itself without end.
  if (current == &onTerminate) return;
  gPrevious = current;
  std::set_terminate(&onTerminate);
}

}  // namespace

std::shared_ptr<NVCatchException> NVCatchException::sharedNVCatchException() {
  static platform::Singleton<NVCatchException> shared;
  return shared.get([] {
    auto catcher = std::make_shared<NVCatchException>();
    installHandler();
    catcher->printAllCrashInfo();
    return catcher;
  });
}

void NVCatchException::printAllCrashInfo() {
  auto folder = folderPath();
  if (!folder) return;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(*folder, error), end;
  // The error_code forms report failure without throwing, so an unreadable folder or a failed step
  // just ends the walk.
  for (; !error && it != end; it.increment(error)) {
    // Each record's full path; the records are left as they are.
    std::string path = it->path().string();
    (void)path;
  }
}

std::optional<std::string> NVCatchException::folderPath() {
  // The trailing slash lets filePath append the file name directly.
  std::string folder = platform::pathJoin(platform::libraryDirectory(), "appCrash") + "/";
  if (!platform::isDirectory(folder) && !platform::createDirectories(folder)) return std::nullopt;
  return folder;
}

std::optional<std::string> NVCatchException::filePath() {
  auto folder = folderPath();
  if (!folder) return std::nullopt;
  // The time is formatted in UTC, so the " +0000" offset can be added as fixed text. Names change
  // once a second; two calls within the same second give the same path.
  return *folder + platform::formatDate(platform::now(), "yyyy-MM-dd HH:mm:ss", "UTC") + " +0000";
}

namespace {

// The text with every malformed UTF-8 sequence replaced by U+FFFD: an
// exception's message may hold any bytes, and JSON cannot carry them.
std::string crashRecordUtf8(std::string_view text) {
  if (platform::text::isValidUtf8(text)) return std::string(text);
  std::string out;
  for (const auto& character : platform::text::codePoints(text)) {
    out += platform::text::isValidUtf8(character) ? character : "\xEF\xBF\xBD";
  }
  return out;
}

// The seven keys of a crash record, in the order the plain text lists them.
platform::Value crashRecordOf(const CaughtException& exception) {
  auto bundle = platform::Bundle::main();
  platform::Value record = platform::Value::object();
  record["APP_NAME"] = platform::asString(bundle->infoValue("CFBundleDisplayName"));
  record["APP_VERSION"] = platform::asString(bundle->infoValue("CFBundleVersion"));
  record["Exception_DATE"] = platform::formatDate(platform::now(), "yyyy-MM-dd HH:mm:ss");
  record["Exception_Thread"] = crashRecordUtf8(exception.threadName);
  record["Exception_Name"] = crashRecordUtf8(exception.name);
  record["Exception_Reason"] = crashRecordUtf8(exception.reason);
  platform::Value symbols = platform::Value::array();
  for (const auto& frame : exception.callStackSymbols) symbols.push_back(crashRecordUtf8(frame));
  record["Exception_CallStackSymbols"] = std::move(symbols);
  return record;
}

std::string crashRecordText(const platform::Value& record) {
  std::string text;
  for (const char* key : {"APP_NAME", "APP_VERSION", "Exception_DATE", "Exception_Thread",
                          "Exception_Name", "Exception_Reason"}) {
    text += key;
    text += ": ";
    text += platform::stringOf(record, key);
    text += '\n';
  }
  text += "Exception_CallStackSymbols:\n";
  // The symbols are an array, so they are listed apart from the six plain keys. The lookup relies
  // on crashRecordOf having set this key, which it does even for an empty stack.
  for (const auto& frame : record.at("Exception_CallStackSymbols")) {
    text += platform::asString(frame);
    text += '\n';
  }
  return text;
}

}  // namespace

void NVCatchException::saveExceptionJson(const CaughtException& exception) {
  // The record and the file name read the clock separately, so the date inside may be a moment
  // earlier than the one in the name.
  auto json = dic2Json(crashRecordOf(exception));
  auto path = filePath();
  if (json && path) platform::writeFileAtomically(*path, *json);

  // Queued after the write attempt, and also when there was no JSON or no path, so a failed record
  // does not leave the flag down.
  platform::performOnMain([] { setDone(); });
}

void NVCatchException::saveException(const CaughtException& exception) {
  auto path = filePath();
  if (path) platform::writeFileAtomically(*path + ".txt", crashRecordText(crashRecordOf(exception)));

  platform::performOnMain([] { setDone(); });
}

std::optional<std::string> NVCatchException::dic2Json(const platform::Value& dictionary) {
  try {
    // dump throws on strings that are not valid UTF-8, which is why crashRecordOf passes the
    // exception's own strings through crashRecordUtf8 first.
    return dictionary.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<platform::Value> NVCatchException::json2Dic(std::string_view json) {
  auto dictionary = platform::parseJson(json);
  // Valid JSON of another kind, such as [1,2], is refused as well.
  if (!dictionary || !dictionary->is_object()) return std::nullopt;
  return dictionary;
}

void NVCatchException::setDone() { gDone = true; }

bool NVCatchException::isDone() { return gDone; }

void NVCatchException::recordUncaught(const CaughtException& exception) {
  // Cleared before the writer starts; clearing it later could undo a setDone that had already run.
  gDone = false;
  // Waiting for the writer itself (rather than for a flag only the main
  // thread sets) lets a crash on any thread finish even when the main
  // thread is busy or blocked.
  std::thread writer([exception] {
    if (auto catcher = sharedNVCatchException()) catcher->saveExceptionJson(exception);
  });
  writer.join();
  if (platform::RunLoop::isMainThread()) {
    auto main = platform::RunLoop::main();
    // The setDone task can run only on the main thread, which is this one, so its queue is worked
    // here. A false result from runReadyTasks also ends the loop, possibly with the flag still
    // down.
    while (!gDone && main->runReadyTasks()) {
    }
  }
}
