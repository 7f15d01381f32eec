#include "app/web/order_documents.h"

#include <memory>

#include "app/web/nv_web_view_controller.h"
#include "server/models/model_qk_order.h"

void OrderDocuments::remember(const NVWebViewController& screen, const ModelQKOrder& order) {
  const std::uint64_t shown = screen.shownDocument();
  // The orders of documents no longer shown are never told again.
  std::erase_if(made_, [shown](const auto& entry) { return entry.second.document != shown; });
  made_[order.orderDesc()] = {.handOff = order.handOffNumber(), .document = shown};
}

bool OrderDocuments::pageAwaits(const NVWebViewController& screen,
                                const OrderOutcome& outcome) const {
  const auto page = outcome.page.lock();
  if (page.get() != static_cast<const ui::ViewController*>(&screen)) return false;
  const auto made = made_.find(outcome.orderDesc);
  return made != made_.end() && made->second.handOff == outcome.handOffNumber &&
         made->second.document == screen.shownDocument();
}
