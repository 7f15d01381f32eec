// The game top-up form: one product of a game group, the game account
// typed twice and a count within the product's counts; the order is the
// unit price times the count in exact fen, paid by card or from the
// balance.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "services/top_ups/base_charge_view_controller.h"

class CustomTextField;
namespace ui {
class Button;
class Control;
class Label;
}  // namespace ui

class GameDetailViewController : public BaseChargeViewController {
 public:
  static constexpr const char* kMerchantId = "0003000002";
  static constexpr const char* kProductId = "0000000000";
  static constexpr const char* kMerchantName = "游戏充值";
  // A product whose unit price is no amount of yuan with at most two
  // decimals, or whose price for the count no order can hold.
  static constexpr const char* kBadPrice = "商品价格有误";

  GameDetailViewController();

  // The product row, set before the form loads.
  platform::Value gameDetailDic = platform::Value::object();
  std::shared_ptr<CustomTextField> desAccountTextField;
  std::shared_ptr<CustomTextField> desAccountTextField2;
  std::shared_ptr<ui::Label> priceLabel;
  std::shared_ptr<ui::Button> nextBtn;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The price, the placeholders and the first item of the counts.
  void initElements();
  // The product's counts.
  platform::Value customPickerSourceArray(CustomPickerView&) override;
  // The checks, then the order to the checkout.
  void submitAction(ui::Control& sender);
  // The message of the first check that fails, shown; true when none does.
  bool checkElements();

  // The fen of `count` units of `unitPrice` yuan, exactly; nothing when
  // the price is no positive amount or the product does not fit.
  static std::optional<std::int64_t> orderFen(const std::string& unitPrice, std::int64_t count);
};
