/*
 * Turns the JSON description of a screen into a view tree wired to its owner. The loading
 * functions read and parse the text and find the root node. A Loader then walks the tree: for a
 * node it makes the view, applies the shared keys, applies the keys of the view's class, connects
 * it to the owner and goes on to its subviews. Constant tables turn JSON names into enum values or
 * flag bits. Problems found on the way are thrown as InterfaceError. Kinds beyond the built-in
 * ones come from a process-wide registry guarded by a mutex.
 */
#include "platform/ui/layout.h"

#include <map>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/ui/control.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/web_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace ui {

using platform::Value;

namespace {

// The map is created on first use and never deleted. Registrations made while other globals are
// still being initialised therefore find it ready, and code running at exit can still look kinds
// up. Hold extraKindsMutex around every access, because the returned reference has no lock of its
// own.
std::map<std::string, ViewFactory>& extraKinds() {
  static auto* m = new std::map<std::string, ViewFactory>();
  return *m;
}

// Lives as long as the process for the same reason as the map it guards.
std::mutex& extraKindsMutex() {
  static auto* m = new std::mutex();
  return *m;
}

// Carries what stays the same through one load, the owner and the file name for messages, while
// the node and its path travel as arguments of the recursion. The owner is held by reference, so a
// Loader must not outlive the call that created it.
class Loader {
 public:
  Loader(ViewController& owner, std::string file) : owner_(owner), file_(std::move(file)) {}

  std::shared_ptr<View> build(const Value& node, const std::string& path);

 private:
  // Being noreturn matters to the callers: after a failed lookup they go straight on to use the
  // output variable, which is set only when the lookup succeeds. A message reads like
  // "layouts/Pay.json: view/1/2: unknown contentMode".
  [[noreturn]] void fail(const std::string& path, const std::string& message) const {
    throw InterfaceError(file_ + ": " + path + ": " + message);
  }
  std::shared_ptr<View> make(const std::string& kind, const Value& node, const std::string& path);
  void applyCommon(View& view, const Value& node, const std::string& path);
  void applyKind(View& view, const Value& node, const std::string& path);
  void connect(const std::shared_ptr<View>& view, const Value& node, const std::string& path);
  Color color(const Value& node, const char* key, const std::string& path) const;
  std::shared_ptr<const Image> image(const Value& node, const char* key) const;
  Font font(const Value& node, const Font& fallback) const;

  ViewController& owner_;
  std::string file_;
};

// Succeeds only if the view is a V and the owner implements Delegate; otherwise it returns false
// with nothing changed, so calls can be chained with || until one fits. Delegate and V are given
// by the caller, while Setter is deduced from the lambda.
template <class Delegate, class V, class Setter>
bool tryConnect(View& view, ViewController& owner, Setter set) {
  auto* typed = dynamic_cast<V*>(&view);
  if (!typed) return false;
  // The cast goes through the owner's shared pointer, so the owner must already be held by a
  // shared_ptr when a layout with a delegate or data source is loaded. A controller still in its
  // constructor does not qualify.
  auto delegate = std::dynamic_pointer_cast<Delegate>(owner.shared_from_this());
  if (!delegate) return false;
  set(*typed, std::weak_ptr<Delegate>(delegate));
  return true;
}

// Sets the view's delegate or data source to the owner, when the owner
// speaks the protocol the view needs.
bool connectToOwner(View& view, const std::string& key, ViewController& owner) {
  // Any other key is treated as "delegate"; connect passes just these two. In the delegate chain a
  // table whose owner lacks TableViewDelegate is kept away from the ScrollViewDelegate attempt, so
  // it ends in an error instead of being half connected as a plain scroll view.
  if (key == "dataSource") {
    return tryConnect<TableViewDataSource, TableView>(
               view, owner, [](TableView& v, auto d) { v.setDataSource(d); }) ||
           tryConnect<PickerViewDataSource, PickerView>(
               view, owner, [](PickerView& v, auto d) { v.setDataSource(d); });
  }
  // The most specific kind first: a table is also a scroll view.
  return tryConnect<TextFieldDelegate, TextField>(
             view, owner, [](TextField& v, auto d) { v.setDelegate(d); }) ||
         tryConnect<TextViewDelegate, TextView>(
             view, owner, [](TextView& v, auto d) { v.setDelegate(d); }) ||
         tryConnect<TableViewDelegate, TableView>(
             view, owner, [](TableView& v, auto d) { v.setDelegate(d); }) ||
         (!dynamic_cast<TableView*>(&view) &&
          tryConnect<ScrollViewDelegate, ScrollView>(
              view, owner, [](ScrollView& v, auto d) { v.setDelegate(d); })) ||
         tryConnect<PickerViewDelegate, PickerView>(
             view, owner, [](PickerView& v, auto d) { v.setDelegate(d); }) ||
         tryConnect<SearchBarDelegate, SearchBar>(
             view, owner, [](SearchBar& v, auto d) { v.setDelegate(d); }) ||
         tryConnect<WebViewDelegate, WebView>(
             view, owner, [](WebView& v, auto d) { v.setDelegate(d.lock()); });
}

// Reads [x, y, width, height] in that order, so [10, 80, 300, 40] is a 300 by 40 rectangle at (10,
// 80). Another shape gives a default Rect, but applyCommon has already refused such frames with an
// error.
Rect rectOf(const Value& v) {
  if (!v.is_array() || v.size() != 4) return {};
  return {platform::asDouble(v[0]), platform::asDouble(v[1]), platform::asDouble(v[2]),
          platform::asDouble(v[3])};
}

// An unknown word falls back to left alignment without an error, unlike the names that go through
// lookupEnum.
TextAlignment alignmentOf(const std::string& s) {
  if (s == "center") return TextAlignment::Center;
  if (s == "right") return TextAlignment::Right;
  if (s == "justified") return TextAlignment::Justified;
  return TextAlignment::Left;
}

// Leaves out untouched when the key is missing. Callers pass uninitialised variables, so they must
// call fail on false before reading the result.
template <class E>
bool lookupEnum(const std::map<std::string, E>& table, const std::string& key, E& out) {
  auto it = table.find(key);
  if (it == table.end()) return false;
  out = it->second;
  return true;
}

// Names in this and the following tables match exactly, case included: "url" is found, "URL" is
// not. A name added here becomes valid in layouts at once, since applyKind rejects whatever the
// table lacks.
const std::map<std::string, KeyboardType> kKeyboards = {
    {"default", KeyboardType::Default}, {"asciiCapable", KeyboardType::ASCIICapable},
    {"numbersAndPunctuation", KeyboardType::NumbersAndPunctuation}, {"url", KeyboardType::URL},
    {"numberPad", KeyboardType::NumberPad}, {"phonePad", KeyboardType::PhonePad},
    {"namePhonePad", KeyboardType::NamePhonePad}, {"emailAddress", KeyboardType::EmailAddress},
    {"decimalPad", KeyboardType::DecimalPad}};

const std::map<std::string, ReturnKeyType> kReturnKeys = {
    {"default", ReturnKeyType::Default}, {"go", ReturnKeyType::Go}, {"next", ReturnKeyType::Next},
    {"search", ReturnKeyType::Search}, {"send", ReturnKeyType::Send}, {"done", ReturnKeyType::Done}};

const std::map<std::string, BorderStyle> kBorders = {{"none", BorderStyle::None},
                                                     {"line", BorderStyle::Line},
                                                     {"bezel", BorderStyle::Bezel},
                                                     {"roundedRect", BorderStyle::RoundedRect}};

const std::map<std::string, ViewMode> kViewModes = {{"never", ViewMode::Never},
                                                    {"whileEditing", ViewMode::WhileEditing},
                                                    {"unlessEditing", ViewMode::UnlessEditing},
                                                    {"always", ViewMode::Always}};

// The values are flag bits for Control::addTarget. A key of "actions" is looked up as a whole, so
// one entry names one event and two events need two entries.
const std::map<std::string, unsigned> kEvents = {
    {"touchDown", kTouchDown},           {"touchUpInside", kTouchUpInside},
    {"touchUpOutside", kTouchUpOutside}, {"valueChanged", kValueChanged},
    {"editingDidBegin", kEditingDidBegin}, {"editingChanged", kEditingChanged},
    {"editingDidEnd", kEditingDidEnd},   {"editingDidEndOnExit", kEditingDidEndOnExit}};

// The values are bits that applyCommon combines with OR, so the order of names in a layout does
// not matter and a repeated name changes nothing.
const std::map<std::string, unsigned> kAutoresizing = {
    {"flexibleLeftMargin", kFlexibleLeftMargin}, {"flexibleWidth", kFlexibleWidth},
    {"flexibleRightMargin", kFlexibleRightMargin}, {"flexibleTopMargin", kFlexibleTopMargin},
    {"flexibleHeight", kFlexibleHeight}, {"flexibleBottomMargin", kFlexibleBottomMargin}};

const std::map<std::string, ContentMode> kContentModes = {
    {"scaleToFill", ContentMode::ScaleToFill}, {"scaleAspectFit", ContentMode::ScaleAspectFit},
    {"scaleAspectFill", ContentMode::ScaleAspectFill}, {"center", ContentMode::Center},
    {"top", ContentMode::Top}, {"left", ContentMode::Left}};

// Callers check that the key is present first, since text that parseColor refuses ends the load.
// The message quotes both the key and the text.
Color Loader::color(const Value& node, const char* key, const std::string& path) const {
  Color c;
  std::string text = platform::stringOf(node, key);
  if (!parseColor(text, c)) fail(path, std::string("bad colour for ") + key + ": " + text);
  return c;
}

// Returns null both for a missing key and for a name that Image::named cannot resolve. Callers
// skip null, so a misspelt image name leaves the view without that image instead of stopping the
// load.
std::shared_ptr<const Image> Loader::image(const Value& node, const char* key) const {
  std::string name = platform::stringOf(node, key);
  if (name.empty()) return nullptr;
  return Image::named(name);
}

// Accepts a bare number or an object. With a bold fallback of size 17, "font": 14 gives size 14
// and stays bold, because just the size is replaced.
Font Loader::font(const Value& node, const Font& fallback) const {
  const Value* f = platform::member(node, "font");
  if (!f) return fallback;
  Font out = fallback;
  if (f->is_number()) {
    out.size = platform::asDouble(*f);
    return out;
  }
  // In the object form a missing size comes from the fallback, but a missing "bold" means not
  // bold: {"size": 14} on a bold fallback gives a regular 14.
  out.size = platform::doubleOf(*f, "size", fallback.size);
  out.bold = platform::boolOf(*f, "bold", false);
  return out;
}

// Built-in kinds are compared first, so a factory registered under a name such as "label" is never
// reached. Choices that are constructor arguments, the button type and the table style, are read
// here because applyKind comes too late for them.
std::shared_ptr<View> Loader::make(const std::string& kind, const Value& node,
                                   const std::string& path) {
  if (kind == "view") return std::make_shared<View>();
  if (kind == "label") return std::make_shared<Label>();
  if (kind == "button") return std::make_shared<Button>(
      platform::stringOf(node, "buttonType") == "system" ? ButtonType::System : ButtonType::Custom);
  if (kind == "textField") return std::make_shared<TextField>();
  if (kind == "textView") return std::make_shared<TextView>();
  if (kind == "imageView") return std::make_shared<ImageView>();
  if (kind == "scrollView") return std::make_shared<ScrollView>();
  if (kind == "tableView")
    return std::make_shared<TableView>(platform::stringOf(node, "style") == "grouped"
                                           ? TableViewStyle::Grouped
                                           : TableViewStyle::Plain);
  if (kind == "webView") return std::make_shared<WebView>();
  if (kind == "switch") return std::make_shared<Switch>();
  if (kind == "slider") return std::make_shared<Slider>();
  if (kind == "stepper") return std::make_shared<Stepper>();
  if (kind == "segmentedControl") return std::make_shared<SegmentedControl>();
  if (kind == "pageControl") return std::make_shared<PageControl>();
  if (kind == "activityIndicator") return std::make_shared<ActivityIndicatorView>();
  if (kind == "pickerView") return std::make_shared<PickerView>();
  if (kind == "datePicker") return std::make_shared<DatePicker>();
  if (kind == "searchBar") return std::make_shared<SearchBar>();
  if (kind == "toolbar") return std::make_shared<Toolbar>();
  // The factory is copied out under the lock and called after the lock is released. A factory may
  // therefore register further kinds or load another layout itself; with the lock held, that would
  // lock the same mutex twice on one thread.
  ViewFactory factory;
  {
    std::lock_guard lock(extraKindsMutex());
    auto it = extraKinds().find(kind);
    if (it != extraKinds().end()) factory = it->second;
  }
  // Also reached when the registry holds an empty function for the kind.
  if (!factory) fail(path, "unknown view kind \"" + kind + "\"");
  auto view = factory(node);
  if (!view) fail(path, "could not make a \"" + kind + "\"");
  return view;
}

// Most settings are guarded by a check for the key, so a missing key keeps the value the
// constructor or factory chose. Setting them unconditionally would wipe the defaults of registered
// view classes.
void Loader::applyCommon(View& view, const Value& node, const std::string& path) {
  if (const Value* f = platform::member(node, "frame")) {
    if (!f->is_array() || f->size() != 4) fail(path, "frame must be [x, y, width, height]");
    view.setFrame(rectOf(*f));
  }
  if (platform::has(node, "tag")) view.setTag(platform::intOf(node, "tag"));
  if (platform::has(node, "name")) view.setName(platform::stringOf(node, "name"));
  // Comes after "name", so when a node has both, the view ends up named after its outlet.
  if (platform::has(node, "outlet")) view.setName(platform::stringOf(node, "outlet"));
  if (platform::has(node, "hidden")) view.setHidden(platform::boolOf(node, "hidden"));
  if (platform::has(node, "alpha")) view.setAlpha(platform::doubleOf(node, "alpha"));
  if (platform::has(node, "backgroundColor")) view.setBackgroundColor(color(node, "backgroundColor", path));
  if (platform::has(node, "cornerRadius")) view.layer().cornerRadius = platform::doubleOf(node, "cornerRadius");
  if (platform::has(node, "borderWidth")) view.layer().borderWidth = platform::doubleOf(node, "borderWidth");
  if (platform::has(node, "borderColor")) view.layer().borderColor = color(node, "borderColor", path);
  if (platform::has(node, "clipsToBounds")) view.setClipsToBounds(platform::boolOf(node, "clipsToBounds"));
  if (platform::has(node, "userInteractionEnabled"))
    view.setUserInteractionEnabled(platform::boolOf(node, "userInteractionEnabled"));
  if (platform::has(node, "contentMode")) {
    ContentMode m;
    if (!lookupEnum(kContentModes, platform::stringOf(node, "contentMode"), m))
      fail(path, "unknown contentMode");
    view.setContentMode(m);
  }
  if (const Value* masks = platform::member(node, "autoresizing")) {
    // Starts from zero, so the list replaces the view's mask instead of adding to it.
    // ["flexibleWidth", "flexibleHeight"] gives exactly those two bits, and an empty list clears
    // the mask.
    unsigned mask = 0;
    for (const auto& m : *masks) {
      unsigned bit;
      if (!lookupEnum(kAutoresizing, platform::asString(m), bit))
        fail(path, "unknown autoresizing \"" + platform::asString(m) + "\"");
      mask |= bit;
    }
    view.setAutoresizingMask(mask);
  }
}

// Picks the first class in the chain that the view is an instance of and reads the keys of that
// class alone. The test is on the object, not on the "kind" text, so a registered view derived
// from Label also gets the label keys. When one class derives from another, the derived one must
// be tested first. Views matching no branch, such as a plain View, take nothing from here.
void Loader::applyKind(View& view, const Value& node, const std::string& path) {
  if (auto* label = dynamic_cast<Label*>(&view)) {
    // Set without checking for the key, so a text that a factory put into its own label subclass
    // is replaced even if the node has no "text".
    label->setText(platform::stringOf(node, "text"));
    // The label's current font is the fallback, so a node without "font" gets back the font it
    // already had.
    label->setFont(font(node, label->font()));
    if (platform::has(node, "textColor")) label->setTextColor(color(node, "textColor", path));
    if (platform::has(node, "alignment")) label->setTextAlignment(alignmentOf(platform::stringOf(node, "alignment")));
    if (platform::has(node, "lines")) label->setNumberOfLines(platform::intOf(node, "lines"));
  } else if (auto* button = dynamic_cast<Button*>(&view)) {
    // Titles and images without a state argument set the button's default; the highlighted and
    // selected variants are separate keys and are passed on only when given.
    if (platform::has(node, "title")) button->setTitle(platform::stringOf(node, "title"));
    if (platform::has(node, "highlightedTitle"))
      button->setTitle(platform::stringOf(node, "highlightedTitle"), kStateHighlighted);
    if (platform::has(node, "selectedTitle"))
      button->setTitle(platform::stringOf(node, "selectedTitle"), kStateSelected);
    if (platform::has(node, "titleColor")) button->setTitleColor(color(node, "titleColor", path));
    if (platform::has(node, "font")) button->setTitleFont(font(node, button->titleFont()));
    if (auto i = image(node, "image")) button->setImage(i);
    if (auto i = image(node, "highlightedImage")) button->setImage(i, kStateHighlighted);
    if (auto i = image(node, "selectedImage")) button->setImage(i, kStateSelected);
    if (auto i = image(node, "backgroundImage")) button->setBackgroundImage(i);
    if (auto i = image(node, "highlightedBackgroundImage")) button->setBackgroundImage(i, kStateHighlighted);
    if (auto i = image(node, "selectedBackgroundImage")) button->setBackgroundImage(i, kStateSelected);
    if (platform::has(node, "enabled")) button->setEnabled(platform::boolOf(node, "enabled"));
    if (platform::has(node, "selected")) button->setSelected(platform::boolOf(node, "selected"));
  } else if (auto* field = dynamic_cast<TextField*>(&view)) {
    field->setText(platform::stringOf(node, "text"));
    field->setPlaceholder(platform::stringOf(node, "placeholder"));
    field->setFont(font(node, field->font()));
    if (platform::has(node, "textColor")) field->setTextColor(color(node, "textColor", path));
    if (platform::has(node, "alignment")) field->setTextAlignment(alignmentOf(platform::stringOf(node, "alignment")));
    if (platform::has(node, "secure")) field->setSecureTextEntry(platform::boolOf(node, "secure"));
    if (platform::has(node, "enabled")) field->setEnabled(platform::boolOf(node, "enabled"));
    // This and the three enum keys after it are strict: a missing key keeps the field's own
    // setting, but a name outside the table stops the load.
    if (platform::has(node, "keyboardType")) {
      KeyboardType k;
      if (!lookupEnum(kKeyboards, platform::stringOf(node, "keyboardType"), k)) fail(path, "unknown keyboardType");
      field->setKeyboardType(k);
    }
    if (platform::has(node, "returnKeyType")) {
      ReturnKeyType r;
      if (!lookupEnum(kReturnKeys, platform::stringOf(node, "returnKeyType"), r)) fail(path, "unknown returnKeyType");
      field->setReturnKeyType(r);
    }
    if (platform::has(node, "borderStyle")) {
      BorderStyle b;
      if (!lookupEnum(kBorders, platform::stringOf(node, "borderStyle"), b)) fail(path, "unknown borderStyle");
      field->setBorderStyle(b);
    }
    if (platform::has(node, "clearButtonMode")) {
      ViewMode m;
      if (!lookupEnum(kViewModes, platform::stringOf(node, "clearButtonMode"), m)) fail(path, "unknown clearButtonMode");
      field->setClearButtonMode(m);
    }
  } else if (auto* textView = dynamic_cast<TextView*>(&view)) {
    textView->setText(platform::stringOf(node, "text"));
    textView->setFont(font(node, textView->font()));
    if (platform::has(node, "editable")) textView->setEditable(platform::boolOf(node, "editable"));
    if (platform::has(node, "textColor")) textView->setTextColor(color(node, "textColor", path));
  } else if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
    if (auto i = image(node, "image")) imageView->setImage(i);
  } else if (auto* table = dynamic_cast<TableView*>(&view)) {
    // Tables are caught before the scroll view branch because a table is a scroll view too. As a
    // result "contentSize" and "pagingEnabled" have no effect on a table.
    if (platform::has(node, "rowHeight")) table->setRowHeight(platform::doubleOf(node, "rowHeight"));
  } else if (auto* scroll = dynamic_cast<ScrollView*>(&view)) {
    // A value that is not a two-element list is passed over silently, whereas a malformed "frame"
    // is an error.
    if (const Value* size = platform::member(node, "contentSize"); size && size->is_array() && size->size() == 2)
      scroll->setContentSize({platform::asDouble((*size)[0]), platform::asDouble((*size)[1])});
    if (platform::has(node, "pagingEnabled")) scroll->setPagingEnabled(platform::boolOf(node, "pagingEnabled"));
  } else if (auto* toggle = dynamic_cast<Switch*>(&view)) {
    toggle->setOn(platform::boolOf(node, "on"));
  } else if (auto* slider = dynamic_cast<Slider*>(&view)) {
    // The bounds go in before the value, so setValue runs against the final range. With "maximum":
    // 100 and "value": 50, the 50 is set once 100 is in force. The stepper below keeps the same
    // order.
    if (platform::has(node, "minimum")) slider->setMinimumValue(platform::doubleOf(node, "minimum"));
    if (platform::has(node, "maximum")) slider->setMaximumValue(platform::doubleOf(node, "maximum"));
    if (platform::has(node, "value")) slider->setValue(platform::doubleOf(node, "value"));
  } else if (auto* stepper = dynamic_cast<Stepper*>(&view)) {
    if (platform::has(node, "minimum")) stepper->setMinimumValue(platform::doubleOf(node, "minimum"));
    if (platform::has(node, "maximum")) stepper->setMaximumValue(platform::doubleOf(node, "maximum"));
    if (platform::has(node, "step")) stepper->setStepValue(platform::doubleOf(node, "step"));
    if (platform::has(node, "value")) stepper->setValue(platform::doubleOf(node, "value"));
  } else if (auto* segments = dynamic_cast<SegmentedControl*>(&view)) {
    if (const Value* titles = platform::member(node, "segments")) {
      // Inserting at the current count appends, so segments keep the order of the list. The
      // selection is set afterwards, when the index refers to segments that exist.
      for (const auto& t : *titles)
        segments->insertSegmentWithTitle(platform::asString(t), segments->numberOfSegments());
    }
    if (platform::has(node, "selected")) segments->setSelectedSegmentIndex(platform::intOf(node, "selected"));
  } else if (auto* pages = dynamic_cast<PageControl*>(&view)) {
    // The page count comes first so that "current" is set on a control that already has its pages.
    if (platform::has(node, "pages")) pages->setNumberOfPages(platform::intOf(node, "pages"));
    if (platform::has(node, "current")) pages->setCurrentPage(platform::intOf(node, "current"));
  } else if (auto* spinner = dynamic_cast<ActivityIndicatorView*>(&view)) {
    if (platform::boolOf(node, "animating")) spinner->startAnimating();
  } else if (auto* search = dynamic_cast<SearchBar*>(&view)) {
    search->setPlaceholder(platform::stringOf(node, "placeholder"));
  } else if (auto* datePicker = dynamic_cast<DatePicker*>(&view)) {
    // A missing or unknown mode gives date and time; just "date" and "time" select something else.
    std::string mode = platform::stringOf(node, "mode", "dateAndTime");
    datePicker->setDatePickerMode(mode == "date"   ? DatePickerMode::Date
                                  : mode == "time" ? DatePickerMode::Time
                                                   : DatePickerMode::DateAndTime);
  }
}

// Runs after the keys have been applied, so the owner receives a view that is already configured,
// though its subviews are not attached yet.
void Loader::connect(const std::shared_ptr<View>& view, const Value& node,
                     const std::string& path) {
  if (platform::has(node, "outlet")) {
    std::string outlet = platform::stringOf(node, "outlet");
    // Two checks give two messages: the first catches a name the owner does not declare, the
    // second an outlet that refuses this view.
    if (!owner_.hasOutlet(outlet)) fail(path, "unknown outlet \"" + outlet + "\" of " + owner_.className());
    if (!owner_.connectOutlet(outlet, view))
      fail(path, "outlet \"" + outlet + "\" cannot hold a " + view->kind());
  }
  if (const Value* actions = platform::member(node, "actions")) {
    auto* control = dynamic_cast<Control*>(view.get());
    // Targets belong to Control, so a label or plain view with "actions" is an error even if the
    // list is empty.
    if (!control) fail(path, "actions on a view that is not a control");
    for (const auto& [event, action] : actions->items()) {
      unsigned bits;
      if (!lookupEnum(kEvents, event, bits)) fail(path, "unknown event \"" + event + "\"");
      std::string name = platform::asString(action);
      // Action names are checked while loading, so a misspelt one shows up when the screen is
      // built and not at the first tap. The action is also resolved here, through actionNamed, and
      // handed to the control along with its name.
      if (!owner_.hasAction(name)) fail(path, "unknown action \"" + name + "\" of " + owner_.className());
      control->addTarget(&owner_, name, bits, owner_.actionNamed(name));
    }
  }
  for (const char* key : {"delegate", "dataSource"}) {
    if (!platform::has(node, key)) continue;
    // "owner" is the one accepted value; a layout cannot name another view or object as the
    // delegate.
    if (platform::stringOf(node, key) != "owner") fail(path, std::string(key) + " must be \"owner\"");
    if (!connectToOwner(*view, key, owner_))
      fail(path, owner_.className() + " is not a " + key + " for a " + view->kind());
  }
}

// Handles one node and then recurses into its children, parents first and siblings in list order.
// An exception from a deeper node passes through all levels, so the caller gets either a whole
// tree or none. Connections already made on the owner are not undone.
std::shared_ptr<View> Loader::build(const Value& node, const std::string& path) {
  if (!node.is_object()) fail(path, "a view must be an object");
  // A node without "kind" becomes a plain view, which suits simple containers.
  std::string kind = platform::stringOf(node, "kind", "view");
  auto view = make(kind, node, path);
  applyCommon(*view, node, path);
  applyKind(*view, node, path);
  connect(view, node, path);
  if (const Value* subs = platform::member(node, "subviews")) {
    if (!subs->is_array()) fail(path, "subviews must be a list");
    for (std::size_t i = 0; i < subs->size(); ++i) {
      // The child's index is added to the path: the third child of the root's second child is
      // "view/1/2". Counting starts at zero.
      view->addSubview(build((*subs)[i], path + "/" + std::to_string(i)));
    }
  }
  return view;
}

}  // namespace

// Writes to out only on success, so a caller's default survives a malformed text.
bool parseColor(const std::string& text, Color& out) {
  if (text == "clear") {
    out = Color::clear();
    return true;
  }
  // rfind with position 0 tests for a prefix without searching the whole text. The prefix is 8
  // characters long, so "pattern:paper" looks up the image "paper".
  if (text.rfind("pattern:", 0) == 0) {
    auto image = Image::named(text.substr(8));
    if (!image) return false;
    out = Color::withPattern(image);
    return true;
  }
  // A "#" plus three or four pairs of hex digits. Checking the length first makes sure that the
  // indexing below stays inside the text.
  if (text.size() != 7 && text.size() != 9) return false;
  if (text[0] != '#') return false;
  // Alpha starts at 255, so a text with just three pairs is opaque.
  unsigned v[4] = {0, 0, 0, 255};
  // i counts digits after the "#", two for each component. For "#FF000080" it takes 0, 2, 4 and 6
  // and fills v with 255, 0, 0 and 128.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    std::string byte = text.substr(i + 1, 2);
    char* end = nullptr;
    unsigned long n = std::strtoul(byte.c_str(), &end, 16);
    // strtoul stops at the first character it cannot use. In "1G" it stops after one, end falls
    // short of two characters and the text is refused.
    if (end != byte.c_str() + 2) return false;
    v[i / 2] = static_cast<unsigned>(n);
  }
  // Colour components stay on the 0 to 255 scale while alpha becomes a fraction: 128 turns into
  // about 0.5.
  out = Color::rgb255(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                      v[3] / 255.0);
  return true;
}

// Registering a kind again replaces the earlier factory. Views that were already made are
// unaffected; later loads use the new one. Register before loading a layout that names the kind.
void registerViewKind(const std::string& kind, ViewFactory factory) {
  std::lock_guard lock(extraKindsMutex());
  extraKinds()[kind] = std::move(factory);
}

// Uses just the "view" member of the document and ignores other top-level keys. The same word
// starts the paths in error messages.
std::shared_ptr<View> loadInterface(const Value& document, ViewController& owner,
                                    const std::string& fileName) {
  const Value* root = platform::member(document, "view");
  if (!root) throw InterfaceError(fileName + ": no \"view\"");
  Loader loader(owner, fileName);
  return loader.build(*root, "view");
}

// Missing, unreadable and unparsable files give different messages. They name the file by its
// short form, "layouts/" plus name plus ".json", and not by the resolved path.
std::shared_ptr<View> loadInterfaceFile(const std::string& name, ViewController& owner) {
  auto path = platform::Bundle::main()->pathForResource(name, "json", "layouts");
  std::string file = "layouts/" + name + ".json";
  if (!path) throw InterfaceError(file + ": no such interface file");
  auto text = platform::readFile(*path);
  if (!text) throw InterfaceError(file + ": cannot be read");
  auto doc = platform::parseJson(*text);
  if (!doc) throw InterfaceError(file + ": not valid JSON");
  return loadInterface(*doc, owner, file);
}

}  // namespace ui
