/*
 * Shows one train order as a row whose look follows from its state text. initCellData copies the
 * record's fields into the labels, then groupOf looks the state up in a fixed table that supplies
 * the text colour and the background picture.
 */
#include "travel/trains/train_order_history_cell.h"

#include <array>

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace {

// The groups of the order states: their texts, the state's colour and the
// row's picture.
struct StateGroup {
  // Groups with three texts fill the fourth place with nullptr, which groupOf must skip before
  // comparing.
  std::array<const char*, 4> states;
  int red, green, blue;
  const char* picture;
};

constexpr StateGroup kStateGroups[] = {
    {{"新订单", "已支付", "申请退票", nullptr}, 242, 128, 35, "train_order_notyet.png"},
    {{"已失效", "已取消", "已退款", "已退票"}, 180, 180, 180, "train_order_cancel.png"},
    {{"已出票", "成交(有退票)", "成交", nullptr}, 116, 90, 158, "train_order_already.png"},
};

// Matches the whole text, so 成交 and 成交(有退票) need entries of their own. An unknown state gives
// null; other results point into the constant table and stay valid.
const StateGroup* groupOf(const std::string& state) {
  for (const auto& group : kStateGroups) {
    for (const char* text : group.states) {
      if (text && state == text) return &group;
    }
  }
  return nullptr;
}

}  // namespace

TrainOrderHistoryCell::TrainOrderHistoryCell(std::string reuseIdentifier)
    : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("trainNo", trainNo);
  declarePart("outCity", outCity);
  declarePart("arrayCity", arrayCity);
  declarePart("goTime", goTime);
  declarePart("toTime", toTime);
  declarePart("goDate", goDate);
  declarePart("state", state);
  declarePart("amount", amount);
}

void TrainOrderHistoryCell::initCellData(const platform::Value& order) {
  trainNo->setText(platform::stringOf(order, "TRAIN_NO"));
  outCity->setText(platform::stringOf(order, "DEP"));
  arrayCity->setText(platform::stringOf(order, "ARR"));
  goTime->setText(platform::stringOf(order, "GO_TIME"));
  toTime->setText(platform::stringOf(order, "TO_TIME"));
  goDate->setText(platform::stringOf(order, "GO_DATE"));
  state->setText(platform::stringOf(order, "STATE"));
  // The amount as the server wrote it.
  amount->setText(platform::format("￥%@", platform::stringOf(order, "AMOUNT")));
  // Reads the state back from its label, so the label has to be set first.
  const StateGroup* group = groupOf(state->text());
  if (!group) {
    // Keeps a reused row from showing the former order's picture.
    setBackgroundView(nullptr);
    return;
  }
  state->setTextColor(ui::Color::rgb255(group->red, group->green, group->blue));
  setBackgroundView(std::make_shared<ui::ImageView>(ui::Image::named(group->picture)));
}
