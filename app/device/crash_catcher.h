// Records every uncaught exception of the process as a small JSON file in
// Library/appCrash/ before the process ends. The records stay on the
// device: nothing reads, sends or deletes them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value_fwd.h"

// What is known of an uncaught exception.
struct CaughtException {
  std::string name;    // the exception's type
  std::string reason;  // its message (what()), empty when it has none
  std::vector<std::string> callStackSymbols;
  // The name of the thread that raised it, as the platform names its
  // threads: "main", a worker's or queue's own name, "thread" for one the
  // platform did not start.
  std::string threadName;
};

class NVCatchException {
 public:
  // The one catcher. Making it installs the process's handler of uncaught
  // exceptions and runs printAllCrashInfo.
  static std::shared_ptr<NVCatchException> sharedNVCatchException();

  // Makes sure the folder exists and walks the records in it.
  void printAllCrashInfo();
  // Library/appCrash/, created when missing; nothing when it cannot be.
  std::optional<std::string> folderPath();
  // The folder and a file named after the current moment in UTC
  // ("2024-05-06 02:00:00 +0000"); nothing without a folder.
  std::optional<std::string> filePath();

  // Writes the record of the exception (failures are silent), then asks
  // the main thread to run setDone.
  void saveExceptionJson(const CaughtException& exception);
  // The same record as plain text, one "KEY: value" line per key and the
  // call-stack symbols one per line after "Exception_CallStackSymbols:",
  // in the file of filePath with ".txt" added; then setDone as above.
  void saveException(const CaughtException& exception);
  // Compact JSON text; nothing when the dictionary cannot be serialised.
  static std::optional<std::string> dic2Json(const platform::Value& dictionary);
  // A record read back: the JSON text as a dictionary; nothing when the
  // text is not JSON or not an object.
  static std::optional<platform::Value> json2Dic(std::string_view json);

  // The record of the last exception has been written (set on the main thread).
  static void setDone();
  static bool isDone();

  // The handler's work for one exception: clears done, writes the record
  // on a new thread and waits for it (on the main thread it also runs the
  // main run loop's ready work, so setDone runs there).
  static void recordUncaught(const CaughtException& exception);
};
