/*
 * Runs a screen from lazy view loading through containment, modal presentation and dismissal.
 * Presentation links sit on the outermost container, so a call made on a nested screen first
 * climbs the parent chain. Presenting and dismissing both open appearance transitions that run the
 * "will" hooks, then close them at once or on a later run loop turn with the "did" hooks and the
 * completion. Ownership runs downwards through strong pointers, while links back to a parent or
 * presenter are weak, so screens form no cycles.
 */
#include "platform/ui/view_controller.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/inspector.h"
#include "platform/ui/layout.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"

namespace ui {

namespace {

bool gStrictInterfaces = true;

// The demangler returns a malloc'd buffer or null, so the text is copied before the free. On
// failure the mangled name is returned unchanged.
std::string demangle(const char* mangled) {
  int status = 0;
  char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && out ? out : mangled;
  std::free(out);
  return name;
}

// The outermost container of a screen: presentation works on it.
std::shared_ptr<ViewController> rootMost(std::shared_ptr<ViewController> vc) {
  while (auto p = vc->parentViewController()) vc = p;
  return vc;
}

// Runs a transition's end now, or on the next turn of the main run loop
// when it is animated.
void finishTransition(bool animated, std::function<void()> finish) {
  if (animated) {
    // In this case the caller returns while the screens are still Appearing or Disappearing.
    platform::RunLoop::main()->perform(std::move(finish));
  } else {
    finish();
  }
}

}  // namespace

void setStrictInterfaceFiles(bool strict) { gStrictInterfaces = strict; }
bool strictInterfaceFiles() { return gStrictInterfaces; }

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

ViewController::~ViewController() = default;

std::string ViewController::className() const {
  // The class's own name, without namespaces.
  std::string name = demangle(typeid(*this).name());
  auto colon = name.rfind("::");
  // For "ui::ViewController" rfind gives 2, so the name starts at index 4.
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// view_ is set before viewDidLoad runs, so that hook may call view() without loading again. A
// loadView override must not call view() before setView, or it would recurse. An override that
// sets nothing gets a plain screen-sized view.
std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) setView(std::make_shared<View>(Device::current().screenBounds));
    viewDidLoad();
  }
  return view_;
}

// Needs a shared_ptr to own the screen already, so a non-null view cannot be set from a
// constructor.
void ViewController::setView(std::shared_ptr<View> view) {
  view_ = std::move(view);
  if (view_) view_->setViewController(shared_from_this());
}

void ViewController::loadView() {
  std::shared_ptr<View> root;
  if (!nibName_.empty()) {
    try {
      root = loadInterfaceFile(nibName_, *this);
    } catch (const InterfaceError& e) {
      if (gStrictInterfaces) throw;
      // When not strict, the error is logged and root stays null, so the blank white view below
      // stands in.
      ORIN_LOG(Error, "ui", e.what());
    }
  }
  if (!root) {
    root = std::make_shared<View>(Device::current().screenBounds);
    root->setBackgroundColor(Color::whiteColor());
  }
  setView(std::move(root));
}

void ViewController::didReceiveMemoryWarning() {
  if (view_ && !view_->window() && appearance_ == Appearance::Disappeared) {
    // Others may still hold the view, so its link to this screen is cut before the release. The
    // next view() call loads afresh and runs viewDidLoad again.
    view_->setViewController(nullptr);
    view_.reset();
    viewDidUnload();
  }
}

void ViewController::setTitle(std::string title) {
  title_ = std::move(title);
  navigationItem_.setTitle(title_);
  // An item not yet created is not made here; tabBarItem() copies the title when it creates one.
  if (tabBarItem_) tabBarItem_->setTitle(title_);
}

const std::shared_ptr<TabBarItem>& ViewController::tabBarItem() {
  if (!tabBarItem_) {
    tabBarItem_ = std::make_shared<TabBarItem>();
    tabBarItem_->setTitle(title_);
  }
  return tabBarItem_;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // The search starts at the parent, so a navigation controller never returns itself, and the
  // nearest one wins.
  for (auto p = parentViewController(); p; p = p->parentViewController()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  }
  return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
  for (auto p = parentViewController(); p; p = p->parentViewController()) {
    if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
  }
  return nullptr;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this) return;
  // Leaving the old parent first keeps a child in one list only; adding it again to the same
  // parent moves it to the end.
  child->removeFromParentViewController();
  children_.push_back(child);
  child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  // The parent's list may hold the last reference, so this one keeps the object alive until
  // parent_ is reset.
  auto self = shared_from_this();
  auto& siblings = parent->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
  parent_.reset();
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  auto self = std::const_pointer_cast<ViewController>(shared_from_this());
  auto root = rootMost(self);
  return root->presenting_.lock();
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller,
                                           bool animated, std::function<void()> completion) {
  if (!controller) return;
  auto host = rootMost(shared_from_this());
  if (host->presented_) {
    ORIN_LOG(Warning, "ui",
             "Attempt to present " + controller->className() + " on " + host->className() +
                 " which is already presenting");
    return;
  }
  // Checking isViewLoaded first avoids loading the host's view just to learn that it has no
  // window.
  auto window = host->isViewLoaded() ? host->view()->window() : nullptr;
  if (!window) {
    ORIN_LOG(Warning, "ui",
             "Attempt to present " + controller->className() + " on " + host->className() +
                 " whose view is not in the window hierarchy");
    return;
  }
  host->presented_ = controller;
  controller->presenting_ = host;
  controller->beingPresented_ = true;

  auto content = controller->view();
  content->setFrame(window->bounds());
  window->addSubview(content);
  host->beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);
  // The captured pointers keep both screens alive until the transition ends.
  finishTransition(animated, [host, controller, completion = std::move(completion)] {
    host->endAppearanceTransition();
    controller->endAppearanceTransition();
    controller->beingPresented_ = false;
    if (completion) completion();
  });
}

// If A presents B and B presents C, calling this on A removes B and C, while calling it on B or C
// removes only C.
void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  auto root = rootMost(shared_from_this());
  std::shared_ptr<ViewController> host;
  if (root->presented_) {
    host = root;
  } else {
    host = root->presenting_.lock();
  }
  if (!host || !host->presented_) return;
  host->finishDismiss(animated, std::move(completion));
}

// Requires presented_ to be set, since chain.back() needs an element; dismissViewController checks
// this.
void ViewController::finishDismiss(bool animated, std::function<void()> completion) {
  // Everything presented from here on goes; only the one on top was seen.
  std::vector<std::shared_ptr<ViewController>> chain;
  for (auto p = presented_; p; p = p->presented_) chain.push_back(p);
  auto top = chain.back();
  auto self = shared_from_this();
  for (auto& p : chain) p->beingDismissed_ = true;
  top->beginAppearanceTransition(false, animated);
  beginAppearanceTransition(true, animated);
  // Views leave the tree after the "will" hooks, so those hooks still find them in place.
  for (auto& p : chain) {
    if (p->isViewLoaded()) p->view()->removeFromSuperview();
  }
  // The links are cut before the completion runs, so it can present again from this host. The
  // chain vector keeps the screens alive meanwhile.
  presented_.reset();
  for (auto& p : chain) {
    p->presenting_.reset();
    p->presented_.reset();
  }
  finishTransition(animated, [self, top, chain, completion = std::move(completion)] {
    top->endAppearanceTransition();
    self->endAppearanceTransition();
    for (auto& p : chain) p->beingDismissed_ = false;
    if (completion) completion();
  });
}

bool ViewController::connectOutlet(const std::string& name, const std::shared_ptr<View>& view) {
  auto it = outlets_.find(name);
  if (it == outlets_.end()) return false;
  return it->second(view);
}

Control::Handler ViewController::actionNamed(const std::string& name) {
  auto it = actions_.find(name);
  if (it == actions_.end()) return {};
  // The handler holds the screen weakly, because a control inside the screen's own view would
  // otherwise keep it alive. Once the screen is gone, the handler does nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto action = it->second;
  return [weak, action](Control& sender) {
    if (auto self = weak.lock()) action(*self, sender);
  };
}

// Describing a screen whose view is not loaded loads it, including viewDidLoad.
void ViewController::describe(Inspection& out) { out.view(*view()); }

std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
  std::vector<std::shared_ptr<ViewController>> out;
  if (!view_) return out;
  for (const auto& child : children_) {
    if (child->isViewLoaded() && child->view_->isDescendantOf(view_.get())) out.push_back(child);
  }
  return out;
}

// A repeated begin in the same direction is ignored, but the opposite direction may interrupt a
// running transition. The state changes before the hook, so a nested call sees the new one.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  auto self = shared_from_this();
  if (appearing) {
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    view();
    appearance_ = Appearance::Appearing;
    appearanceAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    appearance_ = Appearance::Disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  // Taken after the hook, so children it added are included. The list is kept so that the matching
  // end reaches the same children.
  appearanceChildren_ = childrenForAppearance();
  for (auto& child : appearanceChildren_) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto self = shared_from_this();
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    return;
  }
  // Moved out before the loop, so a child's hook that starts a new transition here cannot change
  // the list being walked.
  auto children = std::move(appearanceChildren_);
  appearanceChildren_.clear();
  for (auto& child : children) child->endAppearanceTransition();
}

}  // namespace ui

namespace ui {

// Each screen within one container tree gives the same answer, read from the outermost container.
std::shared_ptr<ViewController> ViewController::presentedViewController() const {
  auto self = std::const_pointer_cast<ViewController>(shared_from_this());
  return rootMost(self)->presented_;
}

}  // namespace ui
