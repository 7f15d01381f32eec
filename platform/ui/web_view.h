// The web view stand-in: it records the loads it is asked for and the
// scripts it evaluates, tells its delegate of loads as a real one would,
// and lets tests play the pages (script results, failing or slow URLs,
// navigations the page itself makes). Also the process-wide URL cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace ui {

enum class URLRequestCachePolicy {
  UseProtocolCachePolicy = 0,
  ReloadIgnoringLocalCacheData = 1,
  ReturnCacheDataElseLoad = 2,
  ReturnCacheDataDontLoad = 3,
  ReloadIgnoringLocalAndRemoteCacheData = 4,
  ReloadRevalidatingCacheData = 5,
};

// Fields carry default initialisers so that designated initialisers may
// name only some of them.
struct URLRequest {
  std::string url{};
  std::string method = "GET";
  std::map<std::string, std::string> headers{};
  std::string body{};
  URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
  double timeout = 60;
  // The URL of the page the request belongs to: the URL itself for a
  // main-frame load, the current page for a subframe.
  std::string mainDocumentURL{};
};

struct WebError {
  int code = 0;
  std::string domain{};
  std::string description{};
};

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr int kURLErrorCancelled = -999;
inline constexpr int kURLErrorTimedOut = -1001;
inline constexpr int kURLErrorCannotFindHost = -1003;
inline constexpr int kURLErrorCannotConnectToHost = -1004;
inline constexpr int kURLErrorNotConnectedToInternet = -1009;

// What the web view turns into links in a page's text.
enum DataDetectorType : unsigned {
  kDataDetectorTypeNone = 0,
  kDataDetectorTypePhoneNumber = 1 << 0,
  kDataDetectorTypeLink = 1 << 1,
  kDataDetectorTypeAddress = 1 << 2,
  kDataDetectorTypeCalendarEvent = 1 << 3,
  kDataDetectorTypeAll = ~0u,
};

enum class NavigationType {
  LinkClicked,
  FormSubmitted,
  BackForward,
  Reload,
  FormResubmitted,
  Other
};

class WebView;

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool webViewShouldStartLoadWithRequest(WebView&, const URLRequest&, NavigationType) {
    return true;
  }
  virtual void webViewDidStartLoad(WebView&) {}
  // A main-frame load committed: its document replaced the one shown (the
  // first page, another page, a reload, a history step that loads), and
  // request() is the new page's. The stand-in commits a load right before
  // its didFinishLoad. A load that fails or is cancelled never commits, and
  // a subframe's load or a navigation within the document is no commit:
  // the document shown stays.
  virtual void webViewDidCommitLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void webViewDidFailLoadWithError(WebView&, const WebError&) {}
  // The main frame moved to another place in the document it shows: to the
  // shown page's URL with another or a new fragment ("#paid"), or a history
  // step between such places of one document. Nothing loads (no start,
  // commit or finish); request() and the history have the new URL.
  virtual void webViewDidNavigateWithinDocument(WebView&) {}
};

class WebView : public View {
 public:
  WebView();
  explicit WebView(Rect frame);
  ~WebView() override;

  std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<WebViewDelegate>& d) { delegate_ = d; }

  // Asks the delegate (navigation type Other); when allowed the load
  // starts on the next turn of the run loop (didStartLoad) and finishes on
  // a later one (didCommitLoad then didFinishLoad, or didFailLoadWithError).
  // A new main-frame load cancels the one in progress, which fails as
  // cancelled. A GET of the shown page's URL with a fragment loads nothing:
  // once allowed, the page moves to that place in its document at once
  // (didNavigateWithinDocument) and a load in progress goes on.
  void loadRequest(const URLRequest& request);
  // A page from text; its URL is `baseURL`, or about:blank.
  void loadHTMLString(const std::string& html, const std::string& baseURL = {});
  // Answers what the page's script gives (see WebPages); "" by default.
  std::string evaluateJavaScript(const std::string& script);

  // A history step to an entry of the document shown (one that a
  // navigation within the document made) moves within it as a fragment
  // navigation does; any other step loads its page.
  bool canGoBack() const { return index_ > 0; }
  bool canGoForward() const {
    return index_ >= 0 && index_ + 1 < static_cast<int>(history_.size());
  }
  void goBack();
  void goForward();
  void reload();
  // Cancels every load in progress; started ones fail as cancelled.
  void stopLoading();
  bool isLoading() const { return !loads_.empty(); }
  // Whether a main-frame load has started and not yet ended. In
  // didStartLoad it tells a main-frame load from a subframe's; whether the
  // main-frame load replaces the document shown is known at its commit.
  bool isLoadingMainFrame() const;
  // The main frame's request: the one loading, else the page shown.
  URLRequest request() const;
  // The text of the page shown when it came from loadHTMLString.
  const std::string& htmlString() const { return shownHTML_; }

  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool b) { scalesPageToFit_ = b; }
  // Settings a page's behaviour follows (recorded here for tests): the
  // kinds of data turned into links (phone numbers by default), whether
  // media play inside the page rather than full screen (no by default),
  // and whether scrolling past the page's ends bounces (yes by default).
  unsigned dataDetectorTypes() const { return dataDetectorTypes_; }
  void setDataDetectorTypes(unsigned types) { dataDetectorTypes_ = types; }
  bool allowsInlineMediaPlayback() const { return allowsInlineMedia_; }
  void setAllowsInlineMediaPlayback(bool b) { allowsInlineMedia_ = b; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }

  // The user agent sent with every request the web views make (unless the
  // request names its own): the one set here, else the user default
  // "UserAgent" (registered or stored), else the platform's own.
  static void setDefaultUserAgent(std::string userAgent);
  static std::string defaultUserAgent();

  // ---- Test face ----
  struct LoadRecord {
    URLRequest request;
    NavigationType navigationType = NavigationType::Other;
    bool mainFrame = true;
    bool allowed = true;  // the delegate let it start
  };
  // Every load asked for, allowed or not, in order.
  const std::vector<LoadRecord>& loadedRequests() const { return records_; }
  // Every script evaluated, in order.
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  // A navigation the page makes itself (a link, a form, a script setting
  // the location, a subframe). Answers whether the delegate allowed it.
  // Allowed main-frame navigations load like loadRequest (or move within
  // the document); subframe loads report start and finish without
  // changing the page, and never commit.
  bool simulateNavigation(const std::string& url, NavigationType type, bool mainFrame = true);
  // Ends the oldest load held by WebPages::holdURL, as finished (and, for
  // the main frame's, committed) or failed. Answers whether there was one.
  bool finishLoad();
  bool failLoad(const WebError& error);

  std::string kind() const override { return "web"; }
  // `web "url"`, with the page's title when its script gives one.
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }

 private:
  struct Entry {
    URLRequest request;
    std::optional<std::string> html;
    // The document that shows the entry: the entries a navigation within a
    // document made share it with the entry they came from.
    std::uint64_t document = 0;
  };
  struct Load {
    std::uint64_t id = 0;
    URLRequest request;
    NavigationType type = NavigationType::Other;
    bool mainFrame = true;
    std::optional<std::string> html;
    int historyTarget = -1;  // a back/forward load: the entry it goes to
    bool started = false;
    bool held = false;
  };

  bool begin(URLRequest request, NavigationType type, bool mainFrame,
             std::optional<std::string> html, int historyTarget);
  void start(std::uint64_t id);
  void finish(std::uint64_t id);
  void fail(std::uint64_t id, const WebError& error);
  // Removes the load; answers it if it was still in progress.
  std::optional<Load> take(std::uint64_t id);
  void cancelMainFrameLoad();
  // Whether the allowed main-frame navigation stays in the document shown.
  bool staysInShownDocument(const URLRequest& request, NavigationType type,
                            const std::optional<std::string>& html, int historyTarget) const;
  void navigateWithinDocument(URLRequest request, int historyTarget);
  std::optional<std::uint64_t> heldLoad() const;
  void post(std::function<void(WebView&)> task);

  std::weak_ptr<WebViewDelegate> delegate_;
  bool scalesPageToFit_ = false;
  unsigned dataDetectorTypes_ = kDataDetectorTypePhoneNumber;
  bool allowsInlineMedia_ = false;
  bool bounces_ = true;
  std::vector<Load> loads_;
  std::uint64_t nextId_ = 1;
  std::uint64_t nextDocument_ = 1;
  std::optional<Entry> shown_;  // the page shown (last finished main-frame load)
  std::string shownHTML_;
  std::vector<Entry> history_;
  int index_ = -1;
  std::vector<LoadRecord> records_;
  std::vector<std::string> scripts_;
};

// The test face for what pages do, for every web view: the results of
// scripts, and URLs that fail or are held until the test lets them finish.
class WebPages {
 public:
  // The handler answers first; nothing from it falls back to the results
  // set per script.
  using ScriptHandler =
      std::function<std::optional<std::string>(const WebView&, const std::string& script)>;

  static void setScriptResult(const std::string& script, std::string result);
  static void setScriptHandler(ScriptHandler handler);
  // Loads of the URL fail with the error (after didStartLoad).
  static void failURL(const std::string& url, WebError error);
  // Loads of the URL start and then wait for WebView::finishLoad/failLoad.
  static void holdURL(const std::string& url);
  // Forgets what failURL or holdURL said about the URL.
  static void serveURL(const std::string& url);

  // Used by the web views.
  static std::string evaluate(const WebView& view, const std::string& script);
  static std::optional<WebError> failureFor(const std::string& url);
  static bool isHeld(const std::string& url);
};

// The shared cache of URL responses, which the app empties when its web
// screens appear and disappear.
class URLCache {
 public:
  URLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath);

  static std::shared_ptr<URLCache> shared();
  static void setShared(std::shared_ptr<URLCache> cache);

  std::size_t memoryCapacity() const;
  void setMemoryCapacity(std::size_t bytes);
  std::size_t diskCapacity() const;
  void setDiskCapacity(std::size_t bytes);
  std::string diskPath() const;
  void removeAllCachedResponses();
  // For tests: how many times removeAllCachedResponses ran.
  int removalCount() const;

 private:
  mutable std::mutex mutex_;
  std::size_t memoryCapacity_;
  std::size_t diskCapacity_;
  std::string diskPath_;
  int removals_ = 0;
};

}  // namespace ui
