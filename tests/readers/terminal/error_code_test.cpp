// The texts of the terminal's EMV kernel codes: the table itself (each code
// once, each with a message), the fallback for a code it does not list,
// and the words of the codes the card flow gives itself.
#include "readers/terminal/error_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

namespace {

bool errorCodeListed(std::int32_t code) {
  const auto listed = ErrorCode::listedCodes();
  return std::any_of(listed.begin(), listed.end(), [code](const ErrorCode::Entry& e) { return e.code == code; });
}

// Each code stands once, as a kernel's failure (below zero), with a message
// of its own that the lookup finds: a second entry of a code would never
// be shown.
TEST(TerminalErrorCodeTest, EachListedCodeStandsOnceWithItsMessage) {
  ASSERT_FALSE(ErrorCode::listedCodes().empty());
  std::set<std::int32_t> seen;
  for (const ErrorCode::Entry& entry : ErrorCode::listedCodes()) {
    SCOPED_TRACE(entry.code);
    EXPECT_TRUE(seen.insert(entry.code).second) << "listed twice";
    EXPECT_LT(entry.code, 0);
    ASSERT_NE(entry.message, nullptr);
    EXPECT_NE(std::string(entry.message), "");
    EXPECT_EQ(std::string(entry.message).rfind("error:", 0), std::string::npos);
    EXPECT_EQ(ErrorCode::showErrorMsg(entry.code), entry.message);
  }
}

// A code the table does not list, in a gap between its codes or outside
// them (success, a positive status, the PIN entry's own codes), shows its
// number.
TEST(TerminalErrorCodeTest, AnUnlistedCodeShowsItsNumber) {
  const auto listed = ErrorCode::listedCodes();
  const auto [lowest, highest] = std::minmax_element(
      listed.begin(), listed.end(), [](const ErrorCode::Entry& a, const ErrorCode::Entry& b) { return a.code < b.code; });
  int gaps = 0;
  for (std::int32_t code = lowest->code; code <= highest->code; ++code) {
    if (errorCodeListed(code)) continue;
    ++gaps;
    EXPECT_EQ(ErrorCode::showErrorMsg(code), "error:" + std::to_string(code));
  }
  EXPECT_GT(gaps, 0);
  for (std::int32_t code : {0, 5, -3000, -3002, -100000}) {
    EXPECT_FALSE(errorCodeListed(code)) << code;
    EXPECT_EQ(ErrorCode::showErrorMsg(code), "error:" + std::to_string(code));
  }
}

// The codes the card flow reports of its own, which the user is shown in
// these words: the exchange with the terminal failed, the card's data could
// not be read, the card was pulled out while the kernel generated its
// cryptogram.
TEST(TerminalErrorCodeTest, TheCardFlowsOwnCodesShowTheirWords) {
  EXPECT_EQ(ErrorCode::showErrorMsg(-1), "蓝牙数据错误");
  EXPECT_EQ(ErrorCode::showErrorMsg(-3), "获取icc数据错误");
  EXPECT_EQ(ErrorCode::showErrorMsg(-1803), "GAC指令错误，交易过程中,请勿拔卡，请重新交易");
}

}  // namespace
