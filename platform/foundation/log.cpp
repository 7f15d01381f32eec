#include "platform/foundation/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::atomic<LogLevel> gLevel{LogLevel::Info};

std::mutex& outputMutex() {
  static std::mutex m;
  return m;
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
  // One write per line, so lines from several threads never interleave.
  std::lock_guard<std::mutex> lock(outputMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
