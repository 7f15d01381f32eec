// A gift pack the user received, read-only: the amount, the sender, the
// days of sending, opening and crediting, the design and the wish.
#pragma once

#include <memory>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class ReceiveDetailGiftVC : public OrinViewController {
 public:
  ReceiveDetailGiftVC();

  // The pack shown, set before the view loads (an empty dictionary until then).
  platform::Value dicData = platform::Value::object();

  std::shared_ptr<ui::Label> labelMoney;
  std::shared_ptr<ui::Label> labelTele;
  std::shared_ptr<ui::Label> labelDateSend;
  std::shared_ptr<ui::Label> labelDate;
  std::shared_ptr<ui::Label> moneyArriveDate;
  std::shared_ptr<ui::Label> labelGiftWords;
  std::shared_ptr<ui::ImageView> giftLogobig;
  std::shared_ptr<ui::ImageView> giftWords;
  std::shared_ptr<ui::ImageView> giftWorsImage;
  // Captions whose texts come from the layout.
  std::shared_ptr<ui::Label> labelFrom;
  std::shared_ptr<ui::Label> moneyArriveDate2;
  std::shared_ptr<ui::Label> labeldate0;
  std::shared_ptr<ui::Label> labeldatesend0;

  void viewDidLoad() override;
  // The pack's pictures, labels and captions come on top of the view each
  // time the screen appears, and go when it disappears; they are kept, so
  // the screen shows the same when it appears again.
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Fills the labels and pictures from `dicData`, once, when the view loads.
  void initData();

 private:
  std::vector<std::shared_ptr<ui::View>> overlay() const;
};
