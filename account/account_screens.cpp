/*
 * Fills the registry that ui::createScreen reads, pairing each screen class with the text it is
 * asked for by. pushAccountScreen and replaceWithAccountScreen look screens up by that text at run
 * time, so this has to run before they are used; an unregistered name gets the not-ready message
 * and no screen. The cells and the password field register their view kinds through functions of
 * their own, called from the same place.
 */
#include "account/account_screens.h"

#include "account/cards/card_add_view_controller.h"
#include "account/cards/card_balance_view_controller.h"
#include "account/cards/card_manager_view_controller.h"
#include "account/cards/yf_card_cell.h"
#include "account/centre/passport_view_controller.h"
#include "account/bank/bank_branch_select_view_controller.h"
#include "account/bank/bank_card_account_view_controllers.h"
#include "account/bank/card_cell.h"
#include "account/bank/bank_select_view_controller.h"
#include "account/bank/region_select_view_controllers.h"
#include "account/bank/wd_city_view_controller.h"
#include "account/bank/with_protocol_view_controller.h"
#include "account/bank/withdraw_card_add_view_controller.h"
#include "account/centre/personal_sec_view_controller.h"
#include "account/centre/message_view_controller.h"
#include "account/centre/more_view_controller.h"
#include "account/centre/notice_cell.h"
#include "account/centre/personal_view_controller.h"
#include "account/centre/points_pages.h"
#include "account/centre/public_notice_view_controller.h"
#include "account/centre/trade_list_cell.h"
#include "account/centre/trade_record_view_controller.h"
#include "account/realname/check_real_name_controller.h"
#include "account/realname/photo_example_view_controller.h"
#include "account/realname/senior_certification_view_controller.h"
#include "account/realname/text_cell.h"
#include "account/realname/upload_photo_view_controller.h"
#include "account/realname/userinfo_view_controller.h"
#include "account/realname/withdraw_user_info_view_controller.h"
#include "account/signin/find_password_view_controller.h"
#include "account/signin/login_view_controller.h"
#include "account/signin/register_view_controller.h"
#include "account/signin/reset_password_view_controller.h"
#include "account/signin/security_password_field.h"
#include "account/withdrawal/withdraw_card_table_view_controller.h"
#include "account/withdrawal/withdraw_next_view_controller.h"
#include "account/withdrawal/withdraw_view_controller.h"
#include "platform/ui/class_registry.h"

// The type and the text of a registration are independent: the compiler checks the class but not
// the spelling. A wrong text still builds and shows itself when the screen is asked for, as
// kAccountScreenNotReady. A new screen needs its header included above and a line here with
// exactly the text its callers pass.
void registerAccountScreens() {
  // A view kind is named by text inside an interface file, so it has to be registered before a
  // file that uses it is loaded.
  registerSecurityPasswordFieldViewKind();
  ui::registerScreen<LoginViewController>("LoginViewController");
  ui::registerScreen<RegisterViewController>("RegisterViewController");
  ui::registerScreen<PersonalViewController>("PersonalViewController");
  ui::registerScreen<PersonalSecViewController>("PersonalSecViewController");
  ui::registerScreen<WithdrawUserInfoViewController>("WithdrawUserInfoViewController");
  ui::registerScreen<UploadPhotoViewController>("UploadPhotoViewController");
  ui::registerScreen<PhotoExampleViewController>("PhotoExampleViewController");
  ui::registerScreen<FindPasswordViewController>("FindPasswordViewController");
  ui::registerScreen<ResetPasswordViewController>("ResetPasswordViewController");
  ui::registerScreen<PassportViewController>("PassportViewController");
  ui::registerScreen<CheckRealNameController>("CheckRealNameController");
  ui::registerScreen<UserinfoViewController>("UserinfoViewController");
  ui::registerScreen<SeniorCertificationViewController>("SeniorCertificationViewController");
  registerTextCellViewKind();
  ui::registerScreen<WithdrawCardTableViewController>("WithdrawCardTableViewController");
  ui::registerScreen<WithdrawViewController>("WithdrawViewController");
  ui::registerScreen<WithdrawNextViewController>("WithdrawNextViewController");
  // BankAccountForm builds the bank, province, city and branch choosers with std::make_shared, so
  // its own buttons work without these names. The registrations serve callers that go by class
  // name.
  ui::registerScreen<BankSelectViewController>("BankSelectViewController");
  ui::registerScreen<ProvinceSelectViewController>("ProvinceSelectViewController");
  ui::registerScreen<CitySelectViewController>("CitySelectViewController");
  // Made by name, this chooser starts with empty bank, province and city ids. The caller has to
  // fill them in `configure`, or the screen reports the first one missing and leaves after a
  // second.
  ui::registerScreen<BankBranchSelectViewController>("BankBranchSelectViewController");
  ui::registerScreen<WDCityViewController>("WDCityViewController");
  ui::registerScreen<WithdrawCardAddViewController>("WithdrawCardAddViewController");
  ui::registerScreen<WithProtocolViewController>("WithProtocolViewController");
  registerTradeListCellViewKind();
  ui::registerScreen<TradeRecordViewController>("TradeRecordViewController");
  registerNoticeCellViewKind();
  ui::registerScreen<MessageViewController>("MessageViewController");
  ui::registerScreen<PublicNoticeViewController>("PublicNoticeViewController");
  ui::registerScreen<MoreViewController>("MoreViewController");
  ui::registerScreen<MyPointsViewController>("MyPointsViewController");
  ui::registerScreen<LectureList>("LectureList");
  ui::registerScreen<FeedBackViewController>("FeedBackViewController");
  ui::registerScreen<ContactUsViewController>("ContactUsViewController");
  ui::registerScreen<BankCardAddViewController>("BankCardAddViewController");
  // BankAccountForm::requestFinished passes this exact text after a successful bind. Change both
  // together, or a saved card ends in the not-ready message instead of the view screen.
  ui::registerScreen<BankCardInfoViewController>("BankCardInfoViewController");
  // BankCardInfoViewController::editBankCard makes this screen directly, because the card row has
  // to be handed over before its viewDidLoad reads it. A caller that goes by name must do the same
  // in `configure`.
  ui::registerScreen<BankCardUpdateViewController>("BankCardUpdateViewController");
  registerCardCellViewKind();
  registerYFCardCellViewKind();
  ui::registerScreen<CardManagerViewController>("CardManagerViewController");
  ui::registerScreen<CardAddViewController>("CardAddViewController");
  ui::registerScreen<CardBalanceViewController>("CardBalanceViewController");
}
