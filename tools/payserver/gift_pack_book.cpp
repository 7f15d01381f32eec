/*
 * Keeps gift packs in the gift_packs table and moves their money to the recipients' balances. A
 * pack goes from sent to opened ("2") to credited ("3"), and the status decides what may still
 * happen to it. openGiftPack() credits at once when the planned day has come; otherwise
 * creditGiftPacks() finds the pack on a later day. Both pay through creditGiftPack(), inside a
 * Step that is kept only after the last write. Reads share giftPacksWhere(), which fixes the
 * column order.
 */
#include "tools/payserver/gift_pack_book.h"

#include <cstdio>

namespace payserver {

void GiftPackBook::createTables(const Schema& schema) {
  // Ordering relies on seq, which follows insertion, and putGiftPack() relies on bagid being
  // UNIQUE, since its ON CONFLICT clause needs that constraint.
  schema.exec(
      "CREATE TABLE IF NOT EXISTS gift_packs (seq INTEGER PRIMARY KEY, bagid TEXT NOT NULL UNIQUE,"
      " orderId TEXT, sender TEXT, recever TEXT, amount INTEGER NOT NULL DEFAULT 0, giftpicid TEXT,"
      " sendworid TEXT, status TEXT, sendbagdate TEXT, sendbagtime TEXT, openbagdate TEXT,"
      " openbagtime TEXT, planonintoaccountdate TEXT);"
      "CREATE INDEX IF NOT EXISTS gift_packs_by_status ON gift_packs (status);");
}


// ---- Gift packs ----

namespace {

// The order here is a contract: readGiftPackRow() reads by position and putGiftPack() binds its
// thirteen values in the same sequence. A new column must be added in all three places, and to the
// update list of the insert.
constexpr const char* kGiftPackColumns =
    "bagid, orderId, sender, recever, amount, giftpicid, sendworid, status, sendbagdate,"
    " sendbagtime, openbagdate, openbagtime, planonintoaccountdate";

GiftPack readGiftPackRow(const Book::Query& q) {
  GiftPack pack;
  pack.bagid = q.textAt(0);
  pack.orderId = q.textAt(1);
  pack.sender = q.textAt(2);
  pack.recever = q.textAt(3);
  pack.amount = q.integerAt(4);
  pack.giftpicid = q.textAt(5);
  pack.sendworid = q.textAt(6);
  pack.status = q.textAt(7);
  pack.sendbagdate = q.textAt(8);
  pack.sendbagtime = q.textAt(9);
  pack.openbagdate = q.textAt(10);
  pack.openbagtime = q.textAt(11);
  pack.planonintoaccountdate = q.textAt(12);
  return pack;
}

// The condition and order are pasted into the SQL, so they must be fixed text from this code;
// anything from a caller goes through `values`, bound to the question marks from left to right.
std::vector<GiftPack> giftPacksWhere(const Book& db, const std::string& condition,
                                     const std::vector<std::string>& values, const char* order) {
  auto q = db.query(std::string("SELECT ") + kGiftPackColumns + " FROM gift_packs WHERE " +
                    condition + " ORDER BY seq " + order);
  for (const auto& value : values) q.text(value);
  std::vector<GiftPack> out;
  while (q.step()) out.push_back(readGiftPackRow(q));
  return out;
}

// Makes two separate updates, the money and then the status, so callers wrap it in a Step to have
// both or neither. It does not look at the pack's status itself; the caller must have made sure
// that the pack is opened and not yet credited.
void creditGiftPack(const Book& db, const GiftPack& pack) {
  {
    auto q = db.query(
        "UPDATE users SET balance = balance + ?, cashBalance = cashBalance + ? WHERE mobileNo = ?");
    q.integer(pack.amount).integer(pack.amount).text(pack.recever);
    q.step();
  }
  auto q = db.query("UPDATE gift_packs SET status = '3' WHERE bagid = ?");
  q.text(pack.bagid);
  q.step();
}

}  // namespace

platform::Value toJson(const GiftPack& pack) {
  char yuan[40];
  // Integer arithmetic avoids rounding, and %02lld keeps the leading zero: 1205 fen gives 12 and
  // 5, written "12.05".
  std::snprintf(yuan, sizeof yuan, "%lld.%02lld", static_cast<long long>(pack.amount / 100),
                static_cast<long long>(pack.amount % 100));
  return platform::Value{{"bagid", pack.bagid},
                         {"status", pack.status},
                         {"bagamount", yuan},
                         {"sender", pack.sender},
                         {"recever", pack.recever},
                         {"sendbagdate", pack.sendbagdate},
                         {"sendbagtime", pack.sendbagtime},
                         {"openbagdate", pack.openbagdate},
                         {"openbagtime", pack.openbagtime},
                         {"planonintoaccountdate", pack.planonintoaccountdate},
                         {"giftpicid", pack.giftpicid},
                         {"sendworid", pack.sendworid}};
}

void GiftPackBook::putGiftPack(const GiftPack& pack) {
  PAYSERVER_BOOK;
  // A known bagid updates its row in place; seq is not in the update list, so a replaced pack
  // keeps its place in the oldest-first order.
  auto q =
      db.query(std::string("INSERT INTO gift_packs (") + kGiftPackColumns +
               ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (bagid) DO UPDATE SET"
               " orderId = excluded.orderId, sender = excluded.sender, recever = excluded.recever,"
               " amount = excluded.amount, giftpicid = excluded.giftpicid,"
               " sendworid = excluded.sendworid, status = excluded.status,"
               " sendbagdate = excluded.sendbagdate, sendbagtime = excluded.sendbagtime,"
               " openbagdate = excluded.openbagdate, openbagtime = excluded.openbagtime,"
               " planonintoaccountdate = excluded.planonintoaccountdate");
  q.text(pack.bagid).text(pack.orderId).text(pack.sender).text(pack.recever).integer(pack.amount);
  q.text(pack.giftpicid).text(pack.sendworid).text(pack.status).text(pack.sendbagdate);
  q.text(pack.sendbagtime)
      .text(pack.openbagdate)
      .text(pack.openbagtime)
      .text(pack.planonintoaccountdate);
  q.step();
}

std::optional<GiftPack> GiftPackBook::giftPack(const std::string& bagid) const {
  PAYSERVER_BOOK;
  auto packs = giftPacksWhere(db, "bagid = ?", {bagid}, "ASC");
  if (packs.empty()) return std::nullopt;
  return packs.front();
}

std::vector<GiftPack> GiftPackBook::all() const {
  PAYSERVER_BOOK;
  // The condition "1" holds for every row.
  return giftPacksWhere(db, "1", {}, "ASC");
}

std::vector<GiftPack> GiftPackBook::giftPacksSent(const std::string& mobileNo,
                                                  const std::string& firstDay,
                                                  const std::string& lastDay) const {
  PAYSERVER_BOOK;
  // Days written yyyyMMdd sort as text in calendar order, so plain comparisons give the range,
  // both ends included.
  return giftPacksWhere(db, "sender = ? AND sendbagdate >= ? AND sendbagdate <= ?",
                        {mobileNo, firstDay, lastDay}, "DESC");
}

std::vector<GiftPack> GiftPackBook::giftPacksReceived(const std::string& mobileNo,
                                                      const std::string& firstDay,
                                                      const std::string& lastDay) const {
  PAYSERVER_BOOK;
  return giftPacksWhere(db, "recever = ? AND sendbagdate >= ? AND sendbagdate <= ?",
                        {mobileNo, firstDay, lastDay}, "DESC");
}

GiftOpening GiftPackBook::openGiftPack(const std::string& bagid, const std::string& recipient,
                                       const std::string& day, const std::string& time) {
  PAYSERVER_BOOK;
  // Opened before the pack is read, so that the check of its status and the writes that depend on
  // it belong to one step. The refusals below return before any write.
  Step step(db);
  auto found = giftPacksWhere(db, "bagid = ?", {bagid}, "ASC");
  // A pack meant for someone else gets the same answer as a missing one, so the caller cannot tell
  // that it exists.
  if (found.empty() || found.front().recever != recipient) return GiftOpening::UnknownPack;
  GiftPack pack = found.front();
  // Both "0" and "1" count as unopened; anything else has been opened or credited already.
  if (pack.status != "0" && pack.status != "1") return GiftOpening::AlreadyOpened;
  {
    auto q = db.query(
        "UPDATE gift_packs SET status = '2', openbagdate = ?, openbagtime = ? WHERE bagid = ?");
    q.text(day).text(time).text(bagid);
    q.step();
  }
  // An empty planned day compares as earlier than any day, so it must be excluded first or the
  // pack would be credited at once. Opened on "20240103" with the planned day "20240105", a pack
  // is only marked opened, and creditGiftPacks("20240105") pays it.
  bool due = !pack.planonintoaccountdate.empty() && pack.planonintoaccountdate <= day;
  // Runs after the update to "2", so the final status is "3" and creditGiftPacks() will not select
  // the pack again.
  if (due) creditGiftPack(db, pack);
  step.keep();
  return due ? GiftOpening::OpenedAndCredited : GiftOpening::Opened;
}

int GiftPackBook::creditGiftPacks(const std::string& today) {
  PAYSERVER_BOOK;
  // Every request asks; most find nothing due and write nothing.
  auto due = giftPacksWhere(
      db, "status = '2' AND planonintoaccountdate <> '' AND planonintoaccountdate <= ?", {today},
      "ASC");
  if (due.empty()) return 0;
  // One step covers the whole batch, and it is begun only once there is something to write.
  Step step(db);
  for (const auto& pack : due) creditGiftPack(db, pack);
  step.keep();
  return static_cast<int>(due.size());
}

}  // namespace payserver
