// The driver interface's log switchboard: debug and info lines reach the
// sink only while their switch is on (both off at start), errors always; a
// missing sink drops everything.
#pragma once

#include <memory>
#include <optional>
#include <string>

// Where the lines go: the leading text (who logs), the message and an
// exception's text, if any.
class ADriverLog {
 public:
  virtual ~ADriverLog() = default;
  virtual void logDebug(const std::string& tag, const std::string& message, const std::optional<std::string>& exception) = 0;
  virtual void logInfo(const std::string& tag, const std::string& message, const std::optional<std::string>& exception) = 0;
  virtual void logError(const std::string& tag, const std::string& message, const std::optional<std::string>& exception) = 0;
};

class ADriverLogUtil {
 public:
  static void setAdriverLog(std::shared_ptr<ADriverLog> log);
  static void setDebugFlag(bool on);
  static void setInfoFlag(bool on);
  static void logDebug(const std::string& tag, const std::string& message, const std::optional<std::string>& exception = std::nullopt);
  static void logInfo(const std::string& tag, const std::string& message, const std::optional<std::string>& exception = std::nullopt);
  static void logError(const std::string& tag, const std::string& message, const std::optional<std::string>& exception = std::nullopt);
};
