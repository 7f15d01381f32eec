// The bank's state held by an outside writer (an operator's `sqlite3` in
// the middle of a write) longer than the bank waits for it, five seconds:
// a payment that comes meanwhile is answered as crowded (0098), nothing
// moved, and the same payment sent again once the state is free is
// carried out once.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/payserver/raw_request_fixture.h"

namespace state_held_elsewhere {

using raw_request::build;
using raw_request::Reply;

// An outside connection that holds the state's write lock while it lives,
// as `sqlite3 FILE` does between "BEGIN IMMEDIATE" and its end.
class OutsideWriter {
 public:
  explicit OutsideWriter(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
      holds_ = sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~OutsideWriter() {
    if (holds_) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  OutsideWriter(const OutsideWriter&) = delete;
  OutsideWriter& operator=(const OutsideWriter&) = delete;
  bool holds() const { return holds_; }

 private:
  sqlite3* db_ = nullptr;
  bool holds_ = false;
};

class StateHeldElsewhereTest : public raw_request::RawRequestTest {};

TEST_F(StateHeldElsewhereTest, APaymentWhileAnOutsideWriterHoldsTheStateIsCrowdedAndMovesNothing) {
  const std::string stateFile = env.dataRoot() + "/payserver.db";
  server.stop();
  PayServerProcess::Options options;
  options.stateFile = stateFile;
  ASSERT_TRUE(server.start(options)) << server.lastError();
  addUser();
  const std::string token = signIn();
  const std::string orderId = registerOrder(token, "100");
  const std::string code = requestCode(token);
  const std::int64_t before = balance();
  const std::string unpaid = orderStatus(orderId);
  const raw_request::Envelope payment = balancePayment(token, orderId, "100", code);

  {
    OutsideWriter writer(stateFile);
    ASSERT_TRUE(writer.holds());
    Reply crowded = post(build(payment));
    EXPECT_EQ(crowded.status, 200);
    EXPECT_EQ(crowded.fields["application"], "TivoxAcctPay.Rsp");
    EXPECT_EQ(crowded.fields["respCode"], "0098") << crowded.body;
    EXPECT_EQ(crowded.fields["respDesc"], "系统繁忙，未扣款，请稍后重试");
    EXPECT_EQ(lastLog()["problem"], "the state was held elsewhere too long");
  }
  EXPECT_EQ(balance(), before) << "nothing moved";
  EXPECT_EQ(orderStatus(orderId), unpaid);

  // The client sends it again under its numbering, written anew: carried
  // out now, once, with the same code.
  Reply paid = post(build(writtenAnew(payment)));
  EXPECT_EQ(paid.fields["respCode"], "0000") << paid.body;
  EXPECT_EQ(balance(), before - 100);
  EXPECT_NE(orderStatus(orderId), unpaid);
  Reply repeat = post(build(writtenAnew(payment)));
  EXPECT_EQ(repeat.body, paid.body) << "answered with its first answer";
  EXPECT_EQ(balance(), before - 100);
}

}  // namespace state_held_elsewhere
