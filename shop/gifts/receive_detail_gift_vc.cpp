/*
 * Shows the record in `dicData` on a screen from a layout. The constructor binds the layout's
 * names to the fields, and loading the view fills them through initData. Each appearance then lays
 * the views of overlay() on the screen's view, and each disappearance takes them off again. A
 * record set after loading stays unseen until initData runs again.
 */
#include "shop/gifts/receive_detail_gift_vc.h"

#include "app/screens/ui_view_controller_varda.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shop/gifts/gift_pack.h"

ReceiveDetailGiftVC::ReceiveDetailGiftVC() : OrinViewController("ReceiveDetailGiftVC") {
  declareOutlet("labelMoney", labelMoney);
  declareOutlet("labelTele", labelTele);
  declareOutlet("labelDateSend", labelDateSend);
  declareOutlet("labelDate", labelDate);
  declareOutlet("moneyArriveDate", moneyArriveDate);
  declareOutlet("labelGiftWords", labelGiftWords);
  declareOutlet("giftLogobig", giftLogobig);
  declareOutlet("giftWords", giftWords);
  declareOutlet("giftWorsImage", giftWorsImage);
  declareOutlet("labelFrom", labelFrom);
  declareOutlet("moneyArriveDate2", moneyArriveDate2);
  declareOutlet("labeldate0", labeldate0);
  declareOutlet("labeldatesend0", labeldatesend0);
}

void ReceiveDetailGiftVC::viewDidLoad() {
  setTitle("收到的礼包");
  OrinViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::withPattern(ui::Image::named("viewBackImage.jpeg")));
  initBackTitle(*this, "back");
  if (giftLogobig) giftLogobig->setImage(ui::Image::named("giftLogobig.png"));
  if (giftWords) giftWords->setImage(ui::Image::named("giftWords.png"));
  initData();
}

// The labels and giftWorsImage are used without a null test, so the layout must supply them and
// the view must be loaded first.
void ReceiveDetailGiftVC::initData() {
  using GiftPack::field;
  labelMoney->setText(field(dicData, "bagamount") + "元");
  labelTele->setText(GiftPack::maskedMobile(field(dicData, "sender")));
  labelDateSend->setText(GiftPack::dayText(field(dicData, "sendbagdate")));
  // A pack without an opening day leaves labelDate with the text it already has; the crediting day
  // below is treated the same way.
  if (std::string opened = field(dicData, "openbagdate"); !opened.empty())
    labelDate->setText(GiftPack::dayText(opened));
  if (std::string planned = field(dicData, "planonintoaccountdate"); !planned.empty())
    moneyArriveDate->setText(GiftPack::dayText(planned));
  giftWorsImage->setImage(ui::Image::named(GiftPack::designPicture(dicData)));
  labelGiftWords->setText(GiftPack::wishText(dicData));
}

// The order matters: each view is added above the ones before it, so the two pictures come first
// and the labels lie over them.
std::vector<std::shared_ptr<ui::View>> ReceiveDetailGiftVC::overlay() const {
  // The wish label rides inside its background picture.
  return {giftLogobig,     giftWords,   labelMoney, labelTele, labelDateSend,   labelDate,
          moneyArriveDate, labelFrom,   moneyArriveDate2,      labeldate0,      labeldatesend0};
}

void ReceiveDetailGiftVC::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  for (const auto& v : overlay()) {
    if (v) view()->addSubview(v);
  }
}

// The fields share ownership of the views, so taking them from their parent does not destroy them
// and viewWillAppear can add them again.
void ReceiveDetailGiftVC::viewDidDisappear(bool animated) {
  for (const auto& v : overlay()) {
    if (v) v->removeFromSuperview();
  }
  OrinViewController::viewDidDisappear(animated);
}
