// A card flow on the simulated ZF200 in virtual time: the flow is started
// from a command thread, as the terminal API starts it, and its worker runs
// on the global queue while the terminal answers on the main thread. The
// terminal's kernel is loaded; the listener records what the flow reports.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "readers/terminal/arq/data_receiver.h"
#include "readers/terminal/flog_card_impl.h"
#include "tests/readers/terminal/arq/terminal_fixture.h"
#include "tests/readers/terminal/recording_flot_listener.h"
#include "tests/sim/zf200/terminal_record_decoder.h"
#include "tests/sim/zf200/zf200_test_cards.h"

class CardFlowTest : public TerminalTest {
 protected:
  static constexpr const char* kTransNo = "000123";
  static constexpr const char* kOrderId = "ORD1";
  static constexpr std::uint8_t kConfirm = 13;
  static constexpr std::uint8_t kEscape = 27;

  CardFlowTest() {
    terminal->prepareEmvKernel();
    flow->setDataTransmit(link);
  }
  ~CardFlowTest() override {
    // The flow ends and a command still waiting returns, so the worker ends.
    flow->stopFlotCard(false);
    DataReceiver::sharedInstance()->onArqFinishService();
    env.runUntilIdle();
    const auto events = listener->events();
    if (!events.empty()) {
      // Every run that started a worker ends with exactly one status 5.
      EXPECT_EQ(std::count(events.begin(), events.end(), "status 5"), workersStarted_);
      if (workersStarted_ > 0) {
        EXPECT_EQ(events.back(), "status 5");
      }
    }
  }

  // A payment of 20.50 with log number 000123 and order ORD1, started from
  // the command thread; then everything runs until the flow waits.
  std::int32_t startPayment(std::int32_t type = FlogCardImpl::kPurchase,
                            const std::string& cash = "20.50", const std::string& order = kOrderId) {
    orderId_ = order;
    return started(run([=, this] { return flow->startFlotCard(type, cash, kTransNo, order, false); }));
  }
  // A read of the card number only, as the terminal API starts it.
  std::int32_t startReadOnly() {
    return started(run(
        [this] { return flow->startFlotCard(2, "0.0", "000000", std::string(34, '0'), true); }));
  }

  void press(std::uint8_t key) {
    terminal->pressKey(key);
    env.runUntilIdle();
  }
  void pressPin(const std::string& digits) {
    terminal->pressKeys(digits);
    press(kConfirm);
  }
  void swipe(sim::SimZF200::StripeCard card) {
    terminal->swipe(std::move(card));
    env.runUntilIdle();
  }
  void insert(sim::SimZF200::ChipCard card) {
    terminal->insertChipCard(std::move(card));
    env.runUntilIdle();
  }

  // What the display showed from entry `from` of its log on.
  std::vector<std::string> displayFrom(std::size_t from) const {
    const auto& log = terminal->displayLog();
    return {log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end()};
  }
  static std::string dialog(const std::string& title, const std::string& line1,
                            const std::string& line2, const std::string& line3 = "") {
    return "dialog " + title + "|" + line1 + "|" + line2 + "|" + line3;
  }
  std::vector<sim::Zf200Request> requestsOf(int type, int id) const {
    std::vector<sim::Zf200Request> found;
    for (const auto& r : terminal->requests())
      if (r.type == type && r.id == id) found.push_back(r);
    return found;
  }
  static std::string hex(const platform::bytes::Bytes& bytes) {
    return platform::bytes::hexEncode(bytes, true);
  }

  // The record the listener received last, decoded.
  sim::TerminalRecord lastRecord(int type) {
    const auto data = listener->cardData();
    if (data.empty()) {
      ADD_FAILURE() << "the flow handed over no card data";
      return {};
    }
    EXPECT_EQ(data.back().type, type);
    sim::TerminalRecordDecoder decoder(kTransNo, orderId_);
    auto record = decoder.decode(type, data.back().data);
    if (!record) {
      ADD_FAILURE() << "the record does not decode: " << decoder.error();
      return {};
    }
    return *record;
  }

  std::shared_ptr<RecordingFlotListener> listener = std::make_shared<RecordingFlotListener>();
  std::shared_ptr<FlogCardImpl> flow = FlogCardImpl::getFlotCardCtr(listener);

 private:
  std::int32_t started(std::int32_t result) {
    if (result == 1) ++workersStarted_;
    return result;
  }
  long workersStarted_ = 0;
  std::string orderId_ = kOrderId;
};
