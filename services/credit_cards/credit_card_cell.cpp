/*
 * Fills a card row from a ModelBankCard, with the bank picture chosen by the same function as in
 * UserSwipeCardController.
 */
#include "services/credit_cards/credit_card_cell.h"

#include "app/widgets/utils.h"
#include "checkout/user_swipe_card_controller.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/models/model_bank_card.h"

std::string bankIconName(const std::string& bankId) { return UserSwipeCardController::bankLogoName(bankId); }

CreditCardCell::CreditCardCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("iconView", iconView);
  declarePart("bankNameLbl", bankNameLbl);
  declarePart("cardNoLbl", cardNoLbl);
  declarePart("nameLbl", nameLbl);
}

// A part that is not bound is skipped. Cells are reused, so each bound part is overwritten on
// every call and nothing of the previous card remains.
void CreditCardCell::setcardInfo(const ModelBankCard& card) {
  if (nameLbl) nameLbl->setText(card.cardUserName());
  if (cardNoLbl) cardNoLbl->setText(Utils::newCardString(card.cardCardNo()));
  if (iconView) iconView->setImage(ui::Image::named(bankIconName(card.bankId())));
}
