/*
 * Builds a complete log line and hands it over under one mutex, to the sink if one is set and
 * otherwise to standard output. The level check comes first, so an unwanted line costs no
 * formatting.
 */
#include "readers/terminal/arq/arq_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/foundation/log.h"

namespace {

struct ArqLogOutput {
  std::mutex mutex;
  Log::Sink sink;
  std::atomic<bool> hasSink{false};  // read without the mutex to skip formatting
};

ArqLogOutput& arqLogOutput() {
  static ArqLogOutput output;
  return output;
}

// A set sink gets lines of both levels, whatever the platform log shows. This is only a hint:
// arqLogWrite looks at the sink again under the mutex.
bool arqLogWanted(platform::LogLevel level) {
  return arqLogOutput().hasSink.load(std::memory_order_relaxed) || platform::logEnabled(level);
}

void arqLogWrite(const std::string& line) {
  auto& out = arqLogOutput();
  // Held while the sink runs, so a sink must not log or call setSink itself: the mutex is not
  // recursive.
  std::lock_guard lock(out.mutex);
  if (out.hasSink) {
    out.sink(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void Log::e(const char* tag, const char* format, ...) {
  if (!arqLogWanted(platform::LogLevel::Error)) return;
  char text[1024];
  std::string withLineFeed = format ? format : "";
  withLineFeed += '\n';
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(text, sizeof text, withLineFeed.c_str(), args);
  va_end(args);
  // vsnprintf returns the length it needed. For 2,000 characters and the line feed that is 2,001,
  // text holds 1,023 and index 1022 becomes the line feed.
  if (written >= static_cast<int>(sizeof text)) text[sizeof text - 2] = '\n';
  std::string line = "ERROR: ";
  line += tag ? tag : "";
  line += ", ";
  line += written < 0 ? "" : text;
  arqLogWrite(line);
}

void Log::i(const char* tag, std::string_view text) {
  if (!arqLogWanted(platform::LogLevel::Info)) return;
  std::string line = "INFO: ";
  line += tag ? tag : "";
  line += ", ";
  line += text;
  line += '\n';
  arqLogWrite(line);
}

void Log::setSink(Sink sink) {
  auto& out = arqLogOutput();
  std::lock_guard lock(out.mutex);
  out.hasSink = static_cast<bool>(sink);
  out.sink = std::move(sink);
}
