/*
 * Reads goods records and keeps the quantities chosen for them. Records are compared by content
 * through sameGoods, which is how the selection finds its entries; each lookup walks the list from
 * the front. Quantities stay texts and are turned into numbers only when the totals are summed.
 */
#include "shop/goods_record.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "server/models/model_agent.h"
#include "server/url_encoding_additions.h"

std::string typeString(int code) {
  switch (code) {
    case 1:
      return "日用品";
    case 2:
      return "大宗物品";
    case 3:
      return "其他";
    default:
      return "未知";
  }
}

std::string goodsTypeText(const platform::Value& goods) {
  return typeString(platform::text::intValue(platform::stringOf(goods, "commoditytype")));
}

std::int32_t goodsPrice(const platform::Value& goods) {
  return platform::text::intValue(platform::stringOf(goods, "commodityprice"));
}

std::string yuanText(std::int64_t fen) {
  // Divided as a double so that the fen survive: 1250 gives 12.5 and "￥12.50元", where an integer
  // division would give 12.
  return platform::format("￥%0.2f元", static_cast<double>(fen) / 100);
}

std::string yuanTextWithoutUnit(std::int64_t fen) {
  return platform::format("￥%0.2f", static_cast<double>(fen) / 100);
}

std::string goodsPictureURL(const std::string& goodsId) {
  // The host of the configured news platform ("http://host:port/...").
  std::string host = ModelAgent::newsBaseUrl();
  // The scheme goes first, since its own colon would otherwise end the host in the next step.
  if (auto scheme = host.find("://"); scheme != std::string::npos) host = host.substr(scheme + 3);
  // Cuts port and path: "host:8080/x" becomes "host". With neither present, the whole text is
  // kept.
  host = host.substr(0, host.find_first_of(":/"));
  return "http://" + host + ":" + std::to_string(kGoodsPicturePort) +
         "/PicService/ebpic.do?id=" + URLEncodedString(goodsId) + "&flag=0";
}

bool sameGoods(const platform::Value& a, const platform::Value& b) {
  if (!a.is_object() || !b.is_object()) return a == b;
  // With equal sizes, finding each field of a in b is enough. Without this check, a record with
  // additional fields in b would count as the same goods.
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a.items()) {
    const auto* other = platform::member(b, key);
    if (!other || !(*other == value)) return false;
  }
  return true;
}

const GoodsSelection::Entry* GoodsSelection::at(std::size_t index) const {
  return index < entries_.size() ? &entries_[index] : nullptr;
}

std::optional<std::string> GoodsSelection::quantityOf(const platform::Value& goods) const {
  for (const auto& [record, quantity] : entries_) {
    if (sameGoods(record, goods)) return quantity;
  }
  return std::nullopt;
}

void GoodsSelection::setQuantity(const platform::Value& goods, const std::string& quantity) {
  for (auto& [record, kept] : entries_) {
    if (sameGoods(record, goods)) {
      // Replaced in place, so the goods keep their position. A quantity of "0" is stored like any
      // other and does not remove the entry.
      kept = quantity;
      return;
    }
  }
  entries_.emplace_back(goods, quantity);
}

void GoodsSelection::setQuantityAt(std::size_t index, const std::string& quantity) {
  // A position past the end is ignored, as in removeAt.
  if (index < entries_.size()) entries_[index].second = quantity;
}

void GoodsSelection::removeAt(std::size_t index) {
  if (index < entries_.size())
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::int64_t GoodsSelection::itemCount() const {
  std::int64_t total = 0;
  for (const auto& entry : entries_) total += platform::text::intValue(entry.second);
  return total;
}

std::int64_t GoodsSelection::amount() const {
  std::int64_t total = 0;
  // The quantity is widened before the multiplication: 3 times 1000000000 fen is 3000000000, more
  // than 32 bits with a sign can hold.
  for (const auto& [record, quantity] : entries_)
    total += static_cast<std::int64_t>(platform::text::intValue(quantity)) * goodsPrice(record);
  return total;
}
