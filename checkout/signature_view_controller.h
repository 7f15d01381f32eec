// The signature pad: the cardholder signs a card payment on a landscape
// surface laid over the whole key window. The pad is not pushed: its
// caller adds its view to the key window, and the pad stays alive while
// its view is there. Done hands the drawing to the delegate and closes the
// pad; cancel closes it without a word to the delegate.
#pragma once

#include <memory>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"

class FreehandDrawingView;
namespace ui {
class Button;
class Image;
class Label;
}  // namespace ui

// Receives the signature.
class signatureViewDelegate {
 public:
  virtual ~signatureViewDelegate() = default;
  virtual void signatureViewDidGetImage(const std::shared_ptr<const ui::Image>& image) = 0;
};

// The pad's own navigation bar: it stands alone and shows one navigation
// item, its left items from the left edge inwards and its right items from
// the right edge inwards (the first right item outermost). The items are
// real buttons, so a person finds and taps them like any other.
class SignaturePadBar : public ui::NavigationBar {
 public:
  explicit SignaturePadBar(ui::Rect frame = {});

  ui::NavigationItem& item() { return item_; }
  // Shows the item's current title and bar button items.
  void reload();

 private:
  ui::NavigationItem item_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::vector<std::shared_ptr<ui::Button>> buttons_;
};

class SignatureViewController;

// The root view of the pad's interface file: while it is in a window the
// pad is kept among the shown pads, which otherwise nobody holds.
class SignaturePadView : public ui::View {
 public:
  using ui::View::View;
  void setPad(std::weak_ptr<SignatureViewController> pad) { pad_ = std::move(pad); }
  void didMoveToWindow() override;

 private:
  std::weak_ptr<SignatureViewController> pad_;
};

class SignatureViewController : public OrinViewController {
 public:
  static constexpr double kLineWidth = 6.0;

  SignatureViewController();

  // The signing surface and the pad's bar, from the interface file.
  std::shared_ptr<FreehandDrawingView> drawingView;
  std::shared_ptr<SignaturePadBar> navigationBar;
  // The pad's own bar item (the bar's item).
  ui::NavigationItem& navBarItem();

  std::shared_ptr<signatureViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<signatureViewDelegate> delegate) { delegate_ = std::move(delegate); }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload() override;

  // Cancel: takes the pad's view off the window, which lets the pad go.
  void leftAction();
  // Done: the drawing to the delegate, then closes as cancel does; with
  // nothing drawn, "提示" / "请签名" and the pad stays.
  void rightAction();
  // Trash: clears the surface.
  void clearAction();

 private:
  std::weak_ptr<signatureViewDelegate> delegate_;
};

// Makes the pad's view kinds ("signaturePadView", "signaturePadBar",
// "freehandDrawingView") available to interface files. Safe to call more
// than once.
void registerSignatureViewKinds();
