// The completion blocks of reader operations, shared by the facade, the
// reader managers and their callers. A block runs on the thread the reader
// adapter reported from; callers that touch screens move to the main
// thread themselves.
#pragma once

#include <functional>
#include <optional>
#include <string>

// How a detection ended: the reader answered (found), it did not or the
// detection gave way to another (not found), or the link a reader needs
// is missing: no plug in the jack, Bluetooth off (no link; the manager
// has alerted).
enum class DetectOutcome { Found, NotFound, NoLink };
// Detection: how it ended, and the detected reader type when it was found
// (0 otherwise). Every detection ends through its block, exactly once.
using POSDetectBlock = std::function<void(DetectOutcome outcome, int type)>;
// PSAM (key serial number) read: the number, or "PSAM卡号获取失败" with
// failed set.
using PsamBlock = std::function<void(const std::string& text, bool failed)>;
// Card-number read: the card number, or a message with failed set.
using CardNumberBlock = std::function<void(const std::string& text, bool failed)>;
// Card-data read: the card-data string and the PIN ("000000" when the
// reader took it) with succeeded set, or a message and no PIN.
using CardDataBlock = std::function<void(const std::string& dataOrMessage,
                                         const std::optional<std::string>& pin, bool succeeded)>;
// Reader state during a card read: 1 waiting for the card, 2 cancelled or
// failed (close the swipe prompt), 3 a reader error message.
using StateBlock = std::function<void(const std::string& message, int state)>;
