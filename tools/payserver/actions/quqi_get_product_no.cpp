// The e-voucher products of one product type (`productType` "JD", "TC",
// "YHD", "CTRIP"), as JSON data: the product service's `returnCode`
// ("00000" served) and `returnMsg`, and `records` [{productName,
// unitprice (yuan), productNo, productType}]. A type the service does not
// sell is refused by the product service, not by the server.
#include "tools/payserver/actions/paid_service_catalog.h"

namespace payserver {

Answer quqiGetProductNo(ActionContext& c) {
  const std::string productType = c.field("productType");
  if (productType.empty()) return c.answer(codes::kBadField, "缺少字段: productType");
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = voucherCatalog(c.model, productType).dump();
  return a;
}

}  // namespace payserver
