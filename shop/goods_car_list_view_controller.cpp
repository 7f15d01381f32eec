/*
 * Shows the shared selection as a table, the total in section 0 and one row per entry in section
 * 1, and writes stepper changes and deletions straight back into it. The row number ties the parts
 * together: it goes into the stepper's tag, comes back in the handler and serves as the index in
 * the selection. Because a removal can move other entries to new indexes, both ways of changing
 * the selection end in a reload, which hands out fresh tags and recomputes the total.
 */
#include "shop/goods_car_list_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/label.h"
#include "shop/goods_edit_cell.h"

GoodsCarListViewController::GoodsCarListViewController()
    : OrinViewController("GoodsCarListViewController") {
  declareOutlet("tableView", tableView);
}

void GoodsCarListViewController::viewDidLoad() {
  setTitle("购物车");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The table methods dereference selectDic unchecked, so a cart opened without a selection gets
  // an empty one here.
  if (!selectDic) selectDic = std::make_shared<GoodsSelection>();
  tableView->setTableFooterView(std::make_shared<ui::View>());
}

void GoodsCarListViewController::changeGoodsCount(ui::Control& sender) {
  auto* stepper = dynamic_cast<ui::Stepper*>(&sender);
  // A negative tag would turn into a huge index in the cast below.
  if (!stepper || stepper->tag() < 0) return;
  const auto index = static_cast<std::size_t>(stepper->tag());
  // Quantities are stored as whole-number text, so a value of 3 becomes "3".
  if (stepper->value() > 0) {
    selectDic->setQuantityAt(index, platform::format("%0.0f", stepper->value()));
  } else {
    selectDic->removeAt(index);
  }
  tableView->reloadData();
}

int GoodsCarListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  return section == 0 ? 1 : static_cast<int>(selectDic->size());
}

std::shared_ptr<ui::TableViewCell> goodsTotalCell(const GoodsSelection& selection) {
  auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->textLabel()->setTextColor(ui::Color::rgb255(255, 0, 0));
  // The amount is in fen and is cast before dividing, so 1250 shows as 12.50 and not 12.00.
  cell->textLabel()->setText(
      platform::format("总金额：￥%0.2f元", static_cast<double>(selection.amount()) / 100));
  return cell;
}

std::shared_ptr<ui::TableViewCell> GoodsCarListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.section == 0) return goodsTotalCell(*selectDic);
  auto cell = GoodsEditCell::load();
  const auto* entry = selectDic->at(static_cast<std::size_t>(indexPath.row));
  if (!entry) return cell;
  cell->countLabel->setText(platform::format("%@件", entry->second));
  cell->setElements(entry->first);
  cell->stepperBtn->setValue(platform::text::doubleValue(entry->second));
  cell->stepperBtn->setTag(indexPath.row);
  // The handler holds only a weak pointer, so a stepper never keeps the cart alive and does
  // nothing once it is gone.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  cell->stepperBtn->addTarget(
      this, "changeGoodsCount:", ui::kValueChanged, [weak](ui::Control& sender) {
        if (auto self = std::static_pointer_cast<GoodsCarListViewController>(weak.lock()))
          self->changeGoodsCount(sender);
      });
  return cell;
}

bool GoodsCarListViewController::tableViewCanEditRowAtIndexPath(ui::TableView&,
                                                                const ui::IndexPath& indexPath) {
  return indexPath.section == 1;
}

void GoodsCarListViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    ui::TableView&, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete || indexPath.section != 1) return;
  selectDic->removeAt(static_cast<std::size_t>(indexPath.row));
  tableView->reloadData();
}

std::optional<double> GoodsCarListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  return indexPath.section == 0 ? 44 : GoodsEditCell::kHeight;
}
