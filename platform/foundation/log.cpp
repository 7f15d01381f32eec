/*
 * Filters messages by a process-wide level and writes them as whole lines to standard error, a log
 * file or both. logMessage checks the level and builds the line, while logLine takes a finished
 * line and skips the level check. Both end in writeLine, which holds the output's mutex, the same
 * one taken to change the destination.
 */
#include "platform/foundation/log.h"
#include "platform/foundation/log_file.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::atomic<LogLevel> gLevel{LogLevel::Info};

// Where the lines go; under its mutex.
struct LogOutput {
  std::mutex mutex;
  std::FILE* file = nullptr;  // null: standard error alone
  bool alsoStandardError = false;
};

LogOutput& logOutput() {
  static auto* output = new LogOutput();  // lives as long as the process: any thread may log at exit
  return *output;
}

// One write per line, so lines from several threads never interleave.
void writeLine(std::string_view line) {
  auto& out = logOutput();
  std::lock_guard<std::mutex> lock(out.mutex);
  if (out.file) {
    std::fwrite(line.data(), 1, line.size(), out.file);
    // Flushed per line, so a line has left the process's buffer before the next one is written.
    std::fflush(out.file);
    if (!out.alsoStandardError) return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

const char* nameOf(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Off: break;
  }
  return "off";
}

}  // namespace

void setLogLevel(LogLevel level) { gLevel.store(level, std::memory_order_relaxed); }

LogLevel logLevel() { return gLevel.load(std::memory_order_relaxed); }

bool logEnabled(LogLevel level) {
  const LogLevel current = logLevel();
  // Levels compare by their order in the enum: with Warning set, Error passes and Info does not.
  // Off blocks everything and is no level for a message.
  return level != LogLevel::Off && current != LogLevel::Off && level >= current;
}

void logMessage(LogLevel level, std::string_view tag, std::string_view message) {
  if (!logEnabled(level)) return;
  std::string line = "[";
  line += nameOf(level);
  line += "] ";
  line += tag;
  line += ": ";
  line += message;
  line += '\n';
  writeLine(line);
}

void logLine(std::string_view line) {
  if (line.ends_with('\n')) {
    writeLine(line);
    return;
  }
  std::string whole(line);
  whole += '\n';
  writeLine(whole);
}

bool setLogFile(const std::string& path, bool alsoStandardError) {
  std::FILE* file = nullptr;
  if (!path.empty()) {
    // Opened before the old file is touched, so a failure leaves the current output as it was. An
    // empty path skips this and returns to standard error.
    file = std::fopen(path.c_str(), "a");
    if (!file) return false;
  }
  auto& out = logOutput();
  std::lock_guard<std::mutex> lock(out.mutex);
  // Closed under the mutex, so no thread can be writing to it.
  if (out.file) std::fclose(out.file);
  out.file = file;
  out.alsoStandardError = alsoStandardError;
  return true;
}

void logAlsoOnStandardError() {
  auto& out = logOutput();
  std::lock_guard<std::mutex> lock(out.mutex);
  out.alsoStandardError = true;
}

}  // namespace platform
