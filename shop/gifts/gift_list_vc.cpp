/*
 * Shows either the sent or the received gift packs, as giftListType says, and opens a pack's
 * detail. Sent packs take one row each and are opened by selecting the row; received packs stand
 * two to a row and report taps through itemPressed. A received pack that is not yet opened is
 * first opened at the server, and its record waits in openings_ until that request ends. On
 * success the detail is pushed and the pack in arrayReceiveData is replaced by its opened form.
 */
#include "shop/gifts/gift_list_vc.h"

#include "app/screens/ui_view_controller_varda.h"
#include "app/widgets/layout_cell.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "shop/gifts/gift_pack.h"
#include "shop/gifts/receive_detail_gift_vc.h"
#include "shop/gifts/received_gift_cell.h"
#include "shop/gifts/sent_gift_cell.h"
#include "shop/gifts/sent_gift_detail_vc.h"

namespace {

constexpr double kSentRowHeight = 60;
constexpr double kReceivedRowHeight = 120;
constexpr double kUnselectDelay = 0.5;

// A value that is not an array counts as no packs, so the table stays empty and the index tests
// against this count fail.
int giftCount(const platform::Value& list) { return list.is_array() ? static_cast<int>(list.size()) : 0; }

}  // namespace

GiftListVC::GiftListVC() = default;

// giftListType has to be set before the view loads, because the title is chosen here once. The
// table gets weak pointers to this screen, which itself owns the table.
void GiftListVC::viewDidLoad() {
  setTitle(giftListType == kSentList ? "送出的红包" : "收到的红包");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  detailData = platform::Value::object();

  tableView = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
  tableView->setName("tableView");
  tableView->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  auto self = std::static_pointer_cast<GiftListVC>(shared_from_this());
  tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
  tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
  // An empty footer: no separator lines below the last row.
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView->setTableFooterView(footer);
  view()->addSubview(tableView);
}

// Received packs are paired with the count rounded up: 5 packs give (5 + 1) / 2 = 3 rows, 4 give 2
// and none give 0.
int GiftListVC::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  if (giftListType == kSentList) return giftCount(arraySentData);
  return (giftCount(arrayReceiveData) + 1) / 2;
}

std::optional<double> GiftListVC::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return giftListType == kSentList ? kSentRowHeight : kReceivedRowHeight;
}

std::shared_ptr<ui::TableViewCell> GiftListVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                              const ui::IndexPath& indexPath) {
  const int row = indexPath.row;
  if (giftListType == kSentList) {
    auto cell = std::dynamic_pointer_cast<SentGiftCell>(
        table.dequeueReusableCellWithIdentifier(SentGiftCell::kReuseIdentifier));
    if (!cell) cell = LayoutCell::fromLayout<SentGiftCell>("SentGiftCell");
    cell->setItem(arraySentData.at(static_cast<std::size_t>(row)));
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<ReceivedGiftCell>(
      table.dequeueReusableCellWithIdentifier(ReceivedGiftCell::kReuseIdentifier));
  if (!cell) cell = LayoutCell::fromLayout<ReceivedGiftCell>("ReceivedGiftCell");
  // A reused cell may still show two packs, so both places are hidden before the existing ones are
  // filled. With 5 packs, row 2 covers indexes 4 and 5; 5 is out of range and its place stays
  // hidden.
  cell->hideItems();
  cell->obj = std::static_pointer_cast<GiftListVC>(shared_from_this());
  const int count = giftCount(arrayReceiveData);
  for (int position = 0; position < 2; ++position) {
    const int index = 2 * row + position;
    if (index < count) cell->setItemElement(index, position, arrayReceiveData.at(static_cast<std::size_t>(index)));
  }
  return cell;
}

// Selecting a row of received packs opens nothing, since the packs in it are controls of their
// own. The highlight is removed after the delay in both lists, and the weak pointer lets the
// screen go away in the meantime.
void GiftListVC::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (giftListType == kSentList && indexPath.row < giftCount(arraySentData)) {
    auto detail = std::make_shared<SentGiftDetailVC>();
    detail->dicData = arraySentData.at(static_cast<std::size_t>(indexPath.row));
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
  }
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  platform::performAfterDelay(this, "unselectCell:", kUnselectDelay, [weak, indexPath] {
    if (auto self = std::static_pointer_cast<GiftListVC>(weak.lock())) self->unselectCell(indexPath);
  });
}

void GiftListVC::unselectCell(const ui::IndexPath& indexPath) {
  if (tableView) tableView->deselectRowAtIndexPath(indexPath, true);
}

// The control's tag is the index of the pack in arrayReceiveData, not a row number. The block
// captures the screen strongly, so it lives until the block has run, and the block reads the tag
// member at that moment.
void GiftListVC::itemPressed(ui::Control& item) {
  tag = item.tag();
  if (tag < 0 || tag >= giftCount(arrayReceiveData)) return;
  auto self = std::static_pointer_cast<GiftListVC>(shared_from_this());
  platform::performOnMain([self] { self->showAppViewController(self->arrayReceiveData.at(static_cast<std::size_t>(self->tag))); },
                          true);
}

// An opened pack goes straight to its detail with no request. Any other pack has to be accepted by
// the server first, and its detail is pushed in requestFinished.
void GiftListVC::showAppViewController(const platform::Value& record) {
  if (GiftPack::isOpened(record)) {
    giftDetailVC = std::make_shared<ReceiveDetailGiftVC>();
    giftDetailVC->dicData = record;
    if (auto nav = navigationController()) nav->pushViewController(giftDetailVC, true);
    return;
  }
  auto request = PyConn::AsyncRequest(
      std::static_pointer_cast<GiftListVC>(shared_from_this()), PyConn::baseUrl(),
      {{"application", "QKOpenGiftBag"},
       {"giftId", GiftPack::field(record, "bagid")},
       {"intoAccountTime", GiftPack::field(record, "planonintoaccountdate")},
       {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
       {"obj_loading", "发送请求中,请稍候..."}});
  detailData = record;
  // Without a request there is no answer to wait for, so nothing is recorded in openings_.
  if (!request) return;
  request->setTimeout(kOpeningTimeout);
  // Keyed by request, so when several packs are being opened each answer finds its own record;
  // detailData holds only the latest one.
  openings_[request.get()] = record;
}

// Dropping the entry matters because the key is a bare address: a later request could be allocated
// at the same place and be matched with the old record.
void GiftListVC::requestFailed(const std::shared_ptr<net::Request>& request) { openings_.erase(request.get()); }

// Answers to requests that are not in openings_ are ignored without a message.
void GiftListVC::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto asked = openings_.find(request.get());
  if (asked == openings_.end()) return;
  // The record is moved out before the erase destroys the entry, and the entry goes before the
  // checks below, so a refused opening leaves nothing behind either.
  const platform::Value record = std::move(asked->second);
  openings_.erase(asked);

  auto answer = parseRequest(request);
  if (!answer) return showErrorMsg("网络错误，请稍后重试");
  // Both the code and the application name have to match; otherwise the pack stays unopened in the
  // list and the server's text is shown.
  if (platform::stringOf(*answer, "respCode") != "0000" ||
      platform::stringOf(*answer, "application") != "QKOpenGiftBag")
    return showErrorMsg(platform::stringOf(*answer, "respDesc"));

  // The detail shows the pack as it was listed.
  giftDetailVC = std::make_shared<ReceiveDetailGiftVC>();
  giftDetailVC->dicData = record;
  if (auto nav = navigationController()) nav->pushViewController(giftDetailVC, true);
  // showErrorMsg carries the success message here as well.
  showErrorMsg("礼包打开成功");
  // The pack is looked up again by its bagid, not by the index that was tapped, so it is found
  // even if the list has changed since. Only the first match is replaced, and the reload then
  // draws it as opened.
  const std::string bagid = GiftPack::field(record, "bagid");
  for (auto& pack : arrayReceiveData) {
    if (GiftPack::field(pack, "bagid") == bagid) {
      pack = GiftPack::opened(pack);
      break;
    }
  }
  tableView->reloadData();
}
