// What the screens showed a person, however briefly: the texts of progress
// indicators and the alerts and action sheets, in the order they came up.
// A driver that prints the screen only now and then (the app host) takes
// them each time, so that a message already gone is still read.
#pragma once

#include <string>
#include <vector>

namespace ui {

// Notes a shown message: the line a person reads ("注册成功,请登录",
// `alert "提示": "..." [确定]`). Empty texts are not noted. Only the newest
// kMaxShownMessages are kept until taken.
void noteShownMessage(std::string text);
// The messages noted since the last take, oldest first; the list is then empty.
std::vector<std::string> takeShownMessages();

inline constexpr std::size_t kMaxShownMessages = 200;

}  // namespace ui
