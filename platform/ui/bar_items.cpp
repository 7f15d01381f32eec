/*
 * Builds bar button items of several kinds, taps them and puts a name to them. Each factory fills
 * in the content for its kind and leaves the rest at its default, and trigger() and label() later
 * choose their path by which content is set. A custom view takes the tap in place of the handler,
 * and its label is looked for among its visible subviews before its name or tag is used.
 */
#include "platform/ui/bar_items.h"

#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace ui {

namespace {

// Gives the word label() shows for a system item. The two spaces have no text, and the return
// after the switch covers a value outside the enumerators.
const char* systemItemName(BarButtonSystemItem item) {
  switch (item) {
    case BarButtonSystemItem::Done: return "Done";
    case BarButtonSystemItem::Cancel: return "Cancel";
    case BarButtonSystemItem::Edit: return "Edit";
    case BarButtonSystemItem::Save: return "Save";
    case BarButtonSystemItem::Add: return "+";
    case BarButtonSystemItem::FlexibleSpace: return "";
    case BarButtonSystemItem::FixedSpace: return "";
    case BarButtonSystemItem::Compose: return "Compose";
    case BarButtonSystemItem::Reply: return "Reply";
    case BarButtonSystemItem::Action: return "Action";
    case BarButtonSystemItem::Organize: return "Organize";
    case BarButtonSystemItem::Bookmarks: return "Bookmarks";
    case BarButtonSystemItem::Search: return "Search";
    case BarButtonSystemItem::Refresh: return "Refresh";
    case BarButtonSystemItem::Stop: return "Stop";
    case BarButtonSystemItem::Camera: return "Camera";
    case BarButtonSystemItem::Trash: return "Trash";
    case BarButtonSystemItem::Play: return "Play";
    case BarButtonSystemItem::Pause: return "Pause";
    case BarButtonSystemItem::Rewind: return "Rewind";
    case BarButtonSystemItem::FastForward: return "FastForward";
    case BarButtonSystemItem::Undo: return "Undo";
    case BarButtonSystemItem::Redo: return "Redo";
    case BarButtonSystemItem::PageCurl: return "PageCurl";
  }
  return "";
}

// The first text a person would read on a custom view.
std::string firstText(const View& v) {
  // A view that is not visible ends the search of its whole subtree.
  if (!v.isVisibleInTree()) return {};
  // A view's own text comes before that of its subviews, which are searched in order, each to its
  // full depth before the next.
  std::string own = v.visibleText();
  if (!own.empty()) return own;
  for (const auto& sub : v.subviews()) {
    std::string t = firstText(*sub);
    if (!t.empty()) return t;
  }
  return {};
}

// The picture of the custom view's first button, as a person names it.
std::string firstButtonImage(const View& v) {
  if (!v.isVisibleInTree()) return {};
  if (const auto* button = dynamic_cast<const Button*>(&v)) {
    // A button without an image name does not end the search: its subviews and later siblings are
    // still tried.
    if (std::string image = button->imageName(); !image.empty()) return image;
  }
  for (const auto& sub : v.subviews()) {
    if (std::string t = firstButtonImage(*sub); !t.empty()) return t;
  }
  return {};
}

}  // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style,
                                                        std::string action, Handler handler) {
  auto item = std::make_shared<BarButtonItem>();
  item->title_ = std::move(title);
  item->style_ = style;
  item->setAction(std::move(action), std::move(handler));
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<const Image> image,
                                                        BarButtonItemStyle style,
                                                        std::string action, Handler handler) {
  auto item = std::make_shared<BarButtonItem>();
  item->image_ = std::move(image);
  item->style_ = style;
  item->setAction(std::move(action), std::move(handler));
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<const Image> image,
                                                        std::shared_ptr<const Image> landscapeImagePhone,
                                                        BarButtonItemStyle style,
                                                        std::string action, Handler handler) {
  // The shorter overload does the common part, so only the landscape image is left to add.
  auto item = withImage(std::move(image), style, std::move(action), std::move(handler));
  item->landscapeImage_ = std::move(landscapeImagePhone);
  return item;
}

// No title is set, so label() falls through to the system item's name.
std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem system,
                                                             std::string action, Handler handler) {
  auto item = std::make_shared<BarButtonItem>();
  item->systemItem_ = system;
  item->setAction(std::move(action), std::move(handler));
  return item;
}

// Sets no action or handler, as trigger() taps the view instead.
std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView_ = std::move(view);
  return item;
}

// Tells whether the tap was taken. A disabled item, a custom view in which nothing accepts the
// tap, and an item with neither view nor handler give false.
bool BarButtonItem::trigger() {
  if (!enabled_) return false;
  // Keeps the item alive if the tap makes its owner let go of it. The item must itself be owned by
  // a shared_ptr.
  auto self = shared_from_this();
  if (customView_) {
    // A finger lands on the custom view's first control, or the view itself.
    std::function<bool(View&)> tapFirst = [&](View& v) -> bool {
      if (!v.isVisibleInTree()) return false;
      // The view is tried before its subviews, and the first one to accept ends the search.
      if (v.simulateTap()) return true;
      // Iterates over a copy that shares ownership of the subviews, so changing the view's list
      // during a tap does not upset the loop.
      for (auto& sub : std::vector<std::shared_ptr<View>>(v.subviews())) {
        if (tapFirst(*sub)) return true;
      }
      return false;
    };
    return tapFirst(*customView_);
  }
  if (!handler_) return false;
  // Called through a copy, so a handler that replaces the item's action does not destroy the
  // function while it runs.
  Handler handler = handler_;
  handler(*this);
  return true;
}

// The first source that gives text wins, in the order tested. A custom view with no visible text,
// the name "avatar" and tag 7 is labelled "@avatar"; without the name, and with no button image,
// it is "#7".
std::string BarButtonItem::label() const {
  if (!title_.empty()) return title_;
  // Returns even when the name is empty, so a space item has an empty label and not "item".
  if (systemItem_) return systemItemName(*systemItem_);
  if (customView_) {
    std::string t = firstText(*customView_);
    if (!t.empty()) return t;
    if (!customView_->name().empty()) return "@" + customView_->name();
    if (std::string image = firstButtonImage(*customView_); !image.empty()) return "image " + image;
    // Tag 0 counts as unset. A custom view with nothing to name it goes on to the image and action
    // below.
    if (customView_->tag() != 0) return "#" + std::to_string(customView_->tag());
  }
  if (image_ && !image_->name().empty()) return "image " + image_->name();
  return action_.empty() ? "item" : action_;
}

}  // namespace ui
