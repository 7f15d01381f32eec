/*
 * Keeps the small shop's data in the model's service records: the shop itself, its goods and its
 * goods orders, with the JSON form of the last two. An order starts out waiting and is stamped
 * with the date and time once its buyer's payment names it. Also here are the shop's answer
 * envelope and a check that a picture really decodes as JPEG.
 */
#include "tools/payserver/actions/shop_records.h"

#include <jpeglib.h>

#include <csetjmp>
#include <ctime>
#include <vector>

namespace payserver {

namespace {

constexpr const char* kDefaultShopName = "我的小店";

struct JpegFailure {
  // Must stay the first member: the error handler gets a pointer to it and casts that back to the
  // whole struct to reach the jump buffer.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

std::string shopClockText(const Model& model, const char* format) {
  const std::time_t seconds = static_cast<std::time_t>(model.now());
  std::tm local{};
  localtime_r(&seconds, &local);
  // Room for 15 characters and the terminator; the longest format used, the date, fills 8. A
  // longer one would make strftime fail and leave the text unspecified.
  char text[16] = {};
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

ServiceRecord shopOf(Model& model, const std::string& mobileNo) {
  auto shops = model.records().serviceRecords(shop::kShop, mobileNo);
  if (!shops.empty()) return shops.front();
  // The first look at a user's shop creates it under the default name, so even a caller that only
  // reads may add a record.
  return model.records().addServiceRecord(shop::kShop, mobileNo, "", {{"shopname", kDefaultShopName}});
}

platform::Value goodsOnWire(const ServiceRecord& goods) {
  platform::Value wire = platform::Value::object();
  wire["id"] = std::to_string(goods.id);
  for (const char* name : shop::kGoodsFields) wire[name] = platform::stringOf(goods.value, name);
  return wire;
}

std::optional<ServiceRecord> goodsOrderNamed(const Model& model, const std::string& orderNo) {
  if (orderNo.empty()) return std::nullopt;
  // The owner is left empty, so a caller that cares whose order it is compares the buyer itself.
  auto found = model.records().serviceRecords(shop::kGoodsOrder, "", orderNo);
  if (found.empty()) return std::nullopt;
  return found.front();
}

platform::Value goodsOrderOnWire(const ServiceRecord& order, bool withPayment) {
  platform::Value wire = platform::Value::object();
  for (const char* name : shop::kOrderFields) wire[name] = platform::stringOf(order.value, name);
  if (withPayment) {
    wire["paydate"] = platform::stringOf(order.value, "paydate");
    wire["paytime"] = platform::stringOf(order.value, "paytime");
  }
  return wire;
}

Answer shopAnswer(const ActionContext& c, std::string_view code, const std::string& value,
                  platform::Value data) {
  // The outer answer is kOk whatever the outcome; the shop's own code travels inside the JSON,
  // replacing any "code" or "value" already in the data.
  Answer a = c.answer(codes::kOk, value);
  data["code"] = std::string(code);
  data["value"] = value;
  a.jsonData = data.dump();
  return a;
}

std::optional<PictureSize> decodeJpeg(std::string_view bytes) {
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xD8)
    return std::nullopt;
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  // libjpeg's default handler ends the process, and this one may not return to the library, so it
  // jumps back to the setjmp below.
  failure.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegFailure*>(common->err)->jump, 1);
  };
  failure.manager.output_message = [](j_common_ptr) {};
  // Set before the decoder is created, since creation can fail too. The zeroed info lets the
  // destroy call cope with a decoder that was never set up.
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  std::vector<unsigned char> row(static_cast<std::size_t>(info.output_width) *
                                 info.output_components);
  // Each row overwrites the last: the pixels are not kept, but reading them all brings out errors
  // beyond the header.
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
  }
  PictureSize size{static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return size;
}

std::string shopDate(const Model& model) { return shopClockText(model, "%Y%m%d"); }
std::string shopTime(const Model& model) { return shopClockText(model, "%H%M%S"); }

void markGoodsOrderPaid(const ActionContext& c) {
  auto order = goodsOrderNamed(c.model, c.field("c2corderid"));
  // An unknown order, one no longer waiting or another buyer's is left alone without a word, so a
  // repeated payment keeps the first payment time.
  if (!order || platform::stringOf(order->value, "orderstatus") != shop::kWaiting ||
      platform::stringOf(order->value, "buyersno") != c.user->mobileNo)
    return;
  platform::Value paid = order->value;
  paid["orderstatus"] = shop::kPaid;
  paid["paydate"] = shopDate(c.model);
  paid["paytime"] = shopTime(c.model);
  c.model.records().updateServiceRecord(shop::kGoodsOrder, order->id, paid);
}

}  // namespace payserver
