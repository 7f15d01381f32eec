// The transaction log counter: every server request that brings no log
// number of its own, and every card read, takes the next one. It lives in
// user defaults ("Trans_Logo"), so numbers keep rising across launches;
// they are six digits, as the bank takes them, and start again at 000001
// after 999999.
#pragma once

#include <cstdint>
#include <string>

// The highest number; the next one is 1.
inline constexpr std::int64_t kTransLogNumberLimit = 999999;

// Sets the last number handed out.
void setTransLogNumber(long number);
// The stored counter plus one (1 after the limit), passing over the
// numbers of payments in doubt, stored back at once, as six zero-padded
// digits. Safe from any thread: no two callers get one number.
std::string nextTransLogNumber();
