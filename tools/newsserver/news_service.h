// What the stand-in news platform does with one request and one control
// command, apart from HTTP itself. Safe to call from the request threads
// at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/foundation/value.h"
#include "tools/stand_in/http_reply.h"

namespace newsserver {

using standin::HttpReply;

// What the next requests suffer instead of the usual answer.
enum class Fault { None, Http500, NotJson, Hang };

class NewsService {
 public:
  // The agent records by edition name (`appuser`); the built-in edition
  // "orinpay" unless `editions` (a JSON object of records) is given.
  NewsService();
  explicit NewsService(const platform::Value& editions);
  ~NewsService();
  NewsService(const NewsService&) = delete;
  NewsService& operator=(const NewsService&) = delete;

  static platform::Value defaultEditions();

  // One GET: the path, the raw request target (path and query as sent) and
  // the decoded query parameters.
  HttpReply handle(const std::string& path, const std::string& target,
                   const std::multimap<std::string, std::string>& params);

  // One control command (JSON text); answers JSON text.
  HttpReply control(const std::string& commandText);

  // Lets held requests go and refuses to hold more.
  void shutdown();

 private:
  HttpReply agentInfo(const std::multimap<std::string, std::string>& params);
  // "/PicService/ebpic.do": a picture for any goods id.
  HttpReply goodsPicture(const std::multimap<std::string, std::string>& params);

  std::mutex mutex_;
  std::condition_variable changed_;
  platform::Value editions_;
  platform::Value answer_;  // the fixed answer; null when none
  int answerCount_ = 0;
  Fault fault_ = Fault::None;
  int faultCount_ = 0;
  platform::Value log_ = platform::Value::array();
  std::uint64_t releases_ = 0;
  bool shuttingDown_ = false;
  int inFlight_ = 0;
};

}  // namespace newsserver
