// The terminal library's log: lines on standard output, "ERROR: tag, text"
// and "INFO: tag, text". Error lines are written while the platform log
// shows errors, information lines while it shows information. A test can
// take the lines instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class Log {
 public:
  // Error level: `format` is a printf format; a line feed is appended and
  // the text is cut at 1,023 bytes (the line feed is kept).
  static void e(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Information level: the text unchanged.
  static void i(const char* tag, std::string_view text);

  // Every line goes to `sink` (from any thread, one call per line) instead
  // of standard output; an empty sink restores standard output.
  using Sink = std::function<void(const std::string& line)>;
  static void setSink(Sink sink);
};
