// What the actions of the traffic fines and the utility bills share.
//
// Traffic fines: the cities with their rules (the server's own, or the
// list the control endpoint gave last), the violations of cars (each with
// the car as the fine query names it: cityId, carNumber, the trailing
// frame and engine characters carCode and carDriveNumber, carOwner), and
// the fine orders made for them. A fine order is paid by an order of the
// traffic-fine merchant 0010000001 whose description is its number and
// whose amount is its amount; the violation is then paid and no longer
// found.
//
// Utility bills: the billing companies of each bill type (the server's own,
// or those the control endpoint gave last) and the bills paid, by their
// code: a paid order of the utility-bill merchant 0004000000 names the
// bill's code as its description and "type|account type|company|code|
// period|" as its remark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace fines {
// {"ruleList": [...]}: the cities offered from now on (the newest counts).
inline constexpr const char* kCities = "trafficCities";
// A violation of a car; key: its secondaryUnicode.
inline constexpr const char* kViolation = "trafficViolation";
// A fine order; key: its orderId.
inline constexpr const char* kFineOrder = "trafficFineOrder";
inline constexpr const char* kMerchantId = "0010000001";

// The car fields of a query, in the order the query sends them.
inline constexpr const char* kCarFields[] = {"cityId", "carNumber", "carCode", "carDriveNumber", "carOwner"};
// The fields of a violation the query sends.
inline constexpr const char* kViolationFields[] = {"fineTime", "degree", "fineAmt", "latefine",
                                                   "place",    "reason", "secondaryUnicode"};
}  // namespace fines

namespace bills {
// {"companies": {bill type: [company ...]}}: the companies offered from now
// on (the newest counts).
inline constexpr const char* kCompanies = "billCompanies";
// A paid bill; key: its code.
inline constexpr const char* kPaidBill = "utilityBill";
inline constexpr const char* kMerchantId = "0004000000";
}  // namespace bills

// The cities of the fine query with their rules.
platform::Value trafficCities(const Model& model);
// The server's own: Beijing, Shanghai, Guangzhou, Shenzhen, Hangzhou, Chengdu.
platform::Value builtInTrafficCities();
// The server's own violations, of the car 沪A12345 in Shanghai (frame
// characters 123456, engine characters 654321, owner 演示用户).
platform::Value builtInViolations();
// The violations of every car: the server's own and those seeded, each
// with its record number (0 for the server's own) under "id".
platform::Value trafficViolations(const Model& model);

// Whether a fine order of the violation has been paid.
bool trafficFinePaid(const Model& model, const std::string& secondaryUnicode);

// The amount in fen of the bill that an order of the utility-bill merchant
// names, read from its code by the rules of the company its remark names;
// nothing when the code does not fit that company (or there is none).
std::optional<std::int64_t> billAmount(const Model& model, const Order& order);
// Whether the bill of the code has been paid, by anybody.
bool billPaid(const Model& model, const std::string& code);

// The companies of a bill type; an empty list for a type without any.
platform::Value billCompanies(const Model& model, const std::string& billType);
platform::Value builtInBillCompanies();

// Yuan of an amount in fen: whole yuan without decimals ("250"), else with
// two ("200.50").
std::string finesYuanText(std::int64_t fen);

// After an accepted card or balance payment of an order: a fine order or a
// utility bill that the order pays is marked paid.
void markBillsAndFinesPaid(const ActionContext& c, const Order& order);

}  // namespace payserver
