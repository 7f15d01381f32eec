/*
 * Checks how an answer's labelled texts, such as "手续费|0.50", become the plain fields of a
 * ModelTransaction, while the whole answer is kept in data.
 */
#include "server/models/model_transaction.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

TEST(ModelTransactionTest, EachFieldIsTheTextAfterTheBar) {
  const Value answer = {{"amount", "总金额|100.50"}, {"bizAmount", "交易金额|100.00"},
                        {"fee", "手续费|0.50"},      {"localDate", "日期|2024-05-06 10:00"},
                        {"transName", "消费"},       {"status", "状态|成功|已清算"},
                        {"payType", 3},              {"orderId", "O1"}};
  ModelTransaction t = ModelTransaction::transactionWithString(answer);
  EXPECT_EQ(t.totalMoney, "100.50");
  EXPECT_EQ(t.money, "100.00");
  EXPECT_EQ(t.handlerFee, "0.50");
  EXPECT_EQ(t.date, "2024-05-06 10:00");
  // The source keys differ from the field names: apply is read from transName, and account from
  // status.
  EXPECT_EQ(t.apply, "") << "no bar";
  EXPECT_EQ(t.account, "成功|已清算") << "after the first bar";
  EXPECT_EQ(t.transNo, "") << "not a text with a bar";
  EXPECT_EQ(t.orderNo, "");
  EXPECT_EQ(t.data, answer);

  // Missing keys give empty texts, not an error.
  ModelTransaction empty = ModelTransaction::transactionWithString(Value::object());
  EXPECT_EQ(empty.totalMoney, "");
  EXPECT_EQ(empty.data, Value::object());
}

}  // namespace
