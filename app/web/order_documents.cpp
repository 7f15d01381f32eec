/*
 * Decides which payment outcomes a page may hear and which orders count as paid. remember files
 * each hand-off under its page order number and pageAwaits looks it up there, while heard and paid
 * use a separate set that survives a change of document.
 */
#include "app/web/order_documents.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "app/web/nv_web_view_controller.h"
#include "server/models/model_qk_order.h"

namespace {

// The outcome is of an order `screen` handed over.
bool ofScreen(const NVWebViewController& screen, const OrderOutcome& outcome) {
  // Compares addresses only; the pointer of a closed screen locks to null and so matches no
  // screen.
  return outcome.page.lock().get() == static_cast<const ui::ViewController*>(&screen);
}

}  // namespace

void OrderDocuments::remember(const NVWebViewController& screen, const ModelQKOrder& order) {
  const std::uint64_t shown = screen.shownDocument();
  // The orders of documents no longer shown are never told again.
  if (shown != document_) made_.clear();
  document_ = shown;
  made_[order.orderDesc()].push_back(
      {.number = order.handOffNumber(), .amount = order.orderAmount()});
}

bool OrderDocuments::pageAwaits(const NVWebViewController& screen,
                                const OrderOutcome& outcome) const {
  if (!ofScreen(screen, outcome)) return false;
  if (document_ != screen.shownDocument()) return false;
  const auto made = made_.find(outcome.orderDesc);
  if (made == made_.end()) return false;
  const std::vector<HandOff>& handOffs = made->second;
  const auto handOff = std::ranges::find(handOffs, outcome.handOffNumber, &HandOff::number);
  if (handOff == handOffs.end()) return false;
  if (names_ == ResultNames::ServerOrder) return true;
  // With hand-offs of 500, 500 and 700 fen only the last is awaited; with 500 and 500 both are.
  // Nothing follows the latest hand-off, and all_of is true for an empty range.
  return std::all_of(std::next(handOff), handOffs.end(),
                     [&](const HandOff& later) { return later.amount == handOff->amount; });
}

void OrderDocuments::heard(const NVWebViewController& screen, const OrderOutcome& outcome) {
  if (!outcome.succeeded || outcome.orderDesc.empty()) return;
  if (!ofScreen(screen, outcome)) return;
  paid_.emplace(outcome.orderDesc, outcome.amount);
}

bool OrderDocuments::paid(const std::string& orderDesc, std::int64_t amount) const {
  return !orderDesc.empty() && paid_.contains({orderDesc, amount});
}
