#include "platform/net/http_client.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <thread>

#include "platform/foundation/activity.h"
#include "platform/foundation/condition.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"

namespace net {

namespace detail {

// One started request as the client sees it.
struct Job {
  std::shared_ptr<Request> request;
  std::weak_ptr<Client> client;
  bool synchronous = false;

  // Guarded by mutex: whether the outcome is recorded, and the deadline.
  // A synchronous caller waits in it for the outcome or its time-out on
  // the one clock.
  platform::Condition mutex;
  bool done = false;
  bool reported = false;  // the outcome is readable on the request
  std::optional<platform::Activity> activity;
  std::weak_ptr<platform::RunLoop> deadlineLoop;
  platform::TaskId deadlineTask = 0;
  TimeInterval beganAt = -1;         // clock time the transfer began
  TimeInterval defaultSeconds = 60;  // the client's default when it began
  TimeInterval seconds = 0;          // a synchronous job's time-out, once begun

  // Worker thread only.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  Request::Snapshot spec;
  Response response;
  char errorText[CURL_ERROR_SIZE] = {};
};

}  // namespace detail

using detail::Job;

namespace {

TransferError transferError(CURLcode code, const char* text) {
  TransferError error;
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      error.code = ErrorCode::Refused;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      error.code = ErrorCode::TimedOut;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      error.code = ErrorCode::Tls;
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      error.code = ErrorCode::InvalidRequest;
      break;
    default:
      error.code = ErrorCode::Network;
      break;
  }
  error.text = (text && *text) ? text : curl_easy_strerror(code);
  return error;
}

size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<Job*>(user);
  job->response.body.append(data, size * count);
  return size * count;
}

size_t readHeader(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<Job*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after an interim one): keep only the last.
    job->response.headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    job->response.headers.emplace_back(std::string(name), std::string(value));
  }
  return size * count;
}

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct Client::Worker {
  mutable std::mutex mutex;
  // Guarded by mutex.
  std::deque<std::shared_ptr<Job>> queue;
  std::vector<std::shared_ptr<Job>> drops;  // running jobs that ended elsewhere
  bool stopping = false;
  TimeInterval defaultTimeout = kInitialTimeout;
  std::string caFile;

  std::atomic<std::size_t> inFlight{0};
  CURLM* multi = nullptr;
  std::thread thread;
  // Worker thread only.
  std::map<CURL*, std::shared_ptr<Job>> running;

  Worker() {
    initCurlOnce();
    multi = curl_multi_init();
    thread = std::thread([this] { run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    thread.join();
    std::deque<std::shared_ptr<Job>> queued;
    {
      std::lock_guard lock(mutex);
      queued.swap(queue);
      drops.clear();
    }
    for (auto& job : queued) abandon(job);
    while (!running.empty()) {
      auto job = running.begin()->second;
      release(job);
      abandon(job);
    }
    curl_multi_cleanup(multi);
  }

  void wake() { curl_multi_wakeup(multi); }

  // (Re)schedules the clock deadline of a begun asynchronous job, counted
  // from when it began. Called with job->mutex held.
  static void scheduleDeadlineLocked(const std::shared_ptr<Job>& job, TimeInterval seconds) {
    if (auto old = job->deadlineLoop.lock(); old && job->deadlineTask) old->cancel(job->deadlineTask);
    std::weak_ptr<Job> weak = job;
    auto loop = platform::RunLoop::main();
    job->deadlineLoop = loop;
    TimeInterval delay = job->beganAt + seconds - platform::now();
    job->deadlineTask = loop->performAfter(platform::timeOut(delay), [weak] {
      auto job = weak.lock();
      if (!job) return;
      auto client = job->client.lock();
      TransferError error{ErrorCode::TimedOut, "the request timed out"};
      if (client) {
        client->abort(job, std::move(error));
      } else {
        finish(job, {}, std::move(error));
      }
    });
  }

  // A job that will never report: its request lets go of what it holds.
  static void abandon(const std::shared_ptr<Job>& job) {
    std::optional<platform::Activity> activity;
    std::shared_ptr<platform::RunLoop> deadlineLoop;
    platform::TaskId deadlineTask = 0;
    {
      std::lock_guard lock(job->mutex);
      job->done = true;
      job->reported = true;
      activity.swap(job->activity);
      deadlineLoop = job->deadlineLoop.lock();
      deadlineTask = job->deadlineTask;
    }
    if (deadlineLoop && deadlineTask) deadlineLoop->cancel(deadlineTask);
    job->request->dropCallbacks();
    job->mutex.broadcast();
  }

  void run() {
    pthread_setname_np(pthread_self(), "net.client");
    for (;;) {
      std::vector<std::shared_ptr<Job>> ended;
      std::vector<std::shared_ptr<Job>> starting;
      TimeInterval timeout = 0;
      std::string ca;
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        ended.swap(drops);
        for (auto& job : ended) {
          if (job->easy && running.count(job->easy)) release(job);
        }
        while (running.size() + starting.size() < kMaxTransfers && !queue.empty()) {
          starting.push_back(std::move(queue.front()));
          queue.pop_front();
        }
        timeout = defaultTimeout;
        ca = caFile;
      }
      for (auto& job : starting) begin(job, timeout, ca);

      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      bool completed = false;
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = running.find(msg->easy_handle);
        if (it == running.end()) continue;
        auto job = it->second;
        CURLcode result = msg->data.result;
        complete(job, result);
        completed = true;
      }
      if (completed) continue;  // freed slots: start the next requests first
      curl_multi_poll(multi, nullptr, 0, 30000, nullptr);
    }
  }

  void begin(const std::shared_ptr<Job>& job, TimeInterval defaultSeconds, const std::string& ca) {
    job->spec = job->request->snapshot();
    TimeInterval seconds = job->spec.timeout > 0 ? job->spec.timeout : defaultSeconds;
    {
      std::lock_guard lock(job->mutex);
      if (job->done) return;  // cancelled while it waited
    }
    {
      // The deadline on the process clock, counted from the start of the
      // transfer; in tests the virtual clock reaches it when the test
      // advances time. A synchronous caller (the main thread, maybe) waits
      // for it itself, so that nothing depends on the main run loop.
      std::lock_guard lock(job->mutex);
      if (job->done) return;
      job->beganAt = platform::now();
      job->defaultSeconds = defaultSeconds;
      if (job->synchronous) {
        job->seconds = seconds;
      } else {
        scheduleDeadlineLocked(job, seconds);
      }
    }
    if (job->synchronous) job->mutex.broadcast();

    CURL* easy = curl_easy_init();
    job->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, job->spec.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, job.get());
    // Certificates are always checked, host name included.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    // Real-time backstop: the clock deadline rules (the caller may still
    // lengthen it), and the backstop only ends a transfer nothing else would.
    TimeInterval backstop = std::max(seconds * 2, 600.0);
    long ms = static_cast<long>(std::ceil(std::max(backstop, 0.001) * 1000.0));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
    if (job->spec.method == Method::Post) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(job->spec.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job->spec.body.data());
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    for (const auto& [name, value] : job->spec.headers) {
      std::string line = name + ": " + value;
      job->headerList = curl_slist_append(job->headerList, line.c_str());
    }
    // No "100-continue" round trip before the body.
    job->headerList = curl_slist_append(job->headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headerList);

    CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added != CURLM_OK) {
      curl_easy_cleanup(easy);
      job->easy = nullptr;
      curl_slist_free_all(job->headerList);
      job->headerList = nullptr;
      finish(job, {}, TransferError{ErrorCode::InvalidRequest, curl_multi_strerror(added)});
      return;
    }
    running[easy] = job;
    inFlight = running.size();
  }

  // Takes a job's transfer off the multi handle.
  void release(const std::shared_ptr<Job>& job) {
    if (!job->easy) return;
    curl_multi_remove_handle(multi, job->easy);
    running.erase(job->easy);
    inFlight = running.size();
    curl_easy_cleanup(job->easy);
    job->easy = nullptr;
    curl_slist_free_all(job->headerList);
    job->headerList = nullptr;
  }

  void complete(const std::shared_ptr<Job>& job, CURLcode result) {
    long status = 0;
    curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &status);
    std::string text = job->errorText;
    release(job);
    if (result == CURLE_OK) {
      Response response = std::move(job->response);
      response.status = status;
      finish(job, std::move(response), std::nullopt);
    } else {
      ORIN_LOG(Info, "net", job->spec.url + ": " + text);
      finish(job, {}, transferError(result, text.c_str()));
    }
  }
};

std::shared_ptr<Client> Client::shared() {
  static platform::Singleton<Client> s;
  return s.get([] { return std::make_shared<Client>(); });
}

Client::Client() : worker_(std::make_unique<Worker>()) {}

Client::~Client() = default;

void Client::setDefaultTimeout(TimeInterval seconds) {
  std::lock_guard lock(worker_->mutex);
  worker_->defaultTimeout = seconds > 0 ? seconds : kInitialTimeout;
}

TimeInterval Client::defaultTimeout() const {
  std::lock_guard lock(worker_->mutex);
  return worker_->defaultTimeout;
}

void Client::setCAFile(std::string path) {
  std::lock_guard lock(worker_->mutex);
  worker_->caFile = std::move(path);
}

std::string Client::caFile() const {
  std::lock_guard lock(worker_->mutex);
  return worker_->caFile;
}

std::shared_ptr<Job> Client::enqueue(const std::shared_ptr<Request>& request, bool synchronous) {
  {
    std::lock_guard lock(request->mutex_);
    if (request->started_) return nullptr;
    request->started_ = true;
    request->client_ = weak_from_this();
  }
  auto job = std::make_shared<Job>();
  job->request = request;
  job->client = weak_from_this();
  job->synchronous = synchronous;
  job->activity.emplace();
  {
    std::lock_guard lock(request->mutex_);
    request->job_ = job;
  }
  {
    std::lock_guard lock(worker_->mutex);
    worker_->queue.push_back(job);
  }
  worker_->wake();
  return job;
}

void Client::start(const std::shared_ptr<Request>& request) { enqueue(request, false); }

void Client::timeoutChanged(const std::shared_ptr<Job>& job, TimeInterval seconds) {
  {
    std::lock_guard lock(job->mutex);
    if (job->done || job->beganAt < 0) return;  // begins with the new value
    if (!job->synchronous) {
      Worker::scheduleDeadlineLocked(job, seconds > 0 ? seconds : job->defaultSeconds);
      return;
    }
    job->seconds = seconds > 0 ? seconds : job->defaultSeconds;
  }
  job->mutex.broadcast();  // the waiting caller looks at its deadline again
}

bool Client::startSynchronous(const std::shared_ptr<Request>& request) {
  auto job = enqueue(request, true);
  if (!job) return request->succeeded();
  std::unique_lock lock(job->mutex);
  while (!job->reported) {
    if (job->beganAt < 0) {
      job->mutex.wait();  // until the transfer begins
      continue;
    }
    // A signal (the outcome, a new time-out) makes it look again.
    if (job->mutex.waitUntil(job->beganAt + job->seconds)) continue;
    if (job->reported || platform::now() < job->beganAt + job->seconds) continue;
    lock.unlock();
    abort(job, TransferError{ErrorCode::TimedOut, "the request timed out"});
    lock.lock();
    // Ended here or, at the same moment, by its answer.
    while (!job->reported) job->mutex.wait();
  }
  lock.unlock();
  return request->succeeded();
}

void Client::cancel(const std::shared_ptr<Request>& request) {
  std::shared_ptr<Job> job;
  {
    std::lock_guard lock(request->mutex_);
    job = request->job_.lock();
  }
  if (job) abort(job, TransferError{ErrorCode::Cancelled, "the request was cancelled"});
}

void Client::abort(const std::shared_ptr<Job>& job, TransferError error) {
  if (!finish(job, {}, std::move(error))) return;
  {
    std::lock_guard lock(worker_->mutex);
    auto it = std::find(worker_->queue.begin(), worker_->queue.end(), job);
    if (it != worker_->queue.end()) {
      worker_->queue.erase(it);
      return;
    }
    worker_->drops.push_back(job);
  }
  worker_->wake();
}

// The outcome goes to the main run loop for an asynchronous request, to the
// waiting caller for a synchronous one.
bool Client::finish(const std::shared_ptr<Job>& job, Response response,
                    std::optional<TransferError> error) {
  std::optional<platform::Activity> activity;
  std::shared_ptr<platform::RunLoop> deadlineLoop;
  platform::TaskId deadlineTask = 0;
  {
    std::lock_guard lock(job->mutex);
    if (job->done) return false;
    job->done = true;
    activity.swap(job->activity);
    deadlineLoop = job->deadlineLoop.lock();
    deadlineTask = job->deadlineTask;
  }
  if (deadlineLoop && deadlineTask) deadlineLoop->cancel(deadlineTask);

  const auto& request = job->request;
  {
    std::lock_guard lock(request->mutex_);
    request->response_ = std::move(response);
    request->error_ = std::move(error);
    request->finished_ = true;
  }
  if (job->synchronous) {
    {
      std::lock_guard lock(job->mutex);
      job->reported = true;
    }
    job->mutex.broadcast();
  } else {
    // The delivery task makes sure a request whose report never runs (the
    // main loop went away) lets go of its callbacks and target.
    struct Delivery {
      std::shared_ptr<Request> request;
      bool delivered = false;
      ~Delivery() {
        if (!delivered) request->dropCallbacks();
      }
    };
    auto delivery = std::make_shared<Delivery>();
    delivery->request = request;
    platform::performOnMain([delivery] {
      delivery->delivered = true;
      delivery->request->deliver();
    });
  }
  // Ends only now that the report is posted.
  activity.reset();
  return true;
}

std::size_t Client::transfersInFlight() const { return worker_->inFlight.load(); }

std::size_t Client::queuedRequests() const {
  std::lock_guard lock(worker_->mutex);
  return worker_->queue.size();
}

}  // namespace net
