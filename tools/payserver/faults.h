// The tests' switches of the server's misbehaviour, and what they need to
// see of the requests being worked on: faults for the next requests (an
// HTTP error, a cut-off answer, a given body, a request held until
// released), and the requests in flight. Nothing of the books: the
// service owns them beside the model. Every member is safe to call from
// the request threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace payserver {

// Raw: a given body instead of the answer (what a misbehaving server might send).
enum class Fault { None, Http500, MalformedXml, Hang, Raw };

// The fault's name in the control commands ("none", "http500",
// "malformedXml", "hang", "raw"), and the fault of a name.
const char* faultName(Fault fault);
std::optional<Fault> faultNamed(const std::string& name);

// The fault a request suffers, and the answer a Raw fault gives it.
struct TakenFault {
  Fault fault = Fault::None;
  std::string rawBody;
};

class Faults {
 public:
  // Fault for the next `count` requests (of the action `action` only,
  // when it is given); "none" clears it. `rawBodies` are the answers of
  // the Raw fault, one request after another; the last one answers every
  // request left.
  void set(Fault fault, int count, std::vector<std::string> rawBodies = {}, std::string action = {});
  // The fault a request of the action suffers, counted down.
  TakenFault take(const std::string& action);

  // Holds the caller until a release() after its enter() (`entered` is
  // what enter() answered) or shutdown(); answers true when released,
  // false when the server is shutting down. A release that comes between
  // the two is not missed.
  bool hang(std::uint64_t entered);
  void release();
  void shutdown();

  // Requests being worked on now and the most there ever were at once.
  // enter() answers the mark hang() waits from.
  std::uint64_t enter();
  void leave();
  int maxInFlight() const;
  // Waits (at most `seconds` of real time) until exactly `count` requests
  // are being worked on; answers the number then.
  int waitInFlight(int count, double seconds);

 private:
  mutable std::mutex mutex_;
  std::condition_variable hangs_;
  std::condition_variable flights_;
  Fault fault_ = Fault::None;
  std::string faultAction_;
  std::deque<std::string> rawBodies_;
  int faultCount_ = 0;
  std::uint64_t releases_ = 0;
  bool shuttingDown_ = false;
  int inFlight_ = 0;
  int maxInFlight_ = 0;
};

}  // namespace payserver
