/*
 * Shows wheels of choices supplied by a delegate and reports the chosen keys on Done. Setting the
 * delegate runs refreshPickerView, which pulls the dictionaries, sorts their keys and picks the
 * opening rows. dataArray_, keysArray_ and indexArray_ run in parallel, one entry per wheel: the
 * dictionary, its sorted keys and the chosen row. The wheel callbacks read the first two and write
 * the third, and rightItemAction combines them into the answer.
 */
#include "app/widgets/custom_picker_view.h"

#include <algorithm>

#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/picker_panel_bar.h"
#include "app/widgets/ui_navigation_item_item.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

// Construction takes two steps because build calls shared_from_this, which works only once a
// shared_ptr owns the object.
std::shared_ptr<CustomPickerView> CustomPickerView::create(ui::Rect frame) {
  auto view = std::make_shared<CustomPickerView>(Passkey{}, frame);
  view->build();
  return view;
}

CustomPickerView::CustomPickerView(Passkey, ui::Rect frame)
    : ui::Control(ui::Rect{frame.x(), frame.y(), 320, 260}) {}

CustomPickerView::~CustomPickerView() = default;

void CustomPickerView::build() {
  setBackgroundColor(ui::Color::whiteColor());
  // The panel owns the bar, whose buttons hold these handlers; a strong reference in them would
  // form a cycle and keep the panel alive for good.
  std::weak_ptr<CustomPickerView> weak =
      std::static_pointer_cast<CustomPickerView>(shared_from_this());

  bar_ = std::make_shared<PickerPanelBar>(ui::Rect{0, 0, 320, 44});
  auto cancel = NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel,
                                                "leftItemAction:", [weak](ui::BarButtonItem&) {
                                                  if (auto self = weak.lock())
                                                    self->leftItemAction();
                                                });
  setLeftItem(bar_->item(), cancel);
  auto done = NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done,
                                              "rightItemAction:", [weak](ui::BarButtonItem&) {
                                                if (auto self = weak.lock())
                                                  self->rightItemAction();
                                              });
  bar_->item().setRightBarButtonItem(done);
  addSubview(bar_);
  bar_->reload();

  dataPickerView_ = std::make_shared<ui::PickerView>(ui::Rect{0, 44, 320, 216});
  dataPickerView_->setShowsSelectionIndicator(true);
  auto self = std::static_pointer_cast<CustomPickerView>(shared_from_this());
  dataPickerView_->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
  dataPickerView_->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
  addSubview(dataPickerView_);
}

ui::NavigationItem& CustomPickerView::titleItem() { return bar_->item(); }

void CustomPickerView::setDelegate(std::weak_ptr<CustomPickerViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  refreshPickerView();
}

void CustomPickerView::refreshPickerView() {
  auto delegate = delegate_.lock();
  if (!delegate) return;
  // The delegate may drop its last reference to the panel during one of the calls below; this one
  // keeps the object valid until the method returns.
  auto keep = shared_from_this();

  if (auto title = delegate->customPickerViewTitle(*this)) {
    titleItem().setTitle(*title);
    bar_->reload();
  }

  const platform::Value source = delegate->customPickerSourceArray(*this);
  std::vector<platform::Value> wheels;
  // A source that is not an array counts as having no wheels.
  if (source.is_array()) wheels.assign(source.begin(), source.end());
  // Keys are rebuilt and the wheels reloaded only when the data differs, so the sort direction is
  // also asked for only then.
  if (wheels != dataArray_) {
    dataArray_ = std::move(wheels);
    keysArray_.clear();
    const bool increase = delegate->customPickerViewItemIsIncrease(*this).value_or(true);
    for (const auto& wheel : dataArray_) {
      std::vector<std::string> keys;
      // A wheel that is not a dictionary still gets an empty key list, which keeps keysArray_ in
      // step with dataArray_.
      if (wheel.is_object()) {
        for (const auto& [key, value] : wheel.items()) keys.push_back(key);
      }
      // Keys are compared as numbers, so "9" comes before "10" when ascending, where text order
      // would reverse them. Keys of equal value keep the order in which the dictionary lists them.
      std::stable_sort(keys.begin(), keys.end(),
                       [increase](const std::string& a, const std::string& b) {
                         const float va = platform::text::floatValue(a);
                         const float vb = platform::text::floatValue(b);
                         return increase ? va < vb : va > vb;
                       });
      keysArray_.push_back(std::move(keys));
    }
    dataPickerView_->reloadAllComponents();
  }

  // Every wheel opens on row 0 unless the delegate names a key of it.
  indexArray_.assign(keysArray_.size(), 0);
  for (std::size_t i = 0; i < keysArray_.size(); ++i) {
    auto key = delegate->customPickerViewKeyInComponent(*this, static_cast<int>(i));
    // No key, an empty key or one not found in the wheel leaves row 0 chosen.
    if (!key || key->empty()) continue;
    const auto& keys = keysArray_[i];
    auto found = std::find(keys.begin(), keys.end(), *key);
    if (found == keys.end()) continue;
    indexArray_[i] = static_cast<std::size_t>(found - keys.begin());
    dataPickerView_->selectRow(static_cast<int>(indexArray_[i]), static_cast<int>(i), true);
  }
}

void CustomPickerView::leftItemAction() {
  // Hiding may make the delegate release the panel, so it is held until the call returns.
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->customPickerViewHide(*this);
}

// Collects keys and values in wheel order, so values[i] belongs to keys[i]. One empty wheel stops
// the whole report, while a panel with no wheels at all reports two empty lists.
void CustomPickerView::rightItemAction() {
  auto delegate = delegate_.lock();
  if (!delegate) return;
  auto keep = shared_from_this();
  std::vector<std::string> keys;
  platform::Value values = platform::Value::array();
  for (std::size_t i = 0; i < keysArray_.size(); ++i) {
    // A wheel without entries has nothing chosen: nothing to report.
    if (i >= indexArray_.size() || indexArray_[i] >= keysArray_[i].size()) return;
    const std::string& key = keysArray_[i][indexArray_[i]];
    keys.push_back(key);
    values.push_back(dataArray_[i][key]);
  }
  delegate->customPickerViewKeysValues(*this, keys, values);
}

int CustomPickerView::numberOfComponentsInPickerView(ui::PickerView&) {
  return static_cast<int>(keysArray_.size());
}

int CustomPickerView::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
  if (component < 0 || static_cast<std::size_t>(component) >= keysArray_.size()) return 0;
  return static_cast<int>(keysArray_[component].size());
}

std::optional<std::string> CustomPickerView::pickerViewTitleForRowForComponent(ui::PickerView&,
                                                                               int row,
                                                                               int component) {
  if (component < 0 || static_cast<std::size_t>(component) >= keysArray_.size())
    return std::nullopt;
  const auto& keys = keysArray_[component];
  if (row < 0 || static_cast<std::size_t>(row) >= keys.size()) return std::nullopt;
  // The row indexes the sorted keys, and the key then finds the value; the dictionary's own order
  // plays no part.
  const platform::Value* value = platform::member(dataArray_[component], keys[row]);
  if (!value) return std::nullopt;
  if (value->is_object()) return platform::stringOf(*value, "name");
  return platform::textOf(*value);
}

void CustomPickerView::pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int component) {
  // A negative row is refused because it would wrap to a huge number in the unsigned index. The
  // upper bound is not tested here but in rightItemAction, before the index is used.
  if (component < 0 || static_cast<std::size_t>(component) >= indexArray_.size() || row < 0) return;
  indexArray_[component] = static_cast<std::size_t>(row);
}
