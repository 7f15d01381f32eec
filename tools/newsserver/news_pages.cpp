/*
 * Builds the HTML for three fixed paths. newsPage compares the path exactly and calls the builder
 * for it, and an empty optional tells the caller to answer in its own way. The builders wrap their
 * text with page and link to one another by relative names, so the paths have to stay in one
 * directory. Nothing is kept between requests: the feedback is checked for content but not stored.
 */
#include "tools/newsserver/news_pages.h"

namespace newsserver {

namespace {

struct Lesson {
  const char* title;
  const char* text;
};

const Lesson kLessons[] = {
    {"什么是积分", "每一笔刷卡、缴费和还款都可获得积分，积分在交易完成后的次日到账。"},
    {"积分怎样兑换", "积分可在积分商城兑换话费、礼品和优惠券，100积分相当于1元。"},
    {"积分的有效期", "积分自获得之日起两年内有效，过期的积分将自动清零。"},
};

// The bridge request that sends the lessons screen back to its root.
constexpr const char* kGoHomeLink =
    "nvurl://?json=%7B%22function%22%3A%22goHome%22%2C%22argument%22%3Anull%7D";

// Title and body go in without escaping, so callers must pass finished HTML. The builders here use
// fixed text only and do not echo request parameters.
HttpReply page(const std::string& title, const std::string& body) {
  return HttpReply{200,
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title></head><body>" + body + "</body></html>",
                   "text/html; charset=utf-8"};
}

// A missing parameter reads as an empty string, so callers treat absent and blank alike.
std::string param(const std::multimap<std::string, std::string>& params, const char* name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

HttpReply lessons(const std::multimap<std::string, std::string>& params) {
  const std::string id = param(params, "id");
  for (std::size_t i = 0; i < std::size(kLessons); ++i) {
    // Ids are compared as text and start at 1: "2" gives kLessons[1], while "0", "02" or "4" match
    // nothing and fall through to the list.
    if (id != std::to_string(i + 1)) continue;
    return page(kLessons[i].title, "<h3>" + std::string(kLessons[i].title) + "</h3><p>" +
                                       kLessons[i].text +
                                       "</p><p><a href=\"jifenLesson\">返回课程列表</a></p>");
  }
  std::string list = "<h3>积分课堂</h3><ul>";
  for (std::size_t i = 0; i < std::size(kLessons); ++i) {
    list += "<li><a href=\"jifenLesson?id=" + std::to_string(i + 1) + "\">第" +
            std::to_string(i + 1) + "课：" + kLessons[i].title + "</a></li>";
  }
  list += "</ul><p><a href=\"" + std::string(kGoHomeLink) + "\">返回首页</a></p>";
  return page("积分课堂", list);
}

// The form's relative action resolves beside this page, from addFeedbackInit to addFeedback, which
// is kFeedbackSentPath.
HttpReply feedbackForm() {
  return page("用户反馈",
              "<h3>用户反馈</h3><form action=\"addFeedback\" method=\"get\">"
              "<p><textarea name=\"content\" rows=\"6\" "
              "placeholder=\"请输入您的意见或建议\"></textarea></p>"
              "<p><input name=\"contact\" placeholder=\"联系方式（选填）\"></p>"
              "<p><input type=\"submit\" value=\"提交\"></p></form>");
}

HttpReply feedbackSent(const std::multimap<std::string, std::string>& params) {
  // Only an empty text is refused, with status 200 like the thanks page; a single space counts as
  // content.
  if (param(params, "content").empty())
    return page("用户反馈", "<p>反馈内容不能为空</p><p><a href=\"addFeedbackInit\">返回</a></p>");
  return page("用户反馈", "<p>感谢您的反馈，我们会尽快处理。</p>");
}

}  // namespace

std::optional<HttpReply> newsPage(const std::string& path,
                                  const std::multimap<std::string, std::string>& params) {
  if (path == kLessonsPath) return lessons(params);
  if (path == kFeedbackPath) return feedbackForm();
  if (path == kFeedbackSentPath) return feedbackSent(params);
  return std::nullopt;
}

}  // namespace newsserver
