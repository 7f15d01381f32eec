// The conversion of the state file of the earliest form, JSON text, into
// the state's database (Model::migrateJsonState), and the scrubbing of the
// text kept of it (Model::scrubKeptJson): the model's, as it opens the
// state (model.h).
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "tools/payserver/cards/card_record.h"
#include "tools/payserver/model.h"
#include "tools/payserver/owner_files.h"
#include "tools/payserver/passwords.h"
#include "tools/payserver/sealed_numbers.h"

namespace payserver {

namespace {

// An identity number as the kept text shows it: its last four.
std::string maskedIdentity(const std::string& number) {
  return number.size() <= 4 ? std::string(number.size(), '*')
                            : std::string(number.size() - 4, '*') + number.substr(number.size() - 4);
}

// Whether a user's identity number or an order's card number is in clear.
bool clearIdentity(const platform::Value& user) {
  const std::string certPid = platform::stringOf(user, "certPid");
  return !certPid.empty() && certPid.find('*') == std::string::npos;
}
bool clearCard(const platform::Value& order) {
  return sealed_numbers::isCardNumber(platform::stringOf(order, "orderDesc"));
}

// The JSON text with each user's password and session token in the forms
// the database keeps (`kept`: the hash of each password as written), so
// that nothing in it gives either back, and each identity number and
// order's card number masked (the database keeps them sealed); everything
// else as it was.
platform::Value withoutSecrets(platform::Value state, const Model& model,
                               const std::map<std::string, std::string>& keptPasswords) {
  if (state.is_object() && state.contains("orders") && state["orders"].is_array()) {
    for (auto& o : state["orders"]) {
      if (o.is_object() && clearCard(o)) o["orderDesc"] = cards::maskedCardNumber(platform::stringOf(o, "orderDesc"));
    }
  }
  if (state.is_object() && state.contains("users") && state["users"].is_array()) {
    for (auto& u : state["users"]) {
      if (!u.is_object()) continue;
      const std::string password = platform::stringOf(u, "password");
      if (!password.empty() && !isPasswordHash(password)) {
        auto kept = keptPasswords.find(platform::stringOf(u, "mobileNo"));
        u["password"] = kept != keptPasswords.end() ? kept->second : hashPassword(password);
      }
      const std::string token = platform::stringOf(u, "token");
      if (!token.empty() && !Model::isKeptDigest(token)) u["token"] = model.keptToken(token);
      if (clearIdentity(u)) u["certPid"] = maskedIdentity(platform::stringOf(u, "certPid"));
    }
  }
  return state;
}

// Whether the JSON text holds a password, a session token, an identity
// number or an order's card number in clear.
bool holdsSecrets(const platform::Value& state) {
  if (const auto* orders = platform::member(state, "orders"); orders && orders->is_array()) {
    for (const auto& o : *orders) {
      if (clearCard(o)) return true;
    }
  }
  const auto* users = platform::member(state, "users");
  if (!users || !users->is_array()) return false;
  for (const auto& u : *users) {
    const std::string password = platform::stringOf(u, "password");
    const std::string token = platform::stringOf(u, "token");
    if ((!password.empty() && !isPasswordHash(password)) || (!token.empty() && !Model::isKeptDigest(token)) ||
        clearIdentity(u))
      return true;
  }
  return false;
}

// Writes the text kept of the earlier form (mode 0600, put in place whole).
bool writeKeptJson(const std::string& kept, const platform::Value& state, std::string* error) {
  // Replaced only when it is a JSON state the bank kept there before.
  const auto ofItsForm = [](std::string_view held) {
    auto parsed = platform::parseJson(std::string(held));
    return parsed && parsed->is_object();
  };
  std::string why;
  if (replaceOwnFile(kept, state.dump(2) + "\n", std::string::npos, "an earlier state the bank kept", ofItsForm,
                     &why))
    return true;
  *error = "cannot keep the earlier state file: " + why;
  return false;
}

}  // namespace

// The JSON text is turned into a database beside the state (FILE.migrating,
// taken and locked as the state is), which is read back and put in place
// of the text only once it holds what the text held. The text is kept
// beside it as FILE.json-before-sqlite, as a bank keeps the record it
// converted: whatever the conversion did not carry is still there. Its
// passwords and session tokens are kept as the database keeps them
// (hashed; the digest under the key), so that it gives none back; the
// file it was is overwritten with zeros.
bool Model::migrateJsonState(const std::string& stateFile, const std::string& text,
                             std::string* error) {
  auto state = platform::parseJson(text);
  if (!state || !state->is_object()) {
    *error = stateFile + " is neither a state database nor a JSON state file";
    return false;
  }
  const std::string building = stateFile + ".migrating";
  const std::string kept = stateFile + ".json-before-sqlite";
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(building + suffix, ignored);
  StateFiles built(files_.key());
  if (!built.take(building, error) || !built.connect(error)) return false;
  std::map<std::string, std::string> keptPasswords;
  std::size_t userCount = 0;
  std::size_t orderCount = 0;
  {
    Schema fresh(built);
    bool oldCardTries = false;
    if (!bringUpToDate(fresh, &oldCardTries, error)) return false;
    try {
      fresh.exec("BEGIN IMMEDIATE;");
      if (const auto* users = platform::member(*state, "users"); users && users->is_array()) {
        for (const auto& u : *users) {
          User user;
          for (const auto& field : kUserTextFields)
            user.*field.member = platform::stringOf(u, field.name);
          if (!user.passwordHash.empty() && !isPasswordHash(user.passwordHash))
            user.passwordHash = hashPassword(user.passwordHash);
          if (!user.token.empty() && !isKeptDigest(user.token)) user.token = keptToken(user.token);
          user.balance = platform::int64Of(u, "balance");
          user.cashBalance = platform::int64Of(u, "cashBalance");
          if (user.mobileNo.empty()) continue;
          keptPasswords[user.mobileNo] = user.passwordHash;
          writeUserRow(fresh, user);
          ++userCount;
        }
      }
      if (const auto* orders = platform::member(*state, "orders"); orders && orders->is_array()) {
        for (const auto& o : *orders) {
          Order order;
          order.orderId = platform::stringOf(o, "orderId");
          order.mobileNo = platform::stringOf(o, "mobileNo");
          order.merchantId = platform::stringOf(o, "merchantId");
          order.productId = platform::stringOf(o, "productId");
          order.orderAmt = platform::int64Of(o, "orderAmt");
          order.realAmt = platform::int64Of(o, "realAmt");
          order.orderDesc = platform::stringOf(o, "orderDesc");
          order.orderRemark = platform::stringOf(o, "orderRemark");
          order.payTool = platform::stringOf(o, "payTool");
          order.status = platform::stringOf(o, "status", "created");
          if (order.orderId.empty()) continue;
          insertOrderRow(fresh, order);
          ++orderCount;
        }
      }
      std::int64_t next = platform::int64Of(*state, "nextOrder", 1);
      setNextOrderNumber(fresh, static_cast<std::uint64_t>(next < 1 ? 1 : next));
      fresh.exec("COMMIT;");
      // Everything in the main file: the database stands alone.
      fresh.exec("PRAGMA wal_checkpoint(TRUNCATE);");
      // Read back: it holds what the text held.
      auto users = fresh.query("SELECT count(*) FROM users");
      auto orders = fresh.query("SELECT count(*) FROM orders");
      if (!users.step() || !orders.step() || users.integerAt(0) != static_cast<std::int64_t>(userCount) ||
          orders.integerAt(0) != static_cast<std::int64_t>(orderCount))
        throw std::runtime_error("the converted state does not hold what the text held");
    } catch (const std::exception& e) {
      *error = std::string("cannot convert ") + stateFile + ": " + e.what();
      return false;
    }
  }
  if (!writeKeptJson(kept, withoutSecrets(*state, *this, keptPasswords), error)) return false;
  if (!files_.replaceWith(built, error)) return false;
  return files_.connect(error) && openDatabase(error);
}

bool Model::scrubKeptJson(const std::string& stateFile, std::string* error) {
  const std::string kept = stateFile + ".json-before-sqlite";
  std::string why;
  if (!checkOwnerOnlyPath(kept, false, &why)) {
    *error = "cannot keep the earlier state file: " + why;
    return false;
  }
  auto text = platform::readFile(kept);
  if (!text) return true;
  auto state = platform::parseJson(*text);
  if (!state || !holdsSecrets(*state)) return true;
  std::map<std::string, std::string> keptPasswords;
  return writeKeptJson(kept, withoutSecrets(*state, *this, keptPasswords), error);
}

}  // namespace payserver
