// Screens: the view controller with its lifecycle, bars, containment,
// modal presentation, orientations and interface-file connections.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"
#include "platform/ui/view.h"

namespace ui {

class NavigationController;
class TabBarController;
class Inspection;

enum InterfaceOrientation { kOrientationPortrait = 1, kOrientationPortraitUpsideDown = 2,
                            kOrientationLandscapeRight = 3, kOrientationLandscapeLeft = 4 };
enum InterfaceOrientationMask : unsigned {
  kMaskPortrait = 1 << kOrientationPortrait,
  kMaskPortraitUpsideDown = 1 << kOrientationPortraitUpsideDown,
  kMaskLandscapeRight = 1 << kOrientationLandscapeRight,
  kMaskLandscapeLeft = 1 << kOrientationLandscapeLeft,
  kMaskLandscape = kMaskLandscapeLeft | kMaskLandscapeRight,
  kMaskAll = kMaskPortrait | kMaskPortraitUpsideDown | kMaskLandscape,
  kMaskAllButUpsideDown = kMaskPortrait | kMaskLandscape,
};

enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2,
                                  PartialCurl = 3 };
enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2,
                                    CurrentContext = 3 };

enum RectEdge : unsigned { kRectEdgeNone = 0, kRectEdgeTop = 1, kRectEdgeLeft = 2,
                           kRectEdgeBottom = 4, kRectEdgeRight = 8, kRectEdgeAll = 15 };

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  // `nibName`: the interface file (resources/layouts/<nibName>.json) the
  // view is built from; empty for screens that build their view in code.
  explicit ViewController(std::string nibName = {});
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The class name (the C++ type's name), used by the registry and shown
  // by the inspector.
  virtual std::string className() const;
  const std::string& nibName() const { return nibName_; }

  // The view, loaded on first use: loadView() then viewDidLoad().
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);

  // Lifecycle hooks. Overrides call the parent's version first.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewDidUnload() {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  // Unloads the view when it is not on screen, as the platform does under
  // memory pressure (viewDidUnload follows).
  virtual void didReceiveMemoryWarning();

  // Whether the screen is on screen (appeared) now.
  bool isVisible() const { return appearance_ == Appearance::Appeared; }
  bool isAppearing() const { return appearance_ == Appearance::Appearing; }

  // Title and bars.
  const std::string& title() const { return title_; }
  virtual void setTitle(std::string title);
  NavigationItem& navigationItem() { return navigationItem_; }
  const NavigationItem& navigationItem() const { return navigationItem_; }
  const std::shared_ptr<TabBarItem>& tabBarItem();
  void setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }
  bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
  void setHidesBottomBarWhenPushed(bool h) { hidesBottomBarWhenPushed_ = h; }

  // Containment.
  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<TabBarController> tabBarController() const;
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
    return children_;
  }
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  void removeFromParentViewController();

  // Modal presentation. The presented screen covers the window; the screen
  // under it disappears until the presented one is dismissed. Presenting
  // while already presenting, or from a screen not on screen, does nothing
  // (and runs no completion), as on the platform.
  void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion = {});
  // Dismisses the screen this one presents or, when it presents nothing,
  // this screen (or the container it is in) from its presenter.
  void dismissViewController(bool animated, std::function<void()> completion = {});
  // What is presented over this screen's container chain.
  std::shared_ptr<ViewController> presentedViewController() const;
  std::shared_ptr<ViewController> presentingViewController() const;
  bool isBeingPresented() const { return beingPresented_; }
  ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
  bool isBeingDismissed() const { return beingDismissed_; }

  // Orientations.
  virtual unsigned supportedInterfaceOrientations() const { return kMaskPortrait; }
  virtual bool shouldAutorotate() const { return true; }
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
    return o == kOrientationPortrait;
  }

  // Layout flags.
  unsigned edgesForExtendedLayout() const { return edges_; }
  void setEdgesForExtendedLayout(unsigned e) { edges_ = e; }
  bool extendedLayoutIncludesOpaqueBars() const { return includesOpaqueBars_; }
  void setExtendedLayoutIncludesOpaqueBars(bool b) { includesOpaqueBars_ = b; }
  bool automaticallyAdjustsScrollViewInsets() const { return adjustsInsets_; }
  void setAutomaticallyAdjustsScrollViewInsets(bool b) { adjustsInsets_ = b; }

  // Interface-file connections, for the loader: sets the named outlet to
  // the view (false when no such outlet is declared or the view's kind does
  // not fit), and gives the named action.
  bool connectOutlet(const std::string& name, const std::shared_ptr<View>& view);
  bool hasOutlet(const std::string& name) const { return outlets_.count(name) != 0; }
  Control::Handler actionNamed(const std::string& name);
  bool hasAction(const std::string& name) const { return actions_.count(name) != 0; }

  // For the inspector: what the screen shows (its view tree by default).
  virtual void describe(Inspection& out);

  // Appearance transitions, driven by containers, windows and presentation.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

 protected:
  // Declared by a screen (normally in its constructor) for its interface file.
  template <class V>
  void declareOutlet(const std::string& name, std::shared_ptr<V>& slot) {
    outlets_[name] = [&slot](const std::shared_ptr<View>& v) {
      auto typed = std::dynamic_pointer_cast<V>(v);
      if (!typed) return false;
      slot = typed;
      return true;
    };
  }
  template <class C>
  void declareAction(const std::string& name, void (C::*method)()) {
    actions_[name] = [method](ViewController& self, Control&) { (static_cast<C&>(self).*method)(); };
  }
  template <class C>
  void declareAction(const std::string& name, void (C::*method)(Control&)) {
    actions_[name] = [method](ViewController& self, Control& sender) {
      (static_cast<C&>(self).*method)(sender);
    };
  }

  // The children whose appearance follows this screen's (containers answer
  // their visible child).
  virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;

 private:
  friend class NavigationController;
  friend class TabBarController;
  friend class Window;

  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

  void setParent(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }
  void finishDismiss(bool animated, std::function<void()> completion);

  std::string nibName_;
  std::string title_;
  std::shared_ptr<View> view_;
  NavigationItem navigationItem_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  bool hidesBottomBarWhenPushed_ = false;
  std::weak_ptr<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  std::vector<std::shared_ptr<ViewController>> appearanceChildren_;
  unsigned edges_ = kRectEdgeAll;
  bool includesOpaqueBars_ = false;
  bool adjustsInsets_ = true;
  std::map<std::string, std::function<bool(const std::shared_ptr<View>&)>> outlets_;
  std::map<std::string, std::function<void(ViewController&, Control&)>> actions_;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

// Whether a missing interface file or an unknown outlet or action throws
// (tests, the default) or is logged and skipped (the app host).
void setStrictInterfaceFiles(bool strict);
bool strictInterfaceFiles();

}  // namespace ui
