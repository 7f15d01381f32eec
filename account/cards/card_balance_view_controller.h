// "余额": the balance of one prepaid card, or of the merged account.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"
#include "server/models/model_card.h"

class ZSLabel;

class CardBalanceViewController : public OrinViewController {
 public:
  // Built from the interface file "CardBalanceViewController".
  CardBalanceViewController();

  // The card shown; set before the screen shows.
  ModelCard card;
  // "￥%.2f" of the balance.
  std::shared_ptr<ZSLabel> balanceLabel;

  void setCard(const ModelCard& shown) { card = shown; }

  void viewDidLoad() override;
};
