// A tinted panel showing the server's help text for one key, sized to the
// text; it stands under a form or at the foot of a list.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
}  // namespace ui

// What a screen offering registration from a help panel answers: the
// panel's button was touched (its tag tells which, see the registration
// layout).
class registQBdelegte {
 public:
  virtual ~registQBdelegte() = default;
  virtual void registButtonAction(ui::Control& sender) = 0;
};

class ZRHELPView : public ui::View {
 public:
  // The panel for the help text of `textKey`: the given x, y and width,
  // the text's height plus 10 points above and below. Without a text for
  // the key, an empty transparent view of exactly `frame`. `autoHeight` is
  // accepted and ignored: the height always follows the text.
  static std::shared_ptr<ZRHELPView> create(ui::Rect frame, const std::string& textKey,
                                            bool autoHeight);

  // The registration layout: one numbered hint line with its button under
  // it, the panel as wide as `frame` and as high as what it holds. The
  // hint is "<index>. " followed by `tt`, or, when `tt` is empty, by the
  // registration hint "使用本服务需预先注册为<edition name>用户，注册请按".
  // `type` 0 makes the registration button "账户注册", any other type the
  // hotline button "拨打客服电话"; `buuton`, when not empty, is the
  // button's title instead. The button carries `type` as its tag, and a
  // touch on it goes to `delegte` (registButtonAction).
  static std::shared_ptr<ZRHELPView> create(ui::Rect frame, const std::string& tt,
                                            const std::string& buuton, int index, long type);

  // Puts the panel at `pos` (keeping its size) into `container`. A
  // scrolling container's content grows by how much the panel is taller
  // than `origSize` plus 20 points, if at all.
  void showIn(const std::shared_ptr<ui::View>& container, ui::Point pos, ui::Size origSize);

  // The text, and the stretched background picture behind it; none for a
  // key without text. The registration layout has a label and a button.
  const std::shared_ptr<ui::Label>& label() const { return label_; }
  const std::shared_ptr<ui::ImageView>& background() const { return background_; }
  const std::shared_ptr<ui::Button>& button() const { return button_; }

  std::weak_ptr<registQBdelegte> delegte;

  std::string kind() const override { return "helpPanel"; }

  static constexpr double kFontSize = 13;
  static constexpr double kMargin = 10;

 private:
  explicit ZRHELPView(ui::Rect frame);
  void build(const std::string& textKey);
  void buildRegistration(const std::string& tt, const std::string& buuton, int index, long type);

  std::shared_ptr<ui::Label> label_;
  std::shared_ptr<ui::ImageView> background_;
  std::shared_ptr<ui::Button> button_;
};
