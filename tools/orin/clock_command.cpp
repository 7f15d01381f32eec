#include "tools/orin/clock_command.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "server/py_conn.h"
#include "tools/orin/host.h"

namespace orin {

platform::TimeInterval PhoneClock::systemNow() {
  static const platform::SystemClock system;
  return system.now();
}

platform::TimeInterval PhoneClock::now() const { return systemNow() + offset_.load(); }

platform::TimeInterval PhoneClock::offset() const { return offset_.load(); }

void PhoneClock::setOffset(platform::TimeInterval seconds) { offset_.store(seconds); }

namespace {

constexpr const char* kPattern = "yyyy-MM-dd HH:mm:ss";

// The control address beside the configured endpoint:
// "https://127.0.0.1:5556/unifiedAction.do" -> "https://127.0.0.1:5556/__control".
std::string controlUrl() {
  std::string endpoint = PyConn::baseUrl();
  auto scheme = endpoint.find("://");
  if (scheme == std::string::npos) return {};
  auto path = endpoint.find('/', scheme + 3);
  return endpoint.substr(0, path) + "/__control";
}

std::string phoneTime(const PhoneClock& clock) { return platform::formatDate(clock.now(), kPattern); }

// "+86400 s" from the system clock, or "the system's time".
std::string offsetText(const PhoneClock& clock) {
  long seconds = std::lround(clock.offset());
  if (seconds == 0) return "the system's time";
  return (seconds > 0 ? "+" : "") + std::to_string(seconds) + " s from the system's time";
}

// The secret in the file (its first line); empty when it cannot be read.
std::string controlSecret(const std::string& file) {
  std::ifstream in(file);
  std::string secret;
  std::getline(in, secret);
  return secret;
}

// Posts one command to the payment server's control endpoint with the
// secret of `secretFile`; `answered` gets its JSON answer (an object whose
// "ok" holds), `failed` what went wrong. Either runs once, on the main run
// loop.
void postControl(const std::string& secretFile, const platform::Value& command,
                 std::function<void(const platform::Value&)> answered,
                 std::function<void(const std::string&)> failed) {
  std::string url = controlUrl();
  if (url.empty()) return failed("the payment server is not configured");
  if (secretFile.empty())
    return failed("the payment server's control secret is not known (--control-secret FILE)");
  std::string secret = controlSecret(secretFile);
  if (secret.empty()) return failed("the payment server's control secret cannot be read from " + secretFile);
  auto request = net::Request::create(url);
  request->setMethod(net::Method::Post);
  request->addHeader("X-Control-Secret", std::move(secret));
  request->setBody(command.dump(), "application/json");
  request->setTimeout(10);
  request->setCompletion([answered, failed](const std::shared_ptr<net::Request>& r) {
    auto answer = platform::parseJson(r->body());
    if (!answer || !answer->is_object())
      return failed("the payment server's answer (HTTP " + std::to_string(r->status()) + ") could not be read");
    if (!platform::boolOf(*answer, "ok"))
      return failed("the payment server refused: " + platform::stringOf(*answer, "error", r->body()));
    answered(*answer);
  });
  request->setFailure([failed](const std::shared_ptr<net::Request>& r) {
    failed("the payment server could not be reached (" + (r->error() ? r->error()->text : "") + ")");
  });
  request->start();
}

}  // namespace

void addClockCommand(Host& host, std::ostream& out, std::string controlSecretFile) {
  auto clock = std::make_shared<PhoneClock>();
  platform::Clock::install(clock);
  host.addCommand(
      "clock",
      {0, 1,
       {{"clock [TIME|now]",
         "the phone's and the payment server's clocks, or both moved to\nTIME (\"yyyy-MM-dd HH:mm:ss\", in double "
         "quotes) or back to the system's time"}}},
      [clock, &out, secretFile = std::move(controlSecretFile)](const std::vector<std::string>& words,
                                                                Host::Done done) {
        auto failed = [done](const std::string& error) { done("clock: " + error); };
        if (words.empty()) {
          postControl(
              secretFile, {{"get", "clock"}},
              [clock, &out, done](const platform::Value& answer) {
                out << "clock: the phone at " << phoneTime(*clock) << " (" << offsetText(*clock)
                    << "), the payment server at " << platform::stringOf(answer, "text") << "\n";
                done("");
              },
              failed);
          return;
        }
        platform::Value command;
        const bool backToSystem = words[0] == "now";
        if (backToSystem) {
          command = {{"clock", PhoneClock::systemNow()}};
        } else if (platform::parseDate(words[0], kPattern)) {
          // Read by the server, in the zone of its clients' request times.
          command = {{"clock", words[0]}};
        } else {
          return done("clock needs a date and time \"yyyy-MM-dd HH:mm:ss\" (in double quotes) or now");
        }
        // The phone follows the time the server took: the offset is that
        // of the server's answer from the system clock at its arrival.
        postControl(
            secretFile, command,
            [clock, &out, done, backToSystem](const platform::Value& answer) {
              clock->setOffset(backToSystem ? 0 : platform::doubleOf(answer, "now") - PhoneClock::systemNow());
              out << "clock: the phone and the payment server at " << platform::stringOf(answer, "text")
                  << " (" << offsetText(*clock) << ")\n";
              done("");
            },
            failed);
      });
}

}  // namespace orin
