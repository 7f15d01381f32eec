#include "server/models/payment_notices.h"

#include <memory>

#include "platform/foundation/format.h"
#include "platform/ui/alert.h"
#include "server/shell_services.h"

namespace {

std::string noticeYuan(std::int64_t fen) { return platform::format("￥%0.2f", static_cast<double>(fen) / 100.0); }

void showPaymentAlert(const std::string& title, const std::string& message) {
  std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
}

void showPaymentNotice(const std::string& text) {
  if (auto notice = shellServices().showHUDmessage) notice(text);
}

}  // namespace

std::string PaymentNotices::describe(const PaymentInDoubt& p) {
  const std::string amount = p.amount > 0 ? noticeYuan(p.amount) : std::string();
  if (p.isWithdrawal()) return "提现" + amount;
  std::string what = !p.merchantName.empty() ? p.merchantName
                     : !p.merchantId.empty() ? "商户" + p.merchantId
                                             : std::string();
  if (!p.orderId.empty()) what += (what.empty() ? "" : "，") + std::string("订单号") + p.orderId;
  return "支付" + amount + (what.empty() ? "" : "（" + what + "）");
}

std::string PaymentNotices::outcomeTitle(const PaymentInDoubt& p, bool paid) {
  if (p.isWithdrawal()) return paid ? "提现成功" : "提现失败";
  return paid ? "交易成功" : "交易失败";
}

std::string PaymentNotices::outcomeText(const PaymentInDoubt& p, const PaymentOutcome& outcome) {
  std::string said = outcomeTitle(p, outcome.paid);
  // A success is told as such; only an order paid earlier says so.
  if (!outcome.text.empty() && (!outcome.paid || outcome.text == kOrderPaid)) said += "，" + outcome.text;
  return describe(p) + "：" + said;
}

std::string PaymentNotices::unknownText(const PaymentInDoubt& p, PaymentDoubt why) {
  switch (why) {
    case PaymentDoubt::SignIn:
      return platform::format("%@的结果尚未获知，请以付款账户%@重新登录，登录后将告知结果", describe(p),
                              maskedMobile(p.payer));
    case PaymentDoubt::Unexamined:
      return describe(p) + "的结果尚未获知，请校准手机时间后再获取结果";
    case PaymentDoubt::Transport:
    case PaymentDoubt::Unreadable:
      break;
  }
  return describe(p) + "的结果尚未获知，网络恢复后将再次获取";
}

std::string PaymentNotices::waitingText(const PaymentInDoubt& p) {
  return "上一笔" + describe(p) + "的结果尚未获知，正在获取，获知结果后才能再次" +
         (p.isWithdrawal() ? "提现" : "支付");
}

std::string PaymentNotices::outcomeFollowsText(const PaymentInDoubt& p) {
  return describe(p) + "的结果尚未获知，获知后将告知您";
}

std::string PaymentNotices::unreadableText(const PaymentInDoubt& p, bool payerSignedIn) {
  const std::string what = p.isWithdrawal() ? "提现" : "支付";
  if (!p.askable()) {
    return "一笔" + what + "的记录无法读取，其结果未知。请在交易记录中查看该笔交易，如有疑问请联系客服";
  }
  std::string text = "一笔" + what + "的记录无法完整读取：" + describe(p) + "的结果尚未获知。";
  text += payerSignedIn ? "正在向银行查询，获知后将告知您"
                        : "请以付款账户" + maskedMobile(p.payer) + "登录，登录后将查询并告知结果";
  return text + "；在此之前同一服务暂不能再次" + what;
}

std::string PaymentNotices::maskedMobile(const std::string& mobileNo) {
  if (mobileNo.size() != 11) return mobileNo;
  return mobileNo.substr(0, 3) + "****" + mobileNo.substr(7);
}

void PaymentNotices::tellOutcome(const PaymentInDoubt& p, const PaymentOutcome& outcome) {
  showPaymentAlert(outcomeTitle(p, outcome.paid), outcomeText(p, outcome));
}

void PaymentNotices::tellDoubt(const PaymentInDoubt& p, PaymentDoubt why, const platform::Value* answer) {
  // A transfer that failed is asked again at the next chance: nothing to do.
  if (why == PaymentDoubt::SignIn) showPaymentAlert("提示", unknownText(p, why));
  if (why == PaymentDoubt::Unexamined) {
    const std::string said = answer ? platform::stringOf(*answer, "respDesc") : std::string();
    showPaymentAlert("提示", said.empty() ? unknownText(p, why) : said);
  }
}

void PaymentNotices::tellWaiting(const PaymentInDoubt& p, bool needsPayer) {
  showPaymentAlert("提示", needsPayer ? unknownText(p, PaymentDoubt::SignIn) : waitingText(p));
}

void PaymentNotices::tellOutcomeFollows(const PaymentInDoubt& p, bool needsPayer) {
  showPaymentNotice(needsPayer ? unknownText(p, PaymentDoubt::SignIn) : outcomeFollowsText(p));
}

void PaymentNotices::tellUnreadable(const PaymentInDoubt& p, bool payerSignedIn) {
  showPaymentAlert("提示", unreadableText(p, payerSignedIn));
}

void PaymentNotices::tellOtherPayer(const std::string& payer, const std::vector<PaymentInDoubt>& payments) {
  std::string what;
  for (const auto& p : payments) what += (what.empty() ? "" : "、") + describe(p);
  showPaymentAlert("提示", platform::format("%@的结果尚未获知，请以付款账户%@登录，登录后将告知结果", what,
                                     maskedMobile(payer)));
}
