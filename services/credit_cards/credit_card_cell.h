// The row of a bound bank card in the credit-card list, the payee list and
// the withdrawal-card list: bank icon, holder and masked number. The bank
// name label keeps what the interface file gives it.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"

class ModelBankCard;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class CreditCardCell : public LayoutCell {
 public:
  explicit CreditCardCell(std::string reuseIdentifier = {});

  std::shared_ptr<ui::ImageView> iconView;
  std::shared_ptr<ui::Label> bankNameLbl;
  std::shared_ptr<ui::Label> cardNoLbl;
  std::shared_ptr<ui::Label> nameLbl;

  // Holder, number as "6222****7890" and the card's bank icon.
  void setcardInfo(const ModelBankCard& card);
};

// The picture of a bank's cards: "bank_<id>.jpg" when there is one for an
// id of letters and digits, else "bank_default.jpg".
std::string bankIconName(const std::string& bankId);
