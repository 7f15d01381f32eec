// A spinner with a text beside it, sized for a navigation bar's title area.
#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace ui {
class ActivityIndicatorView;
class Label;
}  // namespace ui

class NVActivityView : public ui::View {
 protected:
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // 200 x 35 points at the origin.
  static std::shared_ptr<NVActivityView> create();
  // The spinner centred at (15, h/2), the label from x 15 to w - 15.
  static std::shared_ptr<NVActivityView> create(ui::Rect frame);
  NVActivityView(Passkey, ui::Rect frame);

  // The caller starts and stops the spinner and sets the label's text.
  const std::shared_ptr<ui::ActivityIndicatorView>& actView() const { return actView_; }
  void setActView(std::shared_ptr<ui::ActivityIndicatorView> v) { actView_ = std::move(v); }
  const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }
  void setTextLabel(std::shared_ptr<ui::Label> l) { textLabel_ = std::move(l); }

 private:
  void build();

  std::shared_ptr<ui::ActivityIndicatorView> actView_;
  std::shared_ptr<ui::Label> textLabel_;
};
