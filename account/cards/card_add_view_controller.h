// "新增预付卡": binds a prepaid card by its number and card password
// ("UserCardBind"; the card password travels as typed inside the signed
// envelope). After a good bind the card list below has already asked for
// its cards again when this screen goes, 2 s later.
#pragma once

#include <memory>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/table_view.h"

class LongNumberField;
namespace ui {
class Button;
class Control;
class ImageView;
class TextField;
}  // namespace ui

class CardAddViewController : public OrinViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
 public:
  // How long "添加成功" shows before the screen goes.
  static constexpr double kAddedSeconds = 2;

  // Built from the interface file "CardAddViewController".
  CardAddViewController();

  std::shared_ptr<LongNumberField> cardNumberTxt;
  std::shared_ptr<ui::TextField> cardPwdTxt;
  // The table's two rows, holding the number and the password.
  std::shared_ptr<ui::TableViewCell> cardCell;
  std::shared_ptr<ui::TableViewCell> pwdCell;
  std::shared_ptr<ui::TableView> infoTbl;
  std::shared_ptr<ui::Button> submitBtn;
  // The fields' backgrounds.
  std::vector<std::shared_ptr<ui::ImageView>> bgviews;

  void viewDidLoad() override;

  // Checks the number and the password, then binds the card.
  void submitBtnClick(ui::Control& sender);
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleUserCardBind(const platform::Value& answer);
  // Pops the screen, animated.
  void returnToParent();

  int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  // The layout's two rows, moved into cardCell and pwdCell.
  std::shared_ptr<ui::View> cardRow_, pwdRow_;
  std::shared_ptr<ui::ImageView> cardBg_, pwdBg_;
};
