// Controls: target-actions per touch event, enabled and selected states;
// and the button with its per-state titles and images.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace ui {

// Declares the base for things a person can touch and the button built on it. A control holds a
// list of registrations, each with an event mask, and three flags that state() folds into a bit
// set. The button uses that bit set as the key into its maps of titles, colours and images, so its
// "current" values follow the flags without being stored. Setting a flag sends no event: handlers
// run when sendActionsForControlEvents is called, directly or by a simulated tap.
class Image;
class Label;
class ImageView;

// Bits, so that one registration can cover several events. The touch mask spans bits 0 to 11 and
// the editing mask bits 16 to 19, so kValueChanged at bit 12 lies in neither; of the combined
// masks, just kAllEvents includes it.
enum ControlEvent : unsigned {
  kTouchDown = 1 << 0,
  kTouchDownRepeat = 1 << 1,
  kTouchDragInside = 1 << 2,
  kTouchDragOutside = 1 << 3,
  kTouchUpInside = 1 << 6,
  kTouchUpOutside = 1 << 7,
  kTouchCancel = 1 << 8,
  kValueChanged = 1 << 12,
  kEditingDidBegin = 1 << 16,
  kEditingChanged = 1 << 17,
  kEditingDidEnd = 1 << 18,
  kEditingDidEndOnExit = 1 << 19,
  kAllTouchEvents = 0x00000FFF,
  kAllEditingEvents = 0x000F0000,
  kAllEvents = 0xFFFFFFFF,
};

// Normal is the absence of the other bits, so it cannot be tested with &; compare with 0 instead.
// The other values can be combined, as in kStateSelected | kStateHighlighted = 5.
enum ControlState : unsigned {
  kStateNormal = 0,
  kStateHighlighted = 1 << 0,
  kStateDisabled = 1 << 1,
  kStateSelected = 1 << 2,
};

enum class HorizontalAlignment { Center, Left, Right, Fill };
enum class VerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  using Handler = std::function<void(Control& sender)>;

  using View::View;

  // `target` identifies the registration for removal (may be null); `name`
  // is the action's selector name, shown to tests.
  void addTarget(const void* target, std::string name, unsigned events, Handler handler);
  // With the default mask the registration goes entirely; with a narrower one it stays for its
  // remaining events. A null target applies the removal to all registrations.
  void removeTarget(const void* target, unsigned events = kAllEvents);
  void removeAllTargets();
  // Names of the actions registered for one event, in registration order.
  std::vector<std::string> actionsForEvent(ControlEvent event) const;
  // Accepts a mask, so several events can be sent in one call; a handler registered for more than
  // one of them still runs once. The control must be owned by a shared_ptr, since the call takes
  // shared_from_this().
  void sendActionsForControlEvents(unsigned events);

  bool isEnabled() const { return enabled_; }
  // Virtual, as are the other two state setters, so a subclass can react to the change. An
  // override should call the base version, or state() will not see the new value.
  virtual void setEnabled(bool e) { enabled_ = e; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s) { selected_ = s; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h) { highlighted_ = h; }
  unsigned state() const;

  HorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(HorizontalAlignment a) { hAlign_ = a; }
  VerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(VerticalAlignment a) { vAlign_ = a; }

  std::string kind() const override { return "control"; }
  // Answers false, with no events sent, when the control is disabled or does not accept
  // interaction.
  bool simulateTap() override;

 private:
  struct Registration {
    // Compared as an address and never dereferenced, so it may outlive its object. The owner
    // should still remove it, because the handler would go on being called.
    const void* target;
    std::string name;
    unsigned events;
    // Shared with the list a running dispatch holds, so erasing the registration does not destroy
    // a function while it executes.
    std::shared_ptr<Handler> handler;
  };
  std::vector<Registration> registrations_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  HorizontalAlignment hAlign_ = HorizontalAlignment::Center;
  VerticalAlignment vAlign_ = VerticalAlignment::Center;
};

// The constructor and the title label single out System, for its title colour and font size; the
// remaining types get the same defaults as Custom.
enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  explicit Button(ButtonType type = ButtonType::Custom);
  explicit Button(Rect frame, ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> withType(ButtonType type) { return std::make_shared<Button>(type); }

  ButtonType buttonType() const { return type_; }

  // Per-state values; a state without its own value shows the normal one.
  void setTitle(const std::string& title, unsigned state = kStateNormal);
  // Falls back through the single state flags before the normal value, and gives an empty string
  // if nothing matches.
  std::string titleForState(unsigned state) const;
  void setTitleColor(const Color& color, unsigned state = kStateNormal);
  // White when no colour is found, though the constructor always sets a normal one.
  Color titleColorForState(unsigned state) const;
  void setImage(std::shared_ptr<const Image> image, unsigned state = kStateNormal);
  std::shared_ptr<const Image> imageForState(unsigned state) const;
  void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state = kStateNormal);
  std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;

  // Worked out from the flags at each call, so it is right immediately after setSelected or
  // setEnabled, with nothing to refresh.
  std::string currentTitle() const { return titleForState(state()); }
  std::shared_ptr<const Image> currentImage() const { return imageForState(state()); }
  std::shared_ptr<const Image> currentBackgroundImage() const {
    return backgroundImageForState(state());
  }

  // The title's label (font, alignment, lines, background).
  const std::shared_ptr<Label>& titleLabel();
  // Usable on a const button: it does not create the label but answers a default font while there
  // is none. setTitleFont does create it.
  const Font& titleFont() const;
  void setTitleFont(const Font& font);

  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; }
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; }
  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; }
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool b) { adjustsImageWhenHighlighted_ = b; }
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool b) { showsTouchWhenHighlighted_ = b; }

  Size sizeThatFits(Size size) const override;
  std::string kind() const override { return "button"; }
  void describe(Inspection& out) const override;
  bool describesSubviews() const override { return false; }
  std::string visibleText() const override { return currentTitle(); }
  // The name of the image the button shows (its foreground image, else its
  // background), for buttons without a title.
  std::string imageName() const;

 private:
  template <class T>
  static const T* lookup(const std::map<unsigned, T>& m, unsigned state);

  ButtonType type_;
  // Keys are whole state values, not single flags, so a combination such as selected and
  // highlighted may have its own entry. A missing key means "use the fallback".
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, std::shared_ptr<const Image>> images_;
  std::map<unsigned, std::shared_ptr<const Image>> backgroundImages_;
  std::shared_ptr<Label> titleLabel_;
  // sizeThatFits adds the content insets on four sides and the title insets on the left and right;
  // the image insets do not enter into it.
  EdgeInsets titleInsets_, imageInsets_, contentInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool showsTouchWhenHighlighted_ = false;
};

}  // namespace ui
