/*
 * Runs a screen around one web view. viewDidLoad builds the bar button, the toolbar and the web
 * view, makes the screen the web view's delegate and starts the load of rootUrl, so flags such as
 * hideNavBar and hideOpenToSafri must be set before the view loads. Button taps then drive the
 * page history or pop the screen, while the delegate calls keep the title, the activity indicator
 * and the document count in step with the page. Subclasses hook in through resetWebView,
 * backAction and the delegate methods.
 */
#include "app/web/nv_web_view_controller.h"

#include <cstdio>

#include "app/shell/oem.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/ui_image_size.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"

namespace {

constexpr double kToolBarHeight = 44;
constexpr double kPageTurnSeconds = 0.35;

// Whether the byte may stand in a URL as it is. A "%" that starts an
// escape stays, so escaping an escaped URL changes nothing.
bool allowedInURL(unsigned char c) {
  // Besides the space and control bytes this refuses every byte of a multi-byte UTF-8 character,
  // so 中 (E4 B8 AD) leaves escapeURL as %E4%B8%AD.
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
      return false;
    default:
      return true;
  }
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The URL text with every byte that may not stand in a URL as %XX.
std::string escapeURL(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a plain char may be negative from 0x80 up, and would then compare wrongly
    // above and print as more than two hex digits below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // In "a%20b%" the first percent sign starts an escape and stays; the last has no two hex
    // digits after it and becomes %25. The length test comes first so that the digits are read
    // only inside the text.
    const bool escapeStart =
        c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
    if ((c != '%' && allowedInURL(c)) || escapeStart) {
      out += static_cast<char>(c);
      continue;
    }
    // Room for exactly the percent sign, two digits and the terminating null.
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
    out += escaped;
  }
  return out;
}

}  // namespace

ui::Color NVWebViewController::screenColor() { return ui::Color::rgb255(230, 66, 57); }

NVWebViewController::NVWebViewController(std::string nibName)
    : OrinViewController(std::move(nibName)) {}

NVWebViewController::~NVWebViewController() {
  // webViewRoot is still null when the view was never loaded. The delegate is taken off because
  // webViewRoot is public and another owner may keep the web view alive longer than this screen.
  if (webViewRoot) {
    webViewRoot->loadHTMLString("");
    webViewRoot->stopLoading();
    webViewRoot->setDelegate(nullptr);
    webViewRoot->removeFromSuperview();
  }
  ui::URLCache::shared()->removeAllCachedResponses();
}

void NVWebViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(hideNavBar, false);

  // The screen owns the toolbar, which holds the items and their handlers. A strong pointer in a
  // handler would close that ring and the destructor would never run.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // Turns a member function into a button handler that does nothing once the screen is gone.
  auto run = [weak](void (NVWebViewController::*action)()) {
    return [weak, action](ui::BarButtonItem&) {
      if (auto self = std::dynamic_pointer_cast<NVWebViewController>(weak.lock())) {
        ((*self).*action)();
      }
    };
  };

  // Version 7 and later; the margin admits a 7.0 that was read as a floating-point number slightly
  // below 7.
  const bool modern = ui::Device::current().systemVersionNumber() > 6.99;
  auto back = NVBarButtonItem::withImage(imageName("lastPage"), ui::BarButtonItemStyle::Plain,
                                         "backAction", run(&NVWebViewController::backAction));
  navigationItem().setLeftBarButtonItem(back);
  navigationItem().setHidesBackButton(true);
  if (modern) {
    setEdgesForExtendedLayout(ui::kRectEdgeNone);
    back->setTintColor(ui::Color::whiteColor());
  }

  const ui::Rect bounds = view()->bounds();
  // The toolbar is built even when isToolBarShow is false. The web view is added after it and is
  // then full height, so it lies over the bar.
  toolBar = std::make_shared<ui::Toolbar>(
      ui::Rect{0, bounds.size.height - kToolBarHeight, bounds.size.width, kToolBarHeight});
  toolBar->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleTopMargin);
  std::vector<std::shared_ptr<ui::BarButtonItem>> items = {
      NVBarButtonItem::withImage(imageName("lastPage"), ui::BarButtonItemStyle::Plain,
                                 "lastPageAction", run(&NVWebViewController::lastPageAction)),
      NVBarButtonItem::withImage(imageName("nextPage"), ui::BarButtonItemStyle::Plain,
                                 "nextPageAction", run(&NVWebViewController::nextPageAction)),
      NVBarButtonItem::withTitle("关闭", ui::BarButtonItemStyle::Plain, "closeWebView",
                                 run(&NVWebViewController::closeWebView)),
      NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
      NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, "reloadAction",
                                      run(&NVWebViewController::reloadAction)),
  };
  if (!hideOpenToSafri) {
    items.push_back(NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, "moreAction",
                                                    run(&NVWebViewController::moreAction)));
  }
  for (auto& item : items) item->setStyle(ui::BarButtonItemStyle::Plain);
  toolBar->setItems(std::move(items));
  toolBar->setBarTintColor(screenColor());
  toolBar->setBackgroundImage(imageWithColor(screenColor()), ui::BarPosition::Bottom,
                              ui::BarMetrics::Default);
  view()->addSubview(toolBar);

  // With a view 480 points high the page gets 436 beside the toolbar and 480 without it.
  ui::Rect webFrame{0, 0, bounds.size.width,
                    isToolBarShow ? bounds.size.height - kToolBarHeight : bounds.size.height};
  // Moves the top edge below the status bar and shortens the frame by the same amount, so the
  // bottom edge stays where it was.
  if (modern && hideNavBar) {
    webFrame.origin.y += ui::kStatusBarHeight;
    webFrame.size.height -= ui::kStatusBarHeight;
  }
  webViewRoot = std::make_shared<ui::WebView>(webFrame);
  webViewRoot->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  webViewRoot->setScalesPageToFit(false);
  webViewRoot->setDataDetectorTypes(ui::kDataDetectorTypeAll);
  webViewRoot->setAllowsInlineMediaPlayback(false);
  webViewRoot->setBounces(false);
  // shared_from_this needs the screen to be owned by a shared_ptr already, so the view must not be
  // loaded on a screen built on the stack.
  webViewRoot->setDelegate(std::dynamic_pointer_cast<NVWebViewController>(shared_from_this()));
  view()->addSubview(webViewRoot);

  // Comes after the web view is created and added, so that an override of the hook finds it in
  // place for the first load.
  resetWebView();
  loadUrl();
}

void NVWebViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(hideNavBar, false);
  ui::URLCache::shared()->removeAllCachedResponses();
}

void NVWebViewController::viewWillDisappear(bool animated) {
  OrinViewController::viewWillDisappear(animated);
  ui::URLCache::shared()->removeAllCachedResponses();
}

void NVWebViewController::didReceiveMemoryWarning() {
  OrinViewController::didReceiveMemoryWarning();
  resetWebView();
}

void NVWebViewController::loadUrl() {
  // The escaped text is stored back into rootUrl. Calling this again, or escaping once more in the
  // overload below, changes nothing because finished escapes are kept.
  if (!urlNotEncode) rootUrl = escapeURL(rootUrl);
  loadUrl(rootUrl);
}

void NVWebViewController::loadUrl(const std::string& url) {
  // Done ahead of the request, and on each load, so the value is registered by the time the web
  // view is asked to load.
  if (platform::asString(OEM::valueFor("englishName")) == "rmt2") {
    platform::UserDefaults::standard()->registerDefaults(platform::Value{{"UserAgent", "pzqkapp"}});
  }
  if (!webViewRoot) return;
  webViewRoot->loadRequest(ui::URLRequest{.url = escapeURL(url)});
}

void NVWebViewController::loadHtml(const std::string& html) {
  if (webViewRoot) webViewRoot->loadHTMLString(html);
}

bool NVWebViewController::isTopOfNavigation() const {
  auto nav = navigationController();
  // Also false without a navigation controller, so a caller that got true may use
  // navigationController() unchecked.
  return nav && nav->topViewController().get() == this;
}

std::string NVWebViewController::currentPageURL() const {
  return webViewRoot ? webViewRoot->request().url : std::string();
}

void NVWebViewController::closeWebView() {
  // The check keeps a late call from popping another screen that has meanwhile been pushed over
  // this one.
  if (isTopOfNavigation()) navigationController()->popViewController(true);
}

void NVWebViewController::lastPageAction() {
  // The page history comes first; the screen is left only when there is no earlier page.
  if (webViewRoot && webViewRoot->canGoBack()) {
    webViewRoot->goBack();
    animationFromLeft(true);
    return;
  }
  auto nav = navigationController();
  // isTopOfNavigation must stand first, since it also proves that nav is not null. With the
  // navigation bar visible nothing happens here, as its own back button leaves the screen.
  if (isTopOfNavigation() && nav->isNavigationBarHidden()) nav->popViewController(true);
}

void NVWebViewController::nextPageAction() {
  if (!webViewRoot || !webViewRoot->canGoForward()) return;
  webViewRoot->goForward();
  animationFromLeft(false);
}

void NVWebViewController::reloadAction() {
  if (webViewRoot) webViewRoot->reload();
}

void NVWebViewController::moreAction() {
  // The sheet shows the page's address as its title and reports the tap to
  // actionSheetClickedButtonAtIndex.
  auto sheet = std::make_shared<ui::ActionSheet>(
      currentPageURL(), std::dynamic_pointer_cast<NVWebViewController>(shared_from_this()), "取消",
      "", std::vector<std::string>{"用浏览器打开"});
  sheet->showInView(view());
}

void NVWebViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
  if (buttonIndex == sheet.cancelButtonIndex()) return;
  // The button is recognised by its title, so this text must stay identical to the one moreAction
  // gives the sheet.
  if (sheet.buttonTitleAtIndex(buttonIndex) != "用浏览器打开") return;
  // Read at the tap and not when the sheet opened, so a page that changed in between is the one
  // opened.
  const std::string url = currentPageURL();
  if (!url.empty()) ui::Application::shared()->openURL(url);
}

void NVWebViewController::backAction() {
  // The toolbar has its own history button, so with it shown this button leaves the screen at
  // once. Without it the button first walks back through the history, then leaves.
  if (isToolBarShow) {
    closeWebView();
  } else if (webViewRoot && webViewRoot->canGoBack()) {
    lastPageAction();
  } else {
    closeWebView();
  }
}

void NVWebViewController::animationFromLeft(bool fromLeft) {
  auto nav = navigationController();
  if (!nav) return;
  // The transition is put on the navigation controller's view and not on the web view, so the
  // whole screen turns like a pushed one.
  ui::addTransition(nav->view(), kPageTurnSeconds, ui::TransitionType::Push,
                    fromLeft ? ui::TransitionSubtype::FromLeft : ui::TransitionSubtype::FromRight);
}

void NVWebViewController::setIsToolBarHide(bool hide) {
  if (!toolBar || !isViewLoaded()) return;
  const ui::Rect bounds = view()->bounds();
  // The animation blocks hold the bar itself, so they need neither the screen nor its toolBar
  // member to last until they run.
  auto bar = toolBar;
  ui::animate(0.3, [bar, bounds, hide] {
    ui::Rect frame = bar->frame();
    // In a view 480 points high the bar moves between 436 (shown) and 480, just below the bottom
    // edge.
    frame.origin.y = hide ? bounds.size.height : bounds.size.height - kToolBarHeight;
    bar->setFrame(frame);
  }, [bar, hide](bool) { bar->setHidden(hide); });
  // Showing must take effect before the slide to be seen, whereas hiding waits for the completion
  // block so the bar does not vanish at once.
  if (!hide) bar->setHidden(false);
}

bool NVWebViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest&,
                                                            ui::NavigationType) {
  // Every request may load here; a subclass overrides this to intercept some of them.
  return true;
}

void NVWebViewController::webViewDidStartLoad(ui::WebView&) {
  ui::Application::shared()->setNetworkActivityIndicatorVisible(true);
  resetWebView();
}

// OrderDocuments compares this count to tell whether the document that made an order is still
// shown, so it must change only when a document is replaced.
void NVWebViewController::webViewDidCommitLoad(ui::WebView&) { ++shownDocument_; }

void NVWebViewController::webViewDidFinishLoad(ui::WebView& webView) {
  ui::Application::shared()->setNetworkActivityIndicatorVisible(false);
  resetWebView();
  // Asked only now because the title belongs to the document that has finished loading.
  navigationItem().setTitle(webView.evaluateJavaScript("document.title"));
  auto defaults = platform::UserDefaults::standard();
  defaults->setInteger("WebKitCacheModelPreferenceKey", 0);
  defaults->setBool("WebKitDiskImageCacheEnabled", false);
  defaults->setBool("WebKitOfflineWebApplicationCacheEnabled", false);
  defaults->synchronize();
}

void NVWebViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebError&) {
  resetWebView();
}

void NewPageViewController::viewDidLoad() {
  // The base call comes first, as it builds the toolbar and the web view and starts the load.
  NVWebViewController::viewDidLoad();
  view()->setBackgroundColor(screenColor());
}

// Leaving out the base call skips the resetWebView hook at load start as well as the indicator.
void NewPageViewController::webViewDidStartLoad(ui::WebView&) {}
