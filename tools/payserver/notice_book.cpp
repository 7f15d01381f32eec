/*
 * Serves the public notices from a fixed table and builds a user's personal messages afresh from
 * the user's record on each call. Both lists are written oldest first and pass through
 * newestFirstAfter, which drops the codes the caller is past and turns the order round. Nothing is
 * stored here, so what a user has already seen is known only from the code given.
 */
#include "tools/payserver/notice_book.h"

#include <cstdint>
#include <iterator>

namespace payserver {

// ---- Notices and personal messages ----

namespace {

// The notices published so far, oldest first.
const Notice kNotices[] = {
    {"00000101", "1", "系统升级公告",
     "为提升服务质量，我司将于2024年3月10日0:00至4:00进行系统升级，期间充值、转账等交易暂停，"
     "给您带来不便，敬请谅解。",
     "20240301090000"},
    {"00000102", "1", "五一假期客服时间调整",
     "5月1日至5月5日客服热线服务时间调整为9:00至18:00，其余时间请通过在线客服留言。",
     "20240425100000"},
    {"00000103", "1", "关于防范电信诈骗的提示",
     "我司工作人员不会以任何理由向您索取短信验证码和支付密码，请勿向他人透露，谨防诈骗。",
     "20240505080000"},
};

// An eight-digit code as a number; an empty or unreadable code counts as 0.
std::uint64_t codeNumber(const std::string& code) {
  // At most eighteen digits fit in 64 bits, so the conversion below cannot throw.
  if (code.empty() || code.size() > 18 || code.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::stoull(code);
}

// Reverses without sorting, so items must come in rising code order: after "00000101" the public
// notices give 00000103, then 00000102.
std::vector<Notice> newestFirstAfter(std::vector<Notice> items, const std::string& after) {
  std::uint64_t floor = codeNumber(after);
  std::vector<Notice> out;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (codeNumber(it->noticeCode) > floor) out.push_back(*it);
  }
  return out;
}

}  // namespace

std::vector<Notice> NoticeBook::noticesAfter(const std::string& after) const {
  return newestFirstAfter({std::begin(kNotices), std::end(kNotices)}, after);
}

// An authenFlag of exactly "0" picks the reminder; any other value, empty too, picks the passed
// text.
std::vector<Notice> NoticeBook::messagesAfter(const User& user, const std::string& after) const {
  const std::string& name = user.userName.empty() ? user.mobileNo : user.userName;
  std::vector<Notice> mine = {
      {"00000001", "2", "欢迎加入奥林付",
       "尊敬的" + name + "，欢迎您注册奥林付账户，祝您使用愉快。", "20240102093000"},
      user.authenFlag == "0"
          ? Notice{"00000002", "2", "实名认证提醒",
                   "您的账户" + user.mobileNo + "尚未完成实名认证，完成认证后可提升交易限额。",
                   "20240410150000"}
          : Notice{"00000002", "2", "实名认证已通过",
                   "您的账户" + user.mobileNo + "已完成实名认证，交易限额已提升。",
                   "20240410150000"},
  };
  return newestFirstAfter(std::move(mine), after);
}

}  // namespace payserver
