// Bar button items, navigation items and tab bar items.
#pragma once

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace ui {

// Holds the state of the items shown in navigation bars, toolbars and tab bars, without drawing
// anything itself. A bar button item pairs what is displayed with an action name and a handler,
// and trigger() is the way in for a tap. A navigation item owns lists of such buttons for its left
// and right sides, plus an optional back item. The single-button accessors are views onto the
// front of those lists, so both forms share one state. The setters defined here just store their
// value and notify nobody, so a bar sees a change when it next reads the item.
class Image;
class View;

enum class BarButtonSystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace,
                                 Compose, Reply, Action, Organize, Bookmarks, Search, Refresh,
                                 Stop, Camera, Trash, Play, Pause, Rewind, FastForward, Undo,
                                 Redo, PageCurl };
enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// Items are shared between whoever builds them and the bars that list them, so they are held by
// shared_ptr. The shared_from_this base needs that too: on an item not owned by a shared_ptr,
// shared_from_this() throws std::bad_weak_ptr.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  using Handler = std::function<void(BarButtonItem& sender)>;

  BarButtonItem() = default;
  // Virtual, so that a subclass is destroyed properly through a BarButtonItem pointer.
  virtual ~BarButtonItem() = default;

  // The platform's initialisers. `action` is the selector name shown to
  // tests; the handler runs when the item is tapped.
  static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style,
                                                  std::string action = {}, Handler handler = {});
  static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<const Image> image,
                                                  BarButtonItemStyle style,
                                                  std::string action = {}, Handler handler = {});
  // With a second picture for the compact (landscape phone) bar.
  static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<const Image> image,
                                                  std::shared_ptr<const Image> landscapeImagePhone,
                                                  BarButtonItemStyle style,
                                                  std::string action = {}, Handler handler = {});
  static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item,
                                                       std::string action = {},
                                                       Handler handler = {});
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  std::shared_ptr<const Image> image() const { return image_; }
  void setImage(std::shared_ptr<const Image> i) { image_ = std::move(i); }
  // The picture on a compact (landscape phone) bar; none: the image.
  std::shared_ptr<const Image> landscapeImagePhone() const { return landscapeImage_; }
  // Null clears the compact picture. The getter above hands back this field as it is and does not
  // substitute image_, so a caller that wants the fallback has to make it.
  void setLandscapeImagePhone(std::shared_ptr<const Image> i) { landscapeImage_ = std::move(i); }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle s) { style_ = s; }
  // Empty for an item that is not a system item. There is no setter, so the kind cannot be changed
  // through the public interface; Toolbar relies on this value to tell spaces from real buttons.
  std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
  const Color& tintColor() const { return tintColor_; }
  void setTintColor(const Color& c) { tintColor_ = c; }
  EdgeInsets imageInsets() const { return imageInsets_; }
  void setImageInsets(EdgeInsets e) { imageInsets_ = e; }
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  // A plain flag: setting it does not touch the handler. Toolbar::tapItem checks it before it
  // calls trigger().
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }

  const std::string& actionName() const { return action_; }
  // Replaces the name and the handler together, so the name reported to tests cannot be left over
  // from an earlier handler. An empty handler is a legal value, and calling an empty std::function
  // throws, so test it before use.
  void setAction(std::string action, Handler handler) {
    action_ = std::move(action);
    handler_ = std::move(handler);
  }
  // A tap on the item: its custom view is tapped, or its action runs.
  // Answers whether anything responded.
  bool trigger();
  // What the inspector prints: the title, the system item's name, the
  // custom view's text, or the image's name.
  std::string label() const;

 private:
  std::string title_;
  std::shared_ptr<const Image> image_;
  std::shared_ptr<const Image> landscapeImage_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  // Unset, rather than some default kind, marks an ordinary item, because each enumerator is a
  // real system item, the first one (Done) included.
  std::optional<BarButtonSystemItem> systemItem_;
  std::shared_ptr<View> customView_;
  Color tintColor_;
  EdgeInsets imageInsets_;
  double width_ = 0;
  bool enabled_ = true;
  int tag_ = 0;
  std::string action_;
  Handler handler_;
};

class NavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string p) { prompt_ = std::move(p); }

  // The front of the list, or null when the list is empty. With items A, B and C on the left this
  // answers A.
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const {
    return left_.empty() ? nullptr : left_.front();
  }
  // Replaces the whole left side, not just its first item: with A, B and C in place, setting D
  // leaves D alone. Null empties the side instead of storing a null entry, which keeps "no item"
  // and "empty list" the same state.
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    left_.clear();
    if (item) left_.push_back(std::move(item));
  }
  const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
  // Stores the list as given, null entries included, so code that walks the list should check each
  // pointer, as Toolbar does with its own items.
  void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) { left_ = std::move(items); }
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
    return right_.empty() ? nullptr : right_.front();
  }
  // Works as on the left: the previous right items are all dropped, and null leaves the side
  // empty.
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
  }
  const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) { right_ = std::move(items); }

  std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { back_ = std::move(item); }
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool h) { hidesBackButton_ = h; }
  // Kept apart from hidesBackButton: neither setter changes the other flag, so whoever lays out
  // the bar has to combine the two.
  bool leftItemsSupplementBackButton() const { return supplementBack_; }
  void setLeftItemsSupplementBackButton(bool b) { supplementBack_ = b; }

 private:
  std::string title_;
  std::shared_ptr<View> titleView_;
  std::string prompt_;
  // The single-item getters read the front element, so the order of each list matters: moving
  // another item to the front changes what they answer.
  std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
  std::shared_ptr<BarButtonItem> back_;
  bool hidesBackButton_ = false;
  bool supplementBack_ = false;
};

// The tab's texts, pictures and flags. The normal and the selected picture are independent fields,
// and an item built with the constructor has no selected picture until one is set.
class TabBarItem {
 public:
  TabBarItem() = default;
  TabBarItem(std::string title, std::shared_ptr<const Image> image, int tag = 0)
      : title_(std::move(title)), image_(std::move(image)), tag_(tag) {}

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  std::shared_ptr<const Image> image() const { return image_; }
  void setImage(std::shared_ptr<const Image> i) { image_ = std::move(i); }
  // Null when no separate picture was set; it does not fall back to image().
  std::shared_ptr<const Image> selectedImage() const { return selectedImage_; }
  void setSelectedImage(std::shared_ptr<const Image> i) { selectedImage_ = std::move(i); }
  // Sets both pictures in one call, with the selected one first. Both fields are overwritten, so
  // passing null for `unselected` also removes the picture given to the constructor.
  void setFinishedSelectedImage(std::shared_ptr<const Image> selected,
                                std::shared_ptr<const Image> unselected) {
    selectedImage_ = std::move(selected);
    image_ = std::move(unselected);
  }
  // The badge is text, not a number, and is empty until one is set.
  const std::string& badgeValue() const { return badge_; }
  void setBadgeValue(std::string b) { badge_ = std::move(b); }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  EdgeInsets imageInsets() const { return imageInsets_; }
  void setImageInsets(EdgeInsets e) { imageInsets_ = e; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }

 private:
  std::string title_;
  std::shared_ptr<const Image> image_, selectedImage_;
  std::string badge_;
  int tag_ = 0;
  EdgeInsets imageInsets_;
  bool enabled_ = true;
};

}  // namespace ui
