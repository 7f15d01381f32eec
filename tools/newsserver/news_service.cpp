/*
 * Answers page requests and control commands over state guarded by one mutex. A request is counted
 * in, takes a pending fault or fixed answer, is logged, and then waits, fails or gets the answer
 * for its path. Control commands change the editions, arm faults and answers, release held
 * requests and read the log back. The condition variable is notified when the in-flight count, the
 * release count or the shutdown flag changes, because held requests and the waitInFlight command
 * sleep on it.
 */
#include "tools/newsserver/news_service.h"

#include <chrono>

#include "platform/foundation/bytes.h"
#include "tools/newsserver/news_pages.h"

namespace newsserver {

namespace {

constexpr const char* kAgentInfoPath = "/newsManagePlatform/QKShowAgentInfo2App";
// Goods pictures of the micro-shop: every goods `id` gets the same small
// red square (PNG).
constexpr const char* kGoodsPicturePath = "/PicService/ebpic.do";
constexpr const char* kGoodsPicturePng =
    "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR42mN45mSJFTEMLQkApwZYQbF5RyAAAAAASUVORK5CYII=";

// These names serve both the log entries and the control command, since faultNamed searches
// through this function. A new kind needs a case here and a place in faultNamed's list.
const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "none";
    case Fault::Http500:
      return "http500";
    case Fault::NotJson:
      return "notJson";
    case Fault::Hang:
      return "hang";
  }
  return "none";
}

std::optional<Fault> faultNamed(const std::string& name) {
  for (Fault f : {Fault::None, Fault::Http500, Fault::NotJson, Fault::Hang}) {
    if (name == faultName(f)) return f;
  }
  return std::nullopt;
}

HttpReply json(int status, const platform::Value& body) {
  return HttpReply{status, body.dump(), "application/json;charset=UTF-8"};
}

HttpReply jsonError(const std::string& message) {
  return json(400, platform::Value{{"ok", false}, {"error", message}});
}

// The outcome the phone reads: agentInfo sends even its refusals with HTTP status 200 and tells
// them apart by resultCode.
platform::Value message(const char* code, const char* desc) {
  return {{"resultCode", code}, {"resultDesc", desc}};
}

}  // namespace

platform::Value NewsService::defaultEditions() {
  return {
      {"orinpay",
       {{"agentId", "AG20130001"},
        {"appuser", "orinpay"},
        {"verState", "1.0.3"},
        {"fullName", "奥林支付科技有限公司"},
        {"shortName", "奥林付"},
        {"webAddr", "http://www.orinpay.example"},
        {"dwnAddr", "http://www.orinpay.example/download"},
        {"hotLine", "400-820-5566"},
        {"email", "service@orinpay.example"},
        {"address", "上海市浦东新区张江路88号"},
        {"updateTime", "20240418163000"}}},
  };
}

NewsService::NewsService() : NewsService(defaultEditions()) {}

// Anything but an object becomes an empty object, so that control can add editions by name later.
NewsService::NewsService(const platform::Value& editions)
    : editions_(editions.is_object() ? editions : platform::Value::object()) {}

NewsService::~NewsService() = default;

void NewsService::shutdown() {
  {
    // The flag changes under the mutex so that a waiter cannot test it, miss the notification and
    // then sleep on.
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
  }
  changed_.notify_all();
}

HttpReply NewsService::handle(const std::string& path, const std::string& target,
                              const std::multimap<std::string, std::string>& params) {
  Fault fault = Fault::None;
  platform::Value fixed;
  // A held request waits for a release after its arrival: one that comes
  // between the arrival (counted in flight, which tests wait for) and the
  // wait itself still frees it.
  std::uint64_t arrivedAfterReleases = 0;
  {
    // One lock covers the arrival, the countdown and the log entry, so two requests at once cannot
    // both take the last fault or share a seq.
    std::lock_guard lock(mutex_);
    ++inFlight_;
    arrivedAfterReleases = releases_;
    // A fault goes before a fixed answer and does not use it up. With a fault count of 2 and an
    // answer count of 1, the first two requests suffer the fault, the third gets the answer and
    // the fourth the usual page.
    if (fault_ != Fault::None && faultCount_ > 0) {
      fault = fault_;
      if (--faultCount_ == 0) fault_ = Fault::None;
    } else if (!answer_.is_null() && answerCount_ > 0) {
      fixed = answer_;
      if (--answerCount_ == 0) answer_ = nullptr;
    }
    // The first entry has seq 1. A parameter sent twice keeps only its last value under params,
    // while target still shows the query as sent.
    platform::Value entry = {{"seq", log_.size() + 1}, {"path", path}, {"target", target}};
    entry["params"] = platform::Value::object();
    for (const auto& [key, value] : params) entry["params"][key] = value;
    if (fault != Fault::None) entry["fault"] = faultName(fault);
    log_.push_back(std::move(entry));
  }
  // Wakes a waitInFlight command that is waiting for this arrival.
  changed_.notify_all();
  // Counts the request out on every way out of the function. The lock of the hang case lives in an
  // inner block and is released before this destructor runs; if it were still held, locking the
  // mutex here would deadlock.
  struct Leave {
    NewsService& service;
    ~Leave() {
      {
        std::lock_guard lock(service.mutex_);
        --service.inFlight_;
      }
      service.changed_.notify_all();
    }
  } leave{*this};

  switch (fault) {
    case Fault::Http500:
      return HttpReply{500, "<html><body><h1>500 Internal Server Error</h1></body></html>",
                       "text/html"};
    case Fault::NotJson:
      return HttpReply{200, "<html><body>系统维护中，请稍后再试</body></html>", "text/html"};
    case Fault::Hang: {
      std::unique_lock lock(mutex_);
      // The count is compared with the one noted on arrival. A request that arrived at 3 goes on
      // once it is 4, and one arriving after that waits for 5. During shutdown the condition
      // already holds, so nothing sleeps.
      changed_.wait(lock,
                    [&] { return shuttingDown_ || releases_ != arrivedAfterReleases; });
      if (shuttingDown_) return HttpReply{503, "shutting down", "text/plain"};
      // A released request goes on to the usual answer for its path.
      break;
    }
    case Fault::None:
      break;
  }
  // The fixed answer replaces the page of whatever path was asked, even an unknown one.
  if (!fixed.is_null()) return json(200, fixed);
  if (path == kAgentInfoPath) return agentInfo(params);
  if (path == kGoodsPicturePath) return goodsPicture(params);
  if (auto page = newsPage(path, params)) return *page;
  return HttpReply{404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html"};
}

HttpReply NewsService::goodsPicture(const std::multimap<std::string, std::string>& params) {
  auto id = params.find("id");
  if (id == params.end() || id->second.empty())
    return HttpReply{404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html"};
  // The picture is the same for every id; the id only has to be present and not empty.
  auto png = platform::bytes::base64Decode(kGoodsPicturePng);
  return HttpReply{200, png ? std::string(png->begin(), png->end()) : std::string(), "image/png"};
}

HttpReply NewsService::agentInfo(const std::multimap<std::string, std::string>& params) {
  auto param = [&](const char* name) -> std::optional<std::string> {
    auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
  };
  auto appuser = param("appuser");
  if (!appuser || appuser->empty())
    return json(200, {{"message", message("0001", "参数appuser不能为空")}});
  platform::Value record;
  {
    std::lock_guard lock(mutex_);
    // The record is copied under the lock, because a control command may replace or erase the
    // edition while the reply is being built.
    if (const platform::Value* found = platform::member(editions_, *appuser)) record = *found;
  }
  if (!record.is_object())
    return json(200, {{"message", message("0002", "未找到该版本的代理商信息")}});
  // A phone that holds this version already gets no record.
  if (param("verState").value_or("") == platform::stringOf(record, "verState"))
    return json(200, {{"message", message("0000", "代理商信息已是最新")}});
  // Versions are compared for equality, not order: against a record of 1.0.3, phones with 1.0.2
  // and 1.0.4 both get the record.
  return json(200, {{"message", message("0000", "查询成功")}, {"newsAgentInfo", record}});
}

// A command is recognised by the members it has, tested in the order below, and the first match
// wins. Malformed commands get status 400. Each branch takes the lock itself, after its checks.
HttpReply NewsService::control(const std::string& commandText) {
  auto command = platform::parseJson(commandText);
  if (!command || !command->is_object()) return jsonError("the command is not a JSON object");
  const platform::Value& c = *command;

  // A "get" command may also carry "edition" to name the record it wants, so it must pass by this
  // branch, which would demand an agent.
  if (const auto* edition = platform::member(c, "edition");
      edition && !platform::member(c, "get")) {
    if (!edition->is_string() || edition->get_ref<const std::string&>().empty())
      return jsonError("edition must be a name");
    // Removal needs an explicit null, so a forgotten agent is refused and does not delete the
    // edition.
    const platform::Value* agent = platform::member(c, "agent");
    if (!agent || !(agent->is_object() || agent->is_null()))
      return jsonError("agent must be an object, or null to remove the edition");
    std::lock_guard lock(mutex_);
    if (agent->is_null())
      editions_.erase(edition->get<std::string>());
    else
      editions_[edition->get<std::string>()] = *agent;
    return json(200, {{"ok", true}});
  }
  if (const auto* answer = platform::member(c, "answer")) {
    int count = platform::intOf(c, "count", 1);
    std::lock_guard lock(mutex_);
    // A count of 0 or less, or a null answer, clears what was armed. Value and count change
    // together, and a new answer replaces the old one.
    answer_ = count > 0 ? *answer : platform::Value();
    answerCount_ = answer_.is_null() ? 0 : count;
    return json(200, {{"ok", true}});
  }
  if (const auto* fault = platform::member(c, "fault")) {
    auto kind = fault->is_string() ? faultNamed(fault->get<std::string>()) : std::nullopt;
    if (!kind) return jsonError("fault must be http500, notJson, hang or none");
    int count = platform::intOf(c, "count", 1);
    std::lock_guard lock(mutex_);
    // "none" or a count of 0 or less cancels the pending fault. Counts do not add up: arming 2 and
    // then 1 leaves 1.
    fault_ = count > 0 ? *kind : Fault::None;
    faultCount_ = fault_ == Fault::None ? 0 : count;
    return json(200, {{"ok", true}});
  }
  if (platform::member(c, "release")) {
    {
      std::lock_guard lock(mutex_);
      // Frees the requests held now. It is not saved up: a request that arrives later notes the
      // new count and waits for the next release.
      ++releases_;
    }
    changed_.notify_all();
    return json(200, {{"ok", true}});
  }
  if (const auto* wait = platform::member(c, "waitInFlight"); wait && wait->is_number_integer()) {
    int want = wait->get<int>();
    std::unique_lock lock(mutex_);
    // Waits for exactly this number, so 3 in flight does not satisfy a wish for 2. After ten
    // seconds the reply has ok false and the actual count.
    changed_.wait_for(lock, std::chrono::seconds(10),
                      [&] { return inFlight_ == want || shuttingDown_; });
    return json(200, {{"ok", inFlight_ == want}, {"inFlight", inFlight_}});
  }
  if (const auto* get = platform::member(c, "get"); get && get->is_string()) {
    const std::string& what = get->get_ref<const std::string&>();
    std::lock_guard lock(mutex_);
    if (what == "log") return json(200, {{"ok", true}, {"log", log_}});
    if (what == "edition") {
      const platform::Value* found = platform::member(editions_, platform::stringOf(c, "edition"));
      // An unknown edition is no error here: it answers ok with a null agent.
      return json(200, {{"ok", true}, {"agent", found ? *found : platform::Value()}});
    }
    return jsonError("get must be log or edition");
  }
  return jsonError("unknown command");
}

}  // namespace newsserver
