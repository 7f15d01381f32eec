// The book of text-message codes (kept as keyed digests, with the pace of
// their sending) and the help texts. Safe to call from the request threads
// at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/payserver/book.h"
#include "tools/payserver/try_book.h"

namespace payserver {

// The text-message code last sent to a mobile number for one template by
// "GetMobileMac": a number has one live code per template, and a code
// authorises only the requests of its template. The state keeps a keyed
// digest of the code (Model::keptCode), never the code itself: `code`
// holds it in clear only on its way to the outbox (the member's phone) and
// is empty when read back.
struct MobileMac {
  std::string mobileNo;
  std::string appType;   // the text-message template it was sent for
  std::string code;      // six digits, while on its way out; else empty
  double sentAt = 0;     // server time (seconds since the epoch)
  double expiresAt = 0;  // server time
  int wrongTries = 0;    // wrong codes given lately for the number and template
  bool spent = false;    // a request it authorised was carried out
};

// How a text-message code compares with the one last sent: Spent when the
// request it authorised was carried out, Voided after too many wrong tries
// (the number's codes of the template stay void for a while).
enum class MobileMacCheck { Ok, Wrong, Expired, Spent, Voided };

// A new text-message code, in clear on its way to the outbox.
struct NewMobileMac {
  std::string code;
};

// How often a number may be sent codes of one template: another no sooner
// than `resendSeconds` after the last while that one is unused, and at
// most `unusedPerHour` codes left unused within an hour (0: no such
// budget). Each template has its own pace and budget.
struct MobileMacPace {
  double resendSeconds = 60;
  int unusedPerHour = 0;
};

// Whether a code was sent: TooSoon while the number's last unused code of
// the template is younger than the pace allows, TooMany when the template's
// budget of unused codes is spent, Voided while wrong tries keep its codes
// of the template void.
enum class MobileMacSend { Sent, TooSoon, TooMany, Voided };

// One help text of "GetUserInstruction": the key the application files it
// under, the text (line breaks written as the two escapes \\r\\n), and
// the version of the help texts that brought it.
struct Instruction {
  std::string instrCode;
  std::string instrContent;
  std::string version;
};

// The help texts as published: their newest version, the service phone
// the application shows beside them, and every entry, oldest first.
struct InstructionSet {
  std::string version;
  std::string appPhone;
  std::vector<Instruction> entries;
};

class CodeBook : protected Book {
 public:
  // The tables of the codes and of their sendings. (States of earlier
  // versions may also hold a table code_answers: the answers of
  // withdrawals, then known again by their text-message code. Nothing
  // reads it now; it is kept, its codes kept as digests: keyCodes.)
  static void createTables(const Schema& schema);
  // An earlier version kept one code per number, with its wrong tries
  // (mobile_macs): it becomes the number's code of its template, its wrong
  // tries those of the template (counted from the code's sending).
  static void upgradeOneCodePerNumber(const Schema& schema);
  // Earlier versions kept the text-message codes in clear, and later as
  // PBKDF2 hashes (passwords.h) with their salt, which a copy of the state
  // alone could be searched for all million codes in minutes. A live code
  // kept in clear is kept as codes are now, under the bank's key
  // (keeper.keptCode). A code kept as a PBKDF2 hash cannot be: it is
  // voided, told as expired (a code holds five minutes; the member asks
  // for another). The used codes of withdrawals (code_answers, read by
  // nothing) keep a digest under the key of what was kept, one-way and
  // still distinct. The file is rewritten without the earlier forms.
  static void keyCodes(const Schema& schema, const Keeper& keeper);

  // How long a text-message code holds, and how many wrong codes in a row
  // void the number's codes of the template.
  static constexpr double kMobileMacSeconds = 5 * 60;
  static constexpr int kMobileMacWrongTries = 5;

  // `tries`: the counter this book counts its wrong tries in.
  CodeBook(StateFiles& files, Keeper& keeper, TryBook& tries)
      : Book(files), keeper_(keeper), tries_(tries) {}

  // Sends a new six-digit code to the number for the template (to the
  // text-message sink) and keeps its keyed digest as the number's code of the
  // template (replacing an earlier one of the template; the wrong tries
  // stay) until it expires, unless the template's pace or the wrong tries
  // refuse it.
  // `made`: the code made ahead (newMobileMac); without it a code is made
  // here.
  MobileMacSend sendMobileMac(const std::string& mobileNo, const std::string& appType,
                              const MobileMacPace& pace, const NewMobileMac* made = nullptr);
  // A new random six-digit code.
  static NewMobileMac newMobileMac();
  // The code last sent to the number for the template, or for any template
  // when `appType` is empty (its `code` empty); nothing when none was.
  std::optional<MobileMac> mobileMac(const std::string& mobileNo,
                                     const std::string& appType = {}) const;
  // Where sent codes go, in clear (the stand-in of the text-message
  // gateway, the outbox); set before serving. Nothing else sees a code.
  void setTextMessageSink(std::function<void(const MobileMac&)> sink) {
    textMessageSink_ = std::move(sink);
  }
  // Whether `code` is the live code last sent to the number for the
  // template. With `counted`, a code that is not counts as a wrong try of
  // the number's codes of the template (a new code does not clear them; a
  // right one does); the kMobileMacWrongTries-th voids the live code and
  // the codes of the template until TryBook::kWrongTriesSeconds after it. Without,
  // nothing is counted or cleared. The code is compared by its keyed
  // digest (keptCode) in time that does not tell where it differs, and
  // cheaply (microseconds), so under the state.
  MobileMacCheck checkMobileMacCode(const std::string& mobileNo, const std::string& appType,
                                    const std::string& code, bool counted = true);
  // The request the number's code of the template authorised was carried
  // out: the code is used up.
  void spendMobileMac(const std::string& mobileNo, const std::string& appType);

  // The published help texts.
  InstructionSet instructions() const;

 private:
  Keeper& keeper_;
  TryBook& tries_;
  std::function<void(const MobileMac&)> textMessageSink_;
};

}  // namespace payserver
