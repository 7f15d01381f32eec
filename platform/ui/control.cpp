/*
 * Delivers control events to registered handlers and resolves what a button shows in its current
 * state. A simulated tap runs through setHighlighted and sendActionsForControlEvents, which picks
 * handlers by event mask. Buttons keep a map per property, keyed by state bits, and read it
 * through one lookup with fallbacks, so a change of state needs no update of the stored values.
 * The description and the size are worked out from those same lookups.
 */
#include "platform/ui/control.h"

#include <algorithm>

#include "platform/ui/image.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"

namespace ui {

void Control::addTarget(const void* target, std::string name, unsigned events, Handler handler) {
  // Nothing is merged: adding the same target and name twice makes two registrations, and both
  // run. The handler goes into a shared_ptr so that a dispatch under way can keep it alive.
  registrations_.push_back(
      {target, std::move(name), events, std::make_shared<Handler>(std::move(handler))});
}

// Clears the given event bits and drops a registration once none are left. One made for kTouchDown
// | kTouchUpInside (0x41) keeps 0x40 after kTouchDown is removed. A null target matches every
// registration, not just those added with null.
void Control::removeTarget(const void* target, unsigned events) {
  for (auto& r : registrations_) {
    if (target == nullptr || r.target == target) r.events &= ~events;
  }
  std::erase_if(registrations_, [](const Registration& r) { return r.events == 0; });
}

void Control::removeAllTargets() { registrations_.clear(); }

std::vector<std::string> Control::actionsForEvent(ControlEvent event) const {
  std::vector<std::string> names;
  for (const auto& r : registrations_) {
    if (r.events & event) names.push_back(r.name);
  }
  return names;
}

void Control::sendActionsForControlEvents(unsigned events) {
  // Handlers may remove targets or release the control while running.
  auto self = shared_from_this();
  // Handlers are collected before the first one runs, since a handler that adds or removes targets
  // would invalidate iterators into registrations_. So one removed midway still runs this time,
  // and one added midway waits for the next event. A registration matching several of the sent
  // bits runs once.
  std::vector<std::shared_ptr<Handler>> handlers;
  for (const auto& r : registrations_) {
    if (r.events & events) handlers.push_back(r.handler);
  }
  for (auto& h : handlers) {
    if (*h) (*h)(*this);
  }
}

// Combines the flags into the key used by the button's maps: selected and disabled together give 4
// | 2 = 6, and with no flag set the result is kStateNormal.
unsigned Control::state() const {
  unsigned s = kStateNormal;
  if (highlighted_) s |= kStateHighlighted;
  if (!enabled_) s |= kStateDisabled;
  if (selected_) s |= kStateSelected;
  return s;
}

bool Control::simulateTap() {
  if (!enabled_ || !isUserInteractionEnabled()) return false;
  auto self = shared_from_this();
  // Highlighting surrounds the touch-down event, so its handlers see the pressed state, while
  // touch-up handlers see the state after release. The answer is true even if no handler is
  // registered, because the control did accept the touch.
  setHighlighted(true);
  sendActionsForControlEvents(kTouchDown);
  setHighlighted(false);
  sendActionsForControlEvents(kTouchUpInside);
  View::simulateTap();  // recognisers on the control fire too
  return true;
}

// Sets the colour for the normal state, which the other states fall back to until they get their
// own.
Button::Button(ButtonType type) : type_(type) {
  if (type == ButtonType::System) setTitleColor(Color::rgba(0, 0.478, 1));
  else setTitleColor(Color::whiteColor());
}

Button::Button(Rect frame, ButtonType type) : Button(type) { setFrame(frame); }

template <class T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
  // Exact state first, then the single flags in the platform's order of
  // precedence, then normal.
  if (auto it = m.find(state); it != m.end()) return &it->second;
  // For disabled and selected (6) the keys tried are 6, 2, 4 and 0; for highlighted and selected
  // (5) they are 5, 4, 1 and 0. A pair of flags is found only by its exact key.
  for (unsigned flag : {kStateDisabled, kStateSelected, kStateHighlighted}) {
    if (state & flag) {
      if (auto it = m.find(flag); it != m.end()) return &it->second;
    }
  }
  if (auto it = m.find(kStateNormal); it != m.end()) return &it->second;
  return nullptr;
}

// An empty title is stored like any other, so that state shows no text instead of falling back to
// the normal title.
void Button::setTitle(const std::string& title, unsigned state) { titles_[state] = title; }

std::string Button::titleForState(unsigned state) const {
  const std::string* t = lookup(titles_, state);
  return t ? *t : std::string();
}

void Button::setTitleColor(const Color& color, unsigned state) { titleColors_[state] = color; }

Color Button::titleColorForState(unsigned state) const {
  const Color* c = lookup(titleColors_, state);
  return c ? *c : Color::whiteColor();
}

// Null erases the entry, so the state falls back again; a stored null would be found by lookup and
// hide the normal image.
void Button::setImage(std::shared_ptr<const Image> image, unsigned state) {
  if (image) images_[state] = std::move(image);
  else images_.erase(state);
}

std::shared_ptr<const Image> Button::imageForState(unsigned state) const {
  const auto* i = lookup(images_, state);
  return i ? *i : nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state) {
  if (image) backgroundImages_[state] = std::move(image);
  else backgroundImages_.erase(state);
}

std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const {
  const auto* i = lookup(backgroundImages_, state);
  return i ? *i : nullptr;
}

// Made on first use, so a button that never needs its label does not carry one.
const std::shared_ptr<Label>& Button::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::system(type_ == ButtonType::System ? 15 : 18));
    titleLabel_->setTextAlignment(TextAlignment::Center);
  }
  return titleLabel_;
}

const Font& Button::titleFont() const {
  // Static because the method returns a reference, and it must not create the label from a const
  // method.
  static const Font fallback = Font::system(18);
  return titleLabel_ ? titleLabel_->font() : fallback;
}

void Button::setTitleFont(const Font& font) { titleLabel()->setFont(font); }

// Measures the title alone; the proposed size and the images are not considered. A title 40 wide
// with content insets of 10 on each side and a left title inset of 5 gives 65. The height counts
// as at least 1 before insets, even for an empty title.
Size Button::sizeThatFits(Size) const {
  Size text = measureText(currentTitle(), titleFont());
  return {text.width + contentInsets_.left + contentInsets_.right + titleInsets_.left +
              titleInsets_.right,
          std::max(text.height, 1.0) + contentInsets_.top + contentInsets_.bottom};
}

std::string Button::imageName() const {
  // An image without a name is passed over, so a named background can still be reported behind an
  // unnamed foreground.
  for (const auto& image : {currentImage(), currentBackgroundImage()}) {
    if (image && !image->name().empty()) return image->name();
  }
  return {};
}

void Button::describe(Inspection& out) const {
  std::string line = "button";
  std::string title = currentTitle();
  // The first identification available wins: title, then name, then image, then tag. An untitled,
  // unnamed button with image "radio" and tag 3 prints `button image radio #3`.
  if (!title.empty()) line += " " + Inspection::quote(title);
  else if (!name().empty()) line += " @" + name();
  else if (std::string image = imageName(); !image.empty()) {
    // Pictures repeat (a radio button per row): the tag tells them apart.
    line += " image " + image;
    if (tag() != 0) line += " #" + std::to_string(tag());
  } else if (tag() != 0) {
    line += " #" + std::to_string(tag());
  }
  if (!isEnabled()) line += " (disabled)";
  if (isSelected()) line += " (selected)";
  out.line(line);
}

}  // namespace ui
