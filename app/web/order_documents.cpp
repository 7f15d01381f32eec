#include "app/web/order_documents.h"

#include <memory>

#include "app/web/nv_web_view_controller.h"

void OrderDocuments::remember(const NVWebViewController& screen, const std::string& orderDesc) {
  const std::uint64_t shown = screen.shownDocument();
  // The orders of documents no longer shown are never told again.
  std::erase_if(documentOf_, [shown](const auto& entry) { return entry.second != shown; });
  documentOf_[orderDesc] = shown;
}

bool OrderDocuments::pageAwaits(const NVWebViewController& screen,
                                const OrderOutcome& outcome) const {
  const auto page = outcome.page.lock();
  if (page.get() != static_cast<const ui::ViewController*>(&screen)) return false;
  const auto made = documentOf_.find(outcome.orderDesc);
  return made != documentOf_.end() && made->second == screen.shownDocument();
}
