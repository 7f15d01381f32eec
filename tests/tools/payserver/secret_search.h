// Looking for secrets where none may be: in every cell of every table of
// the stand-in payment server's state file (opened read-only, text and
// blobs alike), in the file's bytes, and in any text, such as the request
// log. A secret is looked for in each form it could be written in: a card
// number as its digits, as the ASCII hex of its digits, and as BCD (the
// packed bytes, and their hex text), and, where asked for, in every other
// encoding of its text (encodedForms). Secrets of other kinds add their
// own forms.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"

namespace secret_search {

// One form of a secret: how it is written, and the bytes so written.
// `alone`: found only where no digit stands right before or after it (a
// six-digit code is found by chance inside longer numbers).
struct Form {
  std::string name;
  std::string bytes;
  bool alone = false;
};

struct Secret {
  std::string name;
  std::vector<Form> forms;
};

// A place looked in, and what it holds.
struct Place {
  std::string name;
  std::string bytes;
};

// Packed BCD of an even number of digits: two digits a byte.
inline std::string packedDigits(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(((digits[i] - '0') << 4) | (digits[i + 1] - '0')));
  return out;
}

// A card number's forms. BCD packs it from the left (an odd number filled
// with "F" or "0" at its end) or from the right ("0" in front): each way
// holds the packed bytes of its even-length part, which is looked for. The
// hex text of BCD is the digits themselves, "F" or "0" added.
inline Secret cardNumber(const std::string& digits) {
  const std::size_t odd = digits.size() % 2;
  Secret secret{"card " + digits, {}};
  secret.forms.push_back({"digits", digits});
  secret.forms.push_back({"ASCII hex", platform::bytes::hexEncode(digits, true)});
  secret.forms.push_back({"BCD packed from the left", packedDigits(digits.substr(0, digits.size() - odd))});
  secret.forms.push_back({"BCD packed from the right", packedDigits(digits.substr(odd))});
  if (odd) {
    secret.forms.push_back({"BCD hex text, F-filled", digits + "F"});
    secret.forms.push_back({"BCD hex text, 0 in front", "0" + digits});
  }
  return secret;
}

// The forms any text of a number could be written in besides itself: the
// hex of its characters (either case), their Base64 (at each of the three
// offsets a text can start at in the bytes encoded: the characters that
// depend on its bytes only), UTF-16 (little and big end), and the digits
// spaced as people write them, in fours and one by one.
inline std::vector<Form> encodedForms(const std::string& text) {
  std::vector<Form> forms = {{"ASCII hex", platform::bytes::hexEncode(text)},
                             {"ASCII hex, upper case", platform::bytes::hexEncode(text, true)}};
  for (std::size_t offset = 0; offset < 3; ++offset) {
    const std::string encoded = platform::bytes::base64Encode(std::string(offset, '\x01') + text);
    // The groups of four that hold the prefix or the end (its padding, or
    // the bytes that would follow) are left out.
    const std::size_t from = offset ? 4 : 0;
    if (encoded.size() >= from + 8)
      forms.push_back({"Base64 at offset " + std::to_string(offset), encoded.substr(from, encoded.size() - from - 4)});
  }
  std::string le;
  std::string be;
  std::string fours;
  std::string ones;
  for (std::size_t i = 0; i < text.size(); ++i) {
    le += std::string{text[i], '\0'};
    be += std::string{'\0', text[i]};
    fours += (i && i % 4 == 0 ? " " : "") + text.substr(i, 1);
    ones += (i ? " " : "") + text.substr(i, 1);
  }
  forms.push_back({"UTF-16LE", le});
  forms.push_back({"UTF-16BE", be});
  forms.push_back({"in fours", fours});
  forms.push_back({"digit by digit", ones});
  return forms;
}

// A card number in every form: those of cardNumber and encodedForms.
inline Secret cardNumberInAnyForm(const std::string& digits) {
  Secret secret = cardNumber(digits);
  for (auto& form : encodedForms(digits)) {
    if (form.name != "ASCII hex, upper case") secret.forms.push_back(std::move(form));
  }
  return secret;
}

// An identity number (17 digits and a digit or "X") in every form: as
// written, its check character in either case, and encodedForms; the
// digits before the check character, packed as BCD; printed in groups.
inline Secret identityNumber(const std::string& number) {
  Secret secret{"identity " + number, {{"written", number}}};
  std::string lower = number;
  for (char& c : lower) c = static_cast<char>(c == 'X' ? 'x' : c);
  if (lower != number) secret.forms.push_back({"its x in lower case", lower});
  for (auto& form : encodedForms(number)) secret.forms.push_back(std::move(form));
  if (number.size() == 18)
    secret.forms.push_back({"as printed on the card", number.substr(0, 6) + " " + number.substr(6, 8) + " " +
                                                          number.substr(14)});
  secret.forms.push_back({"its digits as BCD", packedDigits(number.substr(0, 16))});
  return secret;
}

// A text-message code's or card password's form: its digits, standing
// alone.
inline Secret textMessageCode(const std::string& code) {
  return Secret{"code " + code, {{"digits", code, true}}};
}

// Every cell of every table of the SQLite file, opened read-only: one place
// per cell ("table.column, row N"), numbers as their text, blobs as their
// bytes. `error` says why the file could not be read (the list is then
// empty).
inline std::vector<Place> stateCells(const std::string& file, std::string* error) {
  std::vector<Place> cells;
  sqlite3* db = nullptr;
  auto fail = [&](const std::string& why) {
    if (error) *error = why + ": " + (db ? sqlite3_errmsg(db) : "no database");
    sqlite3_close(db);
    return std::vector<Place>();
  };
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return fail("cannot open " + file);
  std::vector<std::string> tables;
  {
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr) !=
        SQLITE_OK)
      return fail("cannot list the tables");
    while (sqlite3_step(list) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
  }
  if (tables.empty()) return fail("no tables in " + file);
  for (const std::string& table : tables) {
    sqlite3_stmt* rows = nullptr;
    const std::string sql = "SELECT * FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr) != SQLITE_OK) return fail("cannot read " + table);
    for (int row = 0; sqlite3_step(rows) == SQLITE_ROW; ++row) {
      for (int column = 0; column < sqlite3_column_count(rows); ++column) {
        const bool blob = sqlite3_column_type(rows, column) == SQLITE_BLOB;
        const void* data = blob ? sqlite3_column_blob(rows, column) : sqlite3_column_text(rows, column);
        const int size = sqlite3_column_bytes(rows, column);
        cells.push_back({table + "." + sqlite3_column_name(rows, column) + ", row " + std::to_string(row),
                         data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                              : std::string()});
      }
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(db);
  return cells;
}

// The bytes of the state file, of its write-ahead log and of the log's
// index, when it has them.
inline std::vector<Place> stateFileBytes(const std::string& file) {
  std::vector<Place> places;
  for (const std::string& path : {file, file + "-wal", file + "-shm"}) {
    if (auto bytes = platform::readFile(path)) places.push_back({path, std::move(*bytes)});
  }
  return places;
}

// Whether the bytes hold the form.
inline bool holds(const std::string& bytes, const Form& form) {
  if (form.bytes.empty()) return false;
  auto digit = [&](std::size_t at) { return at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; };
  for (auto at = bytes.find(form.bytes); at != std::string::npos; at = bytes.find(form.bytes, at + 1)) {
    if (!form.alone || ((at == 0 || !digit(at - 1)) && !digit(at + form.bytes.size()))) return true;
  }
  return false;
}

// Each form of a secret found in a place: "PLACE: SECRET as FORM".
inline std::vector<std::string> findSecrets(const std::vector<Place>& places, const std::vector<Secret>& secrets) {
  std::vector<std::string> found;
  for (const Place& place : places) {
    for (const Secret& secret : secrets) {
      for (const Form& form : secret.forms) {
        if (holds(place.bytes, form)) found.push_back(place.name + ": " + secret.name + " as " + form.name);
      }
    }
  }
  return found;
}

}  // namespace secret_search
