/*
 * Builds the Chinese sentences a user reads about a payment whose result is unknown or has just
 * become known, and shows them as alerts or short shell messages. PaymentsInDoubt looks up a doubt
 * in the table, asks for the matching text and passes it to the presenter. Sentences that name the
 * payment start from describe; bankOnlyText and the unaskable case of unreadableText avoid it,
 * because the kept details may be wrong or missing. The text functions keep no state and read the
 * hotline from the shell services at each call.
 */
#include "server/models/payment_notices.h"

#include <memory>
#include <utility>

#include "platform/foundation/format.h"
#include "platform/ui/alert.h"
#include "server/shell_services.h"

namespace {

// Amounts are kept in whole fen and become a double only for display: 2500 gives ￥25.00.
std::string noticeYuan(std::int64_t fen) { return platform::format("￥%0.2f", static_cast<double>(fen) / 100.0); }

class ShownAlert final : public PaymentPresenter::Shown {
 public:
  explicit ShownAlert(const std::shared_ptr<ui::ClosingAlertView>& alert) : alert_(alert) {}
  void withdraw() override {
    if (auto alert = alert_.lock()) alert->withdraw();
  }

 private:
  // Held weakly, so a record that keeps this handle does not keep the alert alive, and withdrawing
  // one already gone does nothing.
  std::weak_ptr<ui::ClosingAlertView> alert_;
};

class AlertPresenter final : public PaymentPresenter {
 public:
  std::shared_ptr<Shown> alert(const std::string& title, const std::string& message,
                               std::function<void()> closed) override {
    auto alert = std::make_shared<ui::ClosingAlertView>(title, message, "确定", std::move(closed));
    alert->show();
    return std::make_shared<ShownAlert>(alert);
  }
  void notice(const std::string& text) override {
    // Without a shell hook for short messages the notice is dropped silently.
    if (auto show = shellServices().showHUDmessage) show(text);
  }
};

}  // namespace

namespace {

// Rows are found by their doubt, not by position, but the first one is also the fallback of
// telling. Only the OnTheScreen rows carry a screenText; in the others it stays null.
constexpr DoubtTelling kTellings[] = {
    {.doubt = PaymentDoubt::Transport, .told = DoubtTold::OnTheScreen,
     .screenText = PaymentNotices::kConnectionFailed, .overTheScreen = true},
    {.doubt = PaymentDoubt::Unreadable, .told = DoubtTold::OnTheScreen,
     .screenText = PaymentNotices::kAnswerUnreadable, .overTheScreen = false},
    {.doubt = PaymentDoubt::Differs, .told = DoubtTold::Nothing},
    {.doubt = PaymentDoubt::Silent, .told = DoubtTold::Nothing},
    {.doubt = PaymentDoubt::SignIn, .told = DoubtTold::Notice},
    {.doubt = PaymentDoubt::Unexamined, .told = DoubtTold::Notice},
    {.doubt = PaymentDoubt::Refused, .told = DoubtTold::Notice},
    {.doubt = PaymentDoubt::Referred, .told = DoubtTold::Notice},
    {.doubt = PaymentDoubt::Unanswered, .told = DoubtTold::Notice},
};

}  // namespace

const DoubtTelling& PaymentNotices::telling(PaymentDoubt why) {
  for (const auto& row : kTellings) {
    if (row.doubt == why) return row;
  }
  // (Every doubt has its row: a test walks them.)
  return kTellings[0];
}

std::string PaymentNotices::describe(const PaymentInDoubt& p) {
  // An amount of zero or less counts as unknown and is left out; settled sets it to 0 when the
  // bank never confirmed the kept one.
  const std::string amount = p.amount > 0 ? noticeYuan(p.amount) : std::string();
  const PayKind& kind = p.kind();
  // Such a kind is named by its label and amount alone, even if a merchant or order is recorded.
  if (kind.numberedByFirstSending()) return std::string(kind.what) + amount;
  std::string what = !p.merchantName.empty() ? p.merchantName
                     : !p.merchantId.empty() ? "商户" + p.merchantId
                                             : std::string();
  // The comma goes in only after a merchant, so an order alone gives （订单号123） and nothing known
  // gives no brackets.
  if (!p.orderId.empty()) what += (what.empty() ? "" : "，") + std::string("订单号") + p.orderId;
  return std::string(kind.what) + amount + (what.empty() ? "" : "（" + what + "）");
}

std::string PaymentNotices::outcomeTitle(const PaymentInDoubt& p, bool paid) {
  return std::string(paid ? p.kind().paidTitle : p.kind().refusedTitle);
}

std::string PaymentNotices::outcomeText(const PaymentInDoubt& p, const PaymentOutcome& outcome, bool namePayer) {
  std::string said = outcomeTitle(p, outcome.paid);
  // A success is told as such; only an order paid earlier says so.
  if (!outcome.text.empty() && (!outcome.paid || outcome.text == kOrderPaid)) said += "，" + outcome.text;
  const std::string payer = namePayer && !p.payer.empty() ? "付款账户" + maskedMobile(p.payer) + "的" : std::string();
  return payer + describe(p) + "：" + said;
}

// The bank's words in said are used for Unexamined and Refused only.
std::string PaymentNotices::unknownText(const PaymentInDoubt& p, PaymentDoubt why, const std::string& said) {
  switch (why) {
    case PaymentDoubt::SignIn:
      return platform::format("%@的结果尚未获知，请以付款账户%@重新登录，登录后将告知结果", describe(p),
                              maskedMobile(p.payer));
    case PaymentDoubt::Unexamined:
      // The bank's own words say what to put right, where it gave them.
      if (!said.empty()) return said;
      return describe(p) + "的结果尚未获知，请校准手机时间后再获取结果";
    case PaymentDoubt::Refused:
      // The hotline sentence brings its own leading full stop, so this text must not end with one.
      return describe(p) + "的结果尚未获知：银行未受理本次查询" + (said.empty() ? "" : "（" + said + "）") +
             "，稍后将再次查询，获知后将告知您" + hotlineSentence();
    case PaymentDoubt::Referred:
    case PaymentDoubt::Unanswered:
      return bankOnlyText(p, why);
    case PaymentDoubt::Transport:
    case PaymentDoubt::Unreadable:
    case PaymentDoubt::Differs:
    case PaymentDoubt::Silent:
      break;
  }
  return describe(p) + "的结果尚未获知，网络恢复后将再次获取";
}

std::string PaymentNotices::bankOnlyText(const PaymentInDoubt& p, PaymentDoubt why) {
  // The amount and merchant kept may not be what the bank has: only what
  // numbers the payment is told.
  const std::string what(p.kind().what);
  // The order number and first sending time are optional, but the log number is written
  // unconditionally.
  std::string named = p.orderId.empty() ? std::string() : "订单号" + p.orderId + "，";
  named += "交易流水号" + p.transLogNo;
  if (!p.firstSentAt.empty()) named += "，发起时间" + p.firstSentAt;
  // Any doubt but Unanswered gets the wording that the phone's record and the bank's transaction
  // do not match.
  std::string text = "一笔" + what + "（" + named + "）的结果无法查询获知：" +
                     (why == PaymentDoubt::Unanswered ? "银行的答复未说明该笔" + what + "的结果。"
                                                      : std::string("手机上的记录与银行的交易不符。"));
  // An unset hotline hook and an empty hotline are treated alike: the user is sent to customer
  // service without a number.
  const std::string hotline = shellServices().hotline ? shellServices().hotline() : std::string();
  text += hotline.empty() ? "请联系客服" : "请致电客服" + hotline;
  return text + "，凭以上信息查询该笔" + what + "是否成功；在此之前您可以继续其他" + what;
}

std::string PaymentNotices::hotlineSentence() {
  const std::string hotline = shellServices().hotline ? shellServices().hotline() : std::string();
  return hotline.empty() ? "" : "。如有疑问请致电客服" + hotline;
}

std::string PaymentNotices::waitingText(const PaymentInDoubt& p) {
  return "上一笔" + describe(p) + "的结果尚未获知，正在获取，获知结果后才能再次" + std::string(p.kind().what);
}

std::string PaymentNotices::outcomeFollowsText(const PaymentInDoubt& p) {
  return describe(p) + "的结果尚未获知，获知后将告知您";
}

std::string PaymentNotices::unreadableText(const PaymentInDoubt& p, bool payerSignedIn) {
  const std::string what(p.kind().what);
  // Without what numbers it the payment cannot be asked about, so no later result is promised and
  // payerSignedIn plays no part.
  if (!p.askable()) {
    return "一笔" + what + "的记录无法读取，其结果未知。请在交易记录中查看该笔交易，如有疑问请联系客服";
  }
  std::string text = "一笔" + what + "的记录无法完整读取：" + describe(p) + "的结果尚未获知。";
  text += payerSignedIn ? "正在向银行查询，获知后将告知您"
                        : "请以付款账户" + maskedMobile(p.payer) + "登录，登录后将查询并告知结果";
  return text + "；在此之前同一服务暂不能再次" + what;
}

std::string PaymentNotices::journalUnreadableText() {
  return "支付记录无法读取，其中可能有结果尚未获知的支付。在记录恢复可读之前不能支付；恢复后将向银行查询并告知结果。"
         "请检查手机存储空间，如有疑问请联系客服";
}

std::string PaymentNotices::otherPayerText(const std::string& payer, const std::vector<PaymentInDoubt>& payments) {
  std::string what;
  // The descriptions are joined by 、 into one sentence, so all the payments passed must belong to
  // the one payer it names.
  for (const auto& p : payments) what += (what.empty() ? "" : "、") + describe(p);
  return platform::format("%@的结果尚未获知，请以付款账户%@登录，登录后将告知结果", what, maskedMobile(payer));
}

std::string PaymentNotices::maskedMobile(const std::string& mobileNo) {
  // The length is counted in bytes. Eleven keep the first three and last four, as in 138****1234;
  // any other length, empty included, is returned unmasked.
  if (mobileNo.size() != 11) return mobileNo;
  return mobileNo.substr(0, 3) + "****" + mobileNo.substr(7);
}

std::shared_ptr<PaymentPresenter> PaymentPresenter::alerts() { return std::make_shared<AlertPresenter>(); }
