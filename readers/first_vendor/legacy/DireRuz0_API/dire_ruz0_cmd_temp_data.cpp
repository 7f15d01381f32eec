/*
 * Makes the process's one state record, starts and stops the two worker threads it owns, and
 * offers two resets. Each reset runs in a single update(), so no other thread can see the record
 * half cleared.
 */
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_cmd_temp_data.h"

#include "platform/foundation/singleton.h"

std::shared_ptr<DireRuz0_CmdTempData> DireRuz0_CmdTempData::sharedInstance() {
  static platform::Singleton<DireRuz0_CmdTempData> shared;
  return shared.get([] { return std::make_shared<DireRuz0_CmdTempData>(); });
}

DireRuz0_CmdTempData::DireRuz0_CmdTempData()
    : timerThread_(std::make_unique<platform::Thread>("DireRuz0_timerThread")),
      sendAndDecodeThread_(std::make_unique<platform::Thread>("DireRuz0_sendAndDecodeThread")) {
  timerThread_->start();
  sendAndDecodeThread_->start();
}

DireRuz0_CmdTempData::~DireRuz0_CmdTempData() {
  // Work still queued on the threads may reach the record: stop them first.
  sendAndDecodeThread_->stop();
  timerThread_->stop();
}

// isReceivedAckAndThisFwRequireAck, tempAckData, timerInfoDict and the collected pieces in
// tempCommandSeparatedDataDict also stay. currCmdPieceNum goes to 0, not to the -10000 that stands
// before the first piece of a card read.
void DireRuz0_CmdTempData::clearCmdTempData() {
  update([](DireRuz0CmdFields& f) {
    f.isReceivedAck = false;
    f.isJustSendAck = false;
    f.setAmountCommandFormatVersion = 0;
    f.numOfApplicationList = 0;
    f.resentCmdCount = 0;
    f.currCmdPieceNum = 0;
    f.currCmdPieceNumForSelectApplication = 0;
    f.tlvHexString.clear();
    f.currReceivedCmdName.clear();
    f.currCmdName.clear();
    f.selectApplicationArray.clear();
    f.currCmdID = 0;
    f.currCmdData.clear();
    f.currCmdRequest = 0;
  });
}

void DireRuz0_CmdTempData::clearPresetAmountData() {
  update([](DireRuz0CmdFields& f) {
    f.isRequestSetAmountByDevice = false;
    f.presetAmountCmdData.clear();
    f.presetAmountCmdDataWithCurrencyCharacters.clear();
  });
}
