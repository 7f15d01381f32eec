// The goods of the micro-shop: a goods record is the dictionary of texts
// the server sends (`id`, `commodityname`, `commoditytype`,
// `commodityprice` in fen, `commoditydescri`, and whatever else it sends,
// kept untouched). Two records are the same goods when all their fields are
// equal. The goods selection maps goods to a quantity text in the order the
// goods were first put in; the shop search owns it and hands the very same
// object to the cart and the order confirmation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/value.h"

// "日用品", "大宗物品", "其他" for 1, 2, 3; "未知" for any other code.
std::string typeString(int code);
// The type text of a record's `commoditytype` (read as an integer).
std::string goodsTypeText(const platform::Value& goods);
// The record's `commodityprice` read as a 32-bit integer (fen).
std::int32_t goodsPrice(const platform::Value& goods);
// "￥%0.2f元" / "￥%0.2f" of fen as yuan.
std::string yuanText(std::int64_t fen);
std::string yuanTextWithoutUnit(std::int64_t fen);

// The goods picture on the news and picture server: plain HTTP to its host
// on port 7004, "/PicService/ebpic.do" with `id` (percent-escaped) and
// `flag` "0".
inline constexpr int kGoodsPicturePort = 7004;
std::string goodsPictureURL(const std::string& goodsId);

// Whether two goods records hold the same fields with equal values, in
// whatever order.
bool sameGoods(const platform::Value& a, const platform::Value& b);

class GoodsSelection {
 public:
  using Entry = std::pair<platform::Value, std::string>;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // The entry at a position of the iteration order.
  const Entry* at(std::size_t index) const;

  // The quantity text of the goods; nothing when they are not selected.
  std::optional<std::string> quantityOf(const platform::Value& goods) const;
  // Sets the goods' quantity text; new goods go to the end.
  void setQuantity(const platform::Value& goods, const std::string& quantity);
  void setQuantityAt(std::size_t index, const std::string& quantity);
  void removeAt(std::size_t index);
  void removeAll() { entries_.clear(); }

  // The number of items and the amount in fen: quantities and unit prices
  // read as 32-bit integers, summed in 64 bits.
  std::int64_t itemCount() const;
  std::int64_t amount() const;

 private:
  std::vector<Entry> entries_;
};

// What the screens that receive the selection answer to.
class GoodsSelectionReceiver {
 public:
  virtual ~GoodsSelectionReceiver() = default;
  virtual void setSelectDic(std::shared_ptr<GoodsSelection> selection) = 0;
};
