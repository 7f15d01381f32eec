// The transaction log counter: every server request that brings no log
// number of its own, and every card read, takes the next one. It lives in
// user defaults ("Trans_Logo"), so numbers keep rising across launches.
#pragma once

#include <string>

// Sets the last number handed out.
void setTransLogNumber(long number);
// The stored counter plus one, stored back at once, as at least six
// zero-padded digits. Safe from any thread: no two callers get one number.
std::string nextTransLogNumber();
