/*
 * Runs a signing surface with its own button bar, and ties the controller's lifetime to its view
 * being in a window. loadView gives the root view a weak pointer to the controller; when that view
 * enters a window it puts a strong pointer in a shared list, and leaving the window removes it.
 * viewDidLoad fills the bar's navigation item and then calls reload, which turns the item into
 * visible buttons. Both cancel and a successful Done end in leftAction, which removes the view and
 * so releases the pad.
 */
#include "checkout/signature_view_controller.h"

#include <algorithm>
#include <string>

#include "app/screens/msg_help.h"
#include "app/widgets/nv_bar_button_item.h"
#include "checkout/freehand_drawing_view.h"
#include "platform/foundation/singleton.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"

// ---- SignaturePadBar ----

SignaturePadBar::SignaturePadBar(ui::Rect frame) { setFrame(frame); }

// Brings the bar in line with item_, and has to be called again after the item changes, since
// nothing here watches it. The label is made once and gets new text, while the buttons are thrown
// away and rebuilt.
void SignaturePadBar::reload() {
  const double w = frame().width();
  const double h = frame().height();
  if (!titleLabel_) {
    // Leaves 80 points free on either side: on a bar 480 wide the title spans 80 to 400.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{80, 0, w - 160, h});
    titleLabel_->setFont(ui::Font::boldSystem(17));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(titleLabel_);
  }
  titleLabel_->setText(item_.title());
  titleLabel_->setHidden(item_.title().empty());

  // The buttons must leave the bar before the vector is cleared; clearing alone would leave the
  // old ones on screen under the new.
  for (const auto& button : buttons_) button->removeFromSuperview();
  buttons_.clear();
  constexpr double kWidth = 60, kGap = 5;
  auto place = [&](const std::shared_ptr<ui::BarButtonItem>& barItem, double x) {
    // Centred vertically: a bar 44 high puts the button at y = 7.
    auto button = std::make_shared<ui::Button>(ui::Rect{x, (h - 30) / 2, kWidth, 30});
    button->setTitle(barItem->label());
    button->setEnabled(barItem->isEnabled());
    // The handler does not keep the bar item alive; once the item is gone, a tap on a leftover
    // button does nothing.
    std::weak_ptr<ui::BarButtonItem> weak = barItem;
    button->addTarget(barItem.get(), barItem->actionName(), ui::kTouchUpInside, [weak](ui::Control&) {
      if (auto target = weak.lock()) target->trigger();
    });
    addSubview(button);
    buttons_.push_back(button);
  };
  // Left items run inwards from the edge, at x = 5, 70, 135 and so on.
  double x = kGap;
  for (const auto& barItem : item_.leftBarButtonItems()) {
    place(barItem, x);
    x += kWidth + kGap;
  }
  // Right items step the other way: with a width of 480 the first sits at 415 and the second at
  // 350.
  x = w - kGap - kWidth;
  for (const auto& barItem : item_.rightBarButtonItems()) {
    place(barItem, x);
    x -= kWidth + kGap;
  }
}

// ---- SignaturePadView ----

namespace {

// The pads whose views are in a window now (main thread only).
struct ShownPads {
  // Strong pointers on purpose: an entry here is what keeps a shown pad alive.
  std::vector<std::shared_ptr<SignatureViewController>> pads;
};

std::shared_ptr<ShownPads> shownPads() {
  static platform::Singleton<ShownPads> s;
  return s.get([] { return std::make_shared<ShownPads>(); });
}

}  // namespace

void SignaturePadView::didMoveToWindow() {
  ui::View::didMoveToWindow();
  // This strong local also outlives the erase below, so the controller cannot be destroyed in the
  // middle of changing the vector. With no pad set, or one already gone, there is nothing to
  // record.
  auto pad = pad_.lock();
  if (!pad) return;
  auto shown = shownPads();
  auto at = std::find(shown->pads.begin(), shown->pads.end(), pad);
  if (window()) {
    // The search beforehand keeps a pad from being listed twice when its view moves straight from
    // one window to another; a single erase then suffices to release it.
    if (at == shown->pads.end()) shown->pads.push_back(pad);
  } else if (at != shown->pads.end()) {
    // Letting go may end the pad, which owns this view: keep the view
    // alive until this call returns.
    auto keep = shared_from_this();
    shown->pads.erase(at);
  }
}

// ---- SignatureViewController ----

SignatureViewController::SignatureViewController() : OrinViewController("SignatureViewController") {
  declareOutlet("drawingView", drawingView);
  declareOutlet("navigationBar", navigationBar);
}

// Creates the bar when none is connected, so the returned reference is valid and viewDidLoad can
// use navigationBar right after. The item belongs to the bar and the reference ends with it.
ui::NavigationItem& SignatureViewController::navBarItem() {
  if (!navigationBar) navigationBar = std::make_shared<SignaturePadBar>();
  return navigationBar->item();
}

void SignatureViewController::loadView() {
  OrinViewController::loadView();
  // A root view of another kind is left alone; the pad is then not added to the shown list and its
  // caller has to keep it alive.
  auto root = std::dynamic_pointer_cast<SignaturePadView>(view());
  if (root) root->setPad(std::static_pointer_cast<SignatureViewController>(shared_from_this()));
}

void SignatureViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  std::weak_ptr<SignatureViewController> weak =
      std::static_pointer_cast<SignatureViewController>(shared_from_this());
  // Wraps a member function as a bar item handler. The capture is weak because the controller owns
  // the bar, the bar its item and the item these handlers; a strong pointer would keep the pad
  // alive after it closes.
  auto act = [weak](void (SignatureViewController::*action)()) {
    return [weak, action](ui::BarButtonItem&) {
      if (auto self = weak.lock()) ((*self).*action)();
    };
  };
  ui::NavigationItem& item = navBarItem();
  item.setLeftBarButtonItem(NVBarButtonItem::withSystemItem(
      ui::BarButtonSystemItem::Cancel, "leftAction", act(&SignatureViewController::leftAction)));
  // Order decides the place: Done comes first and sits outermost, with Trash one step further in.
  item.setRightBarButtonItems(
      {NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, "rightAction",
                                       act(&SignatureViewController::rightAction)),
       NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::Trash, "clearAction",
                                       act(&SignatureViewController::clearAction))});
  // Has to follow the item changes above, or the bar would show none of these buttons.
  navigationBar->reload();
  if (drawingView) drawingView->setLineWidth(kLineWidth);
}

void SignatureViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  // Both pointers are null from here on, which is why the actions test drawingView before using
  // it.
  navigationBar.reset();
  drawingView.reset();
}

void SignatureViewController::leftAction() {
  // The pad is let go once its view leaves the window.
  auto self = shared_from_this();
  if (isViewLoaded()) view()->removeFromSuperview();
}

void SignatureViewController::rightAction() {
  // canUndo serves as the test for a drawn stroke, so an empty surface is not passed on as a
  // signature.
  if (!drawingView || !drawingView->canUndo()) {
    MsgHelp::alertTitle("提示", "请签名");
    return;
  }
  // The image is handed over before the pad closes. If the delegate no longer exists, the pad
  // still closes.
  if (auto target = delegate()) target->signatureViewDidGetImage(drawingView->image());
  leftAction();
}

void SignatureViewController::clearAction() {
  if (drawingView) drawingView->clear();
}

// The factories ignore the description passed to them and return a new view per call.
// SignaturePadView has to be the root's kind for loadView to connect the pad.
void registerSignatureViewKinds() {
  ui::registerViewKind("signaturePadView",
                       [](const platform::Value&) { return std::make_shared<SignaturePadView>(); });
  ui::registerViewKind("signaturePadBar",
                       [](const platform::Value&) { return std::make_shared<SignaturePadBar>(); });
  ui::registerViewKind("freehandDrawingView",
                       [](const platform::Value&) { return std::make_shared<FreehandDrawingView>(); });
}
