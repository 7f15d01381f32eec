/*
 * Plays the life of page loads without fetching anything, telling the delegate of each stage.
 * Navigations of every kind pass through begin, which asks the delegate and then hands the address
 * to the system, moves within the shown document or queues a load. A queued load goes through
 * start and then finish or fail, mostly as tasks posted to the main run loop. Those tasks carry
 * the load's id, so once a load has left loads_ its remaining steps do nothing. Script results,
 * failing and held URLs, the default user agent and the shared URL cache are process-wide, each
 * behind a mutex.
 */
#include "platform/ui/web_view.h"

#include <set>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/inspector.h"

namespace ui {

namespace {

// Addresses of the phone's own services (calls, text messages, mail).
bool handledOutsideTheWeb(const std::string& url) {
  // Only the part before the first colon counts, in any case: "TEL:123" is a call, while an
  // address without a colon is left to the web view.
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = platform::text::lowercase(url.substr(0, colon));
  return scheme == "tel" || scheme == "telprompt" || scheme == "sms" || scheme == "mailto";
}

// The URL without its fragment, and whether it has one.
std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }
// A bare "#" at the end counts as a fragment too, though an empty one.
bool hasFragment(const std::string& url) { return url.find('#') != std::string::npos; }

WebError cancelledError() {
  return {kURLErrorCancelled, kURLErrorDomain, "The operation couldn't be completed. (cancelled)"};
}

struct UserAgentSetting {
  std::mutex mutex;
  std::string userAgent;
};

std::shared_ptr<UserAgentSetting> userAgentSetting() {
  static platform::Singleton<UserAgentSetting> s;
  return s.get([] { return std::make_shared<UserAgentSetting>(); });
}

// A URL is in `failures` or in `held`, not in both: failURL and holdURL each remove it from the
// other.
struct PageScript {
  std::mutex mutex;
  std::map<std::string, std::string> results;
  WebPages::ScriptHandler handler;
  std::map<std::string, WebError> failures;
  std::set<std::string> held;
};

std::shared_ptr<PageScript> pageScript() {
  static platform::Singleton<PageScript> s;
  return s.get([] { return std::make_shared<PageScript>(); });
}

struct SharedURLCache {
  std::mutex mutex;
  std::shared_ptr<URLCache> cache;
};

std::shared_ptr<SharedURLCache> sharedURLCache() {
  static platform::Singleton<SharedURLCache> s;
  return s.get([] { return std::make_shared<SharedURLCache>(); });
}

}  // namespace

// ---- WebView ----

WebView::WebView() = default;
WebView::WebView(Rect frame) : View(frame) {}
WebView::~WebView() = default;

void WebView::setDefaultUserAgent(std::string userAgent) {
  auto s = userAgentSetting();
  std::lock_guard lock(s->mutex);
  s->userAgent = std::move(userAgent);
}

std::string WebView::defaultUserAgent() {
  {
    // The inner block gives the lock back before the user defaults are read. An empty string
    // counts as not set, so setting one brings the fallbacks back.
    auto s = userAgentSetting();
    std::lock_guard lock(s->mutex);
    if (!s->userAgent.empty()) return s->userAgent;
  }
  if (auto registered = platform::UserDefaults::standard()->stringForKey("UserAgent");
      registered && !registered->empty()) {
    return *registered;
  }
  const Device& device = Device::current();
  std::string version = device.systemVersion;
  // Version "7.1.2" is written as "7_1_2".
  for (char& c : version) {
    if (c == '.') c = '_';
  }
  return "Mozilla/5.0 (" + device.model + "; CPU " + device.systemName + " " + version + ") Mobile";
}

void WebView::post(std::function<void(WebView&)> task) {
  // A weak reference, so a waiting task does not keep the view alive and is dropped once the view
  // is gone. The view must be owned by a shared_ptr, or the reference is empty and no task runs.
  std::weak_ptr<View> weak = weak_from_this();
  platform::RunLoop::main()->perform([weak, task = std::move(task)] {
    // Held for the task, so a delegate that lets the view go is safe.
    if (auto view = weak.lock()) task(static_cast<WebView&>(*view));
  });
}

// A main-frame load counts from the moment it is queued, before didStartLoad, so this can name a
// page that isLoadingMainFrame does not report yet.
URLRequest WebView::request() const {
  for (const Load& load : loads_) {
    if (load.mainFrame) return load.request;
  }
  if (shown_) return shown_->request;
  return {};
}

bool WebView::isLoadingMainFrame() const {
  for (const Load& load : loads_) {
    if (load.mainFrame && load.started) return true;
  }
  return false;
}

void WebView::loadRequest(const URLRequest& request) {
  begin(request, NavigationType::Other, true, std::nullopt, -1);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  URLRequest request;
  request.url = baseURL.empty() ? "about:blank" : baseURL;
  begin(std::move(request), NavigationType::Other, true, html, -1);
}

bool WebView::simulateNavigation(const std::string& url, NavigationType type, bool mainFrame) {
  URLRequest request;
  request.url = url;
  // Uses the main frame's request at this moment, which may be one still loading.
  if (!mainFrame) request.mainDocumentURL = this->request().url;
  return begin(std::move(request), type, mainFrame, std::nullopt, -1);
}

void WebView::goBack() {
  if (!canGoBack()) return;
  // index_ is not moved here but when the step lands, so a step that is refused, fails or is
  // cancelled leaves the place in the history as it was.
  const Entry entry = history_[index_ - 1];
  begin(entry.request, NavigationType::BackForward, true, entry.html, index_ - 1);
}

void WebView::goForward() {
  if (!canGoForward()) return;
  const Entry entry = history_[index_ + 1];
  begin(entry.request, NavigationType::BackForward, true, entry.html, index_ + 1);
}

void WebView::reload() {
  // Without a finished page there is nothing to reload. The text of a page from loadHTMLString
  // goes along, so it is shown again from the same text.
  if (!shown_) return;
  const Entry entry = *shown_;
  begin(entry.request, NavigationType::Reload, true, entry.html, -1);
}

void WebView::stopLoading() {
  std::vector<Load> stopped;
  // Emptied before anything is reported: isLoading turns false at once, and start or finish tasks
  // already queued find no load.
  stopped.swap(loads_);
  for (const Load& load : stopped) {
    // A load that has not started never gave didStartLoad, so its end is not reported either.
    if (!load.started) continue;
    post([](WebView& v) {
      if (auto d = v.delegate()) d->webViewDidFailLoadWithError(v, cancelledError());
    });
  }
}

// Answers the delegate's decision, so an address handed to the system gives true although no load
// is made.
bool WebView::begin(URLRequest request, NavigationType type, bool mainFrame,
                    std::optional<std::string> html, int historyTarget) {
  if (!request.headers.contains("User-Agent")) request.headers["User-Agent"] = defaultUserAgent();
  if (mainFrame) request.mainDocumentURL = request.url;
  // Recorded before the delegate is asked, so refused loads are listed too. The index is kept
  // rather than a reference because the delegate may ask for another load, and that push_back can
  // move the records.
  records_.push_back({request, type, mainFrame, true});
  const std::size_t record = records_.size() - 1;

  bool allowed = true;
  if (auto d = delegate()) allowed = d->webViewShouldStartLoadWithRequest(*this, request, type);
  records_[record].allowed = allowed;
  if (!allowed) return false;
  // A call, a text message or a mail is the phone's to make: the address
  // goes to the system (which asks the person first) and the page stays.
  if (handledOutsideTheWeb(request.url)) {
    Application::shared()->openURL(request.url);
    return true;
  }

  // Comes before cancelMainFrameLoad, so that a move within the document leaves a load in progress
  // alone.
  if (mainFrame && staysInShownDocument(request, type, html, historyTarget)) {
    navigateWithinDocument(std::move(request), historyTarget);
    return true;
  }
  if (mainFrame) cancelMainFrameLoad();
  Load load;
  load.id = nextId_++;
  load.request = std::move(request);
  load.type = type;
  load.mainFrame = mainFrame;
  load.html = std::move(html);
  load.historyTarget = historyTarget;
  const std::uint64_t id = load.id;
  loads_.push_back(std::move(load));
  // Posted, so the caller gets its answer before didStartLoad. The id is passed and not a pointer,
  // since loads_ can change before the task runs.
  post([id](WebView& v) { v.start(id); });
  return true;
}

bool WebView::staysInShownDocument(const URLRequest& request, NavigationType type,
                                   const std::optional<std::string>& html, int historyTarget) const {
  if (!shown_) return false;
  // History steps compare document numbers, not URLs: two entries with one URL that were loaded
  // separately are different documents.
  if (historyTarget >= 0) return history_[historyTarget].document == shown_->document;
  // A reload, a page from text and a form's POST always load a new document.
  if (type == NavigationType::Reload || html || request.method != "GET" || !request.body.empty()) return false;
  // With "p#a" shown, "p#b" moves within the document and so does "p#a" again, but plain "p" loads
  // anew.
  return hasFragment(request.url) && withoutFragment(request.url) == withoutFragment(shown_->request.url);
}

void WebView::navigateWithinDocument(URLRequest request, int historyTarget) {
  // A history step uses the request stored in the entry; the one passed in is dropped.
  if (historyTarget >= 0) {
    index_ = historyTarget;
    shown_ = history_[index_];
  } else {
    // Takes over the document number of the shown page, by which later history steps know that
    // they need no load.
    Entry entry{std::move(request), shown_->html, shown_->document};
    // Entries ahead of the current one are dropped: with four entries and index_ 1, two stay and
    // the new one becomes index 2.
    history_.resize(index_ + 1);
    history_.push_back(entry);
    index_ = static_cast<int>(history_.size()) - 1;
    shown_ = std::move(entry);
  }
  if (auto d = delegate()) d->webViewDidNavigateWithinDocument(*this);
}

// Called before a main-frame load is queued, which keeps at most one of them in loads_. Subframe
// loads are not touched.
void WebView::cancelMainFrameLoad() {
  std::optional<std::uint64_t> id;
  for (const Load& load : loads_) {
    if (load.mainFrame) id = load.id;
  }
  if (!id) return;
  auto cancelled = take(*id);
  if (cancelled && cancelled->started) {
    post([](WebView& v) {
      if (auto d = v.delegate()) d->webViewDidFailLoadWithError(v, cancelledError());
    });
  }
}

// Taking a load out is what ends it. finish and fail both begin here, so a load ends once, and the
// later of two attempts gets nothing and stays silent.
std::optional<WebView::Load> WebView::take(std::uint64_t id) {
  for (auto it = loads_.begin(); it != loads_.end(); ++it) {
    if (it->id == id) {
      Load load = std::move(*it);
      loads_.erase(it);
      return load;
    }
  }
  return std::nullopt;
}

void WebView::start(std::uint64_t id) {
  // Searched by id each time, because a delegate call can change loads_ and leave an earlier
  // pointer dangling.
  auto find = [this, id]() -> Load* {
    for (Load& load : loads_) {
      if (load.id == id) return &load;
    }
    return nullptr;
  };
  Load* load = find();
  if (!load) return;
  load->started = true;
  const std::string url = load->request.url;
  if (auto d = delegate()) d->webViewDidStartLoad(*this);
  // The delegate may have stopped or replaced the load.
  load = find();
  if (!load) return;
  // What WebPages says of the URL is read after didStartLoad, so a delegate can still set it
  // there. The match is on the exact URL, fragment included.
  if (auto error = WebPages::failureFor(url)) {
    post([id, error = *error](WebView& v) { v.fail(id, error); });
  } else if (WebPages::isHeld(url)) {
    // Nothing is posted, so the load stays in loads_ and isLoading stays true until finishLoad or
    // failLoad ends it or it is cancelled.
    load->held = true;
  } else {
    post([id](WebView& v) { v.finish(id); });
  }
}

void WebView::finish(std::uint64_t id) {
  // Removed before the delegate is called, so the load no longer counts in isLoading during
  // didCommitLoad and didFinishLoad.
  auto load = take(id);
  if (!load) return;
  if (load->mainFrame) {
    // The load commits: a new document replaces the one shown.
    Entry entry{load->request, load->html, nextDocument_++};
    // A page that came from a URL clears the text of the one before.
    shownHTML_ = load->html.value_or("");
    int replaced = -1;  // the history entry whose document this one replaces
    // The target is tested again because a move within the document may have shortened the history
    // since the load was queued. A target now past the end is added as a new entry instead.
    if (load->historyTarget >= 0 && load->historyTarget < static_cast<int>(history_.size())) {
      index_ = load->historyTarget;
      replaced = index_;
    } else if (load->type == NavigationType::Reload && index_ >= 0) {
      replaced = index_;
    } else {
      // Drops the entries ahead, as a new page does; for the first page index_ is -1 and the list
      // starts empty.
      history_.resize(index_ + 1);
      history_.push_back(entry);
      index_ = static_cast<int>(history_.size()) - 1;
    }
    if (replaced >= 0) {
      // The entries of the replaced document (its places) now show the new one.
      const std::uint64_t old = history_[replaced].document;
      for (Entry& other : history_) {
        if (other.document == old) other.document = entry.document;
      }
      history_[replaced] = entry;
    }
    shown_ = std::move(entry);
    if (auto d = delegate()) d->webViewDidCommitLoad(*this);
  }
  // Subframe loads come straight here. The delegate is fetched again because didCommitLoad may
  // have replaced it.
  if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::fail(std::uint64_t id, const WebError& error) {
  // The page shown and the history stay as they were; only the load is gone.
  if (!take(id)) return;
  if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, error);
}

// New loads are added at the back, so the first match is the oldest.
std::optional<std::uint64_t> WebView::heldLoad() const {
  for (const Load& load : loads_) {
    if (load.held) return load.id;
  }
  return std::nullopt;
}

bool WebView::finishLoad() {
  auto id = heldLoad();
  // Called directly and not posted, so the delegate has heard of the end when this returns.
  if (id) finish(*id);
  return id.has_value();
}

bool WebView::failLoad(const WebError& error) {
  auto id = heldLoad();
  if (id) fail(*id, error);
  return id.has_value();
}

std::string WebView::evaluateJavaScript(const std::string& script) {
  // Noted before it is evaluated, so a script handler that looks at evaluatedScripts finds it
  // there.
  scripts_.push_back(script);
  return WebPages::evaluate(*this, script);
}

void WebView::describe(Inspection& out) const {
  std::string line = "web " + Inspection::quote(request().url);
  // Asks WebPages directly, so that describing a view adds nothing to evaluatedScripts.
  const std::string title = WebPages::evaluate(*this, "document.title");
  if (!title.empty()) line += " title " + Inspection::quote(title);
  out.line(std::move(line));
}

// ---- WebPages ----

void WebPages::setScriptResult(const std::string& script, std::string result) {
  auto s = pageScript();
  std::lock_guard lock(s->mutex);
  s->results[script] = std::move(result);
}

// An empty handler switches back to the results set per script.
void WebPages::setScriptHandler(ScriptHandler handler) {
  auto s = pageScript();
  std::lock_guard lock(s->mutex);
  s->handler = std::move(handler);
}

void WebPages::failURL(const std::string& url, WebError error) {
  auto s = pageScript();
  std::lock_guard lock(s->mutex);
  s->held.erase(url);
  s->failures[url] = std::move(error);
}

void WebPages::holdURL(const std::string& url) {
  auto s = pageScript();
  std::lock_guard lock(s->mutex);
  s->failures.erase(url);
  s->held.insert(url);
}

// A load already waiting is not released by this, as it carries its own held mark; it still needs
// finishLoad or failLoad.
void WebPages::serveURL(const std::string& url) {
  auto s = pageScript();
  std::lock_guard lock(s->mutex);
  s->failures.erase(url);
  s->held.erase(url);
}

std::string WebPages::evaluate(const WebView& view, const std::string& script) {
  auto s = pageScript();
  ScriptHandler handler;
  {
    std::lock_guard lock(s->mutex);
    // Copied under the lock, so the call below still has its handler if setScriptHandler replaces
    // it meanwhile.
    handler = s->handler;
  }
  // Called unlocked: a handler may set results itself.
  if (handler) {
    // An empty string is an answer too and ends the search; only nullopt goes on to the stored
    // results, where an unknown script gives "".
    if (auto result = handler(view, script)) return *result;
  }
  std::lock_guard lock(s->mutex);
  auto it = s->results.find(script);
  return it == s->results.end() ? std::string() : it->second;
}

std::optional<WebError> WebPages::failureFor(const std::string& url) {
  auto s = pageScript();
  std::lock_guard lock(s->mutex);
  auto it = s->failures.find(url);
  if (it == s->failures.end()) return std::nullopt;
  return it->second;
}

bool WebPages::isHeld(const std::string& url) {
  auto s = pageScript();
  std::lock_guard lock(s->mutex);
  return s->held.contains(url);
}

// ---- URLCache ----

URLCache::URLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath)
    : memoryCapacity_(memoryCapacity),
      diskCapacity_(diskCapacity),
      diskPath_(std::move(diskPath)) {}

// The default is made at the first call that finds no cache, so setShared with null makes the next
// call create a fresh one.
std::shared_ptr<URLCache> URLCache::shared() {
  auto s = sharedURLCache();
  std::lock_guard lock(s->mutex);
  // The platform's own default: 512 KiB in memory, 10 MiB on disk.
  if (!s->cache) s->cache = std::make_shared<URLCache>(512 * 1024, 10 * 1024 * 1024, "");
  return s->cache;
}

void URLCache::setShared(std::shared_ptr<URLCache> cache) {
  auto s = sharedURLCache();
  std::lock_guard lock(s->mutex);
  s->cache = std::move(cache);
}

std::size_t URLCache::memoryCapacity() const {
  std::lock_guard lock(mutex_);
  return memoryCapacity_;
}

// Just records the number; nothing is evicted when it shrinks.
void URLCache::setMemoryCapacity(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  memoryCapacity_ = bytes;
}

std::size_t URLCache::diskCapacity() const {
  std::lock_guard lock(mutex_);
  return diskCapacity_;
}

void URLCache::setDiskCapacity(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  diskCapacity_ = bytes;
}

std::string URLCache::diskPath() const {
  std::lock_guard lock(mutex_);
  return diskPath_;
}

// No responses are kept here, so emptying the cache comes down to counting the call for
// removalCount.
void URLCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  ++removals_;
}

int URLCache::removalCount() const {
  std::lock_guard lock(mutex_);
  return removals_;
}

}  // namespace ui
