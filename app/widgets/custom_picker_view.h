// The list panel of the bottom-sheet pickers: one or more wheels fed by the
// delegate, with Cancel and Done on a bar above them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value_fwd.h"
#include "platform/ui/control.h"
#include "platform/ui/controls.h"

class CustomPickerView;
class PickerPanelBar;

class CustomPickerViewDelegate {
 public:
  virtual ~CustomPickerViewDelegate() = default;
  // One dictionary per wheel: key text -> value (a text, or a dictionary
  // whose "name" entry is the text shown).
  virtual platform::Value customPickerSourceArray(CustomPickerView& picker) = 0;
  // Done: the chosen key of each wheel and the value stored under it.
  virtual void customPickerViewKeysValues(CustomPickerView& picker,
                                          const std::vector<std::string>& keys,
                                          const platform::Value& values) = 0;
  // Optional: Cancel.
  virtual void customPickerViewHide(CustomPickerView& /*picker*/) {}
  // Optional: the bar's title; nothing when not implemented.
  virtual std::optional<std::string> customPickerViewTitle(CustomPickerView& /*picker*/) {
    return std::nullopt;
  }
  // Optional: rows ascend (true) or descend by the keys' numeric value;
  // nothing (not implemented) ascends.
  virtual std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView& /*picker*/) {
    return std::nullopt;
  }
  // Optional: the key whose row is chosen when the panel opens.
  virtual std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView& /*picker*/,
                                                                    int /*component*/) {
    return std::nullopt;
  }
};

class CustomPickerView : public ui::Control,
                         public ui::PickerViewDataSource,
                         public ui::PickerViewDelegate {
 protected:
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // 320 x 260 at the frame's origin, white.
  static std::shared_ptr<CustomPickerView> create(ui::Rect frame);
  CustomPickerView(Passkey, ui::Rect frame);
  ~CustomPickerView() override;

  std::shared_ptr<CustomPickerViewDelegate> delegate() const { return delegate_.lock(); }
  // Stores the delegate (not owned) and refreshes the wheels from it.
  void setDelegate(std::weak_ptr<CustomPickerViewDelegate> delegate);
  void refreshPickerView();

  // Cancel and Done.
  void leftItemAction();
  void rightItemAction();

  const std::shared_ptr<PickerPanelBar>& navigationBar() const { return bar_; }
  ui::NavigationItem& titleItem();
  const std::shared_ptr<ui::PickerView>& dataPickerView() const { return dataPickerView_; }
  const std::vector<std::vector<std::string>>& keysArray() const { return keysArray_; }
  const std::vector<std::size_t>& indexArray() const { return indexArray_; }

  // The wheel's data source and delegate.
  int numberOfComponentsInPickerView(ui::PickerView&) override;
  int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
  std::optional<std::string> pickerViewTitleForRowForComponent(ui::PickerView&, int row,
                                                               int component) override;
  void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int component) override;

  std::string kind() const override { return "picker panel"; }

 private:
  void build();

  std::weak_ptr<CustomPickerViewDelegate> delegate_;
  std::vector<platform::Value> dataArray_;
  std::vector<std::vector<std::string>> keysArray_;
  std::vector<std::size_t> indexArray_;
  std::shared_ptr<PickerPanelBar> bar_;
  std::shared_ptr<ui::PickerView> dataPickerView_;
};
