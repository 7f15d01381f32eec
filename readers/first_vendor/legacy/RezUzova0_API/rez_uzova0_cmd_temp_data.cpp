/*
 * Makes the shared record and resets its fields in groups. Each clear method does its work in one
 * update() call, so other threads see a group either untouched or wholly reset. The mutex is not
 * recursive, so a clear method must not be called from inside update().
 */
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_cmd_temp_data.h"

#include "platform/foundation/singleton.h"

std::shared_ptr<RezUzova0_CmdTempData> RezUzova0_CmdTempData::sharedInstance() {
  // Made once however many threads ask at the same time.
  static platform::Singleton<RezUzova0_CmdTempData> shared;
  return shared.get([] { return std::make_shared<RezUzova0_CmdTempData>(); });
}

RezUzova0_CmdTempData::RezUzova0_CmdTempData() { clearunifiedDeviceInfoDict(); }

void RezUzova0_CmdTempData::clearCmdTempData() {
  update([](RezUzova0CmdFields& f) {
    // The received frame's ID and flag byte, the acknowledgement bytes and the timer record are
    // not touched here.
    f.isReceivedAck = false;
    f.isJustSendAck = false;
    f.numOfApplicationList = 0;
    f.resentCmdCount = 0;
    f.currCmdPieceNum = 0;
    f.tlvHexString.clear();
    f.currReceivedCmdName.clear();
    f.currCmdName.clear();
    f.selectApplicationArray.clear();
    f.currCmdID = 0;
    f.currCmdData.clear();
    f.isGettingProductInfo = false;
  });
}

void RezUzova0_CmdTempData::clearPresetAmountData() {
  update([](RezUzova0CmdFields& f) {
    f.amountDataDict.erase(kPresetAmountDict);
    f.amountDataDict.erase(kIsRequestSetAmountByDevice);
    f.tempTerminalTime.clear();
  });
}

void RezUzova0_CmdTempData::clearunifiedDeviceInfoDict() {
  update([](RezUzova0CmdFields& f) {
    // Only these three keys are written; others stay. The constructor relies on this to fill the
    // empty dictionary.
    f.unifiedDeviceInfoDict["commandFormat"] = -1;
    f.unifiedDeviceInfoDict["productID"] = "";
    f.unifiedDeviceInfoDict["productName"] = "";
  });
}

void RezUzova0_CmdTempData::clearBatchDataTempValue() {
  update([](RezUzova0CmdFields& f) {
    f.totalNumberOfBatch = 0;
    f.currNumOfSentBatch = 0;
    f.currNumOfReceicedBatch = 0;
    f.currKeyOfSentBatch = 0;
    f.batchDataDict = platform::Value::object();
    f.batchResponseResultDict = platform::Value::object();
  });
}
