// What the user is told of payments in doubt: every text in one place, and
// the presenter that shows them (handed to the payments in doubt, which
// decide what is told and when). Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/models/payment_in_doubt.h"

// How the user learns of a doubt of a payment.
enum class DoubtTold {
  // Nothing: it is asked by its numbering at once, and the user hears
  // what that tells.
  Nothing,
  // The paying screen says what happened while it is on top (its own
  // words, else `screenText`); the payment is asked again at the next
  // chance.
  OnTheScreen,
  // A notice, wherever the user is (unknownText): what to do, or what
  // only the bank can tell.
  Notice,
};

// What a doubt tells: one row a doubt.
struct DoubtTelling {
  PaymentDoubt doubt;
  DoubtTold told;
  const char* screenText = nullptr;
  // Over the paying screen ("网络连接失败", as the connection shows it);
  // else the shell's short message.
  bool overTheScreen = false;
};

class PaymentNotices {
 public:
  // An order that its payment in doubt had paid.
  static constexpr const char* kOrderPaid = "订单已支付";
  // The outcome of a payment whose request could not be built, or could
  // not be written down, or whose journal cannot be read: it never left
  // the phone.
  static constexpr const char* kNotSent = "交易请求未能发出，未扣款";
  static constexpr const char* kNotWritten = "支付记录无法保存，交易请求未发出，未扣款，请检查手机存储空间";
  static constexpr const char* kJournalNotRead =
      "支付记录无法读取，交易请求未发出，未扣款。请检查手机存储空间，或联系客服";
  // What a paying screen shows when its payment's answer was lost: for
  // want of a connection, or an answer it could not read.
  static constexpr const char* kConnectionFailed = "网络连接失败";
  static constexpr const char* kAnswerUnreadable = "网络错误，请稍后重试";
  // The checkout's payment in doubt: its outcome is asked for first.
  static constexpr const char* kCheckoutOutcomeUnknown = "上一笔支付结果未知，请点击“下一步”获取结果";
  // The withdrawal's answer was lost: confirming again asks for its outcome.
  static constexpr const char* kWithdrawalOutcomeUnknown = "网络连接失败，提现结果未知，请再次点击“确认提款”获取结果";

  // What the user is told of a doubt (the one table of it).
  static const DoubtTelling& telling(PaymentDoubt why);

  // "支付￥25.00（手机充值，订单号 …）" or "提现￥100.00"; what is not
  // known is left out.
  static std::string describe(const PaymentInDoubt& payment);
  // The outcome, naming the amount and what was paid; `namePayer`: the
  // payer is not the user signed in, and is named by the masked number.
  static std::string outcomeText(const PaymentInDoubt& payment, const PaymentOutcome& outcome,
                                 bool namePayer = false);
  static std::string outcomeTitle(const PaymentInDoubt& payment, bool paid);
  // The outcome is not known yet, and what to do; `said`: the bank's words
  // where it refused the request.
  static std::string unknownText(const PaymentInDoubt& payment, PaymentDoubt why, const std::string& said = {});
  // Only the bank can tell the payment's outcome (`why`: Referred or
  // Unanswered): what numbers it, and how to reach the bank.
  static std::string bankOnlyText(const PaymentInDoubt& payment, PaymentDoubt why = PaymentDoubt::Referred);
  // Another payment of the same service waits for this one.
  static std::string waitingText(const PaymentInDoubt& payment);
  // The user left the screen: the outcome follows.
  static std::string outcomeFollowsText(const PaymentInDoubt& payment);
  // The stored record of the payment cannot be read whole; `payerSignedIn`:
  // it is being asked about now.
  static std::string unreadableText(const PaymentInDoubt& payment, bool payerSignedIn);
  // The journal's folder cannot be read (the payments it holds are not
  // known).
  static std::string journalUnreadableText();
  // Payments of another payer than the one signed in.
  static std::string otherPayerText(const std::string& payer, const std::vector<PaymentInDoubt>& payments);
  // The mobile number with its middle four digits hidden.
  static std::string maskedMobile(const std::string& mobileNo);

 private:
  // "。如有疑问请致电客服<hotline>", or nothing without a hotline.
  static std::string hotlineSentence();
};

// How the user is told: alerts, each closed by the person, and short
// notices that go by themselves.
class PaymentPresenter {
 public:
  // An alert shown.
  class Shown {
   public:
    virtual ~Shown() = default;
    // Takes the alert away while it is still shown (a notice that an
    // outcome has made untrue); its `closed` does not run.
    virtual void withdraw() = 0;
  };

  virtual ~PaymentPresenter() = default;
  // Shows an alert with one button ("确定"); `closed` runs once, when the
  // person closes it.
  virtual std::shared_ptr<Shown> alert(const std::string& title, const std::string& message,
                                       std::function<void()> closed = {}) = 0;
  virtual void notice(const std::string& text) = 0;

  // The platform's: alerts of their own, and the shell's short message.
  static std::shared_ptr<PaymentPresenter> alerts();
};
