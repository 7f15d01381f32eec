/*
 * Passes the link's bytes and its end to the same shared ArqService in which commands wait, so a
 * call here can wake a command blocked on another thread.
 */
#include "readers/terminal/arq/data_receiver.h"

#include "platform/foundation/singleton.h"
#include "readers/terminal/arq/arq_service.h"

std::shared_ptr<DataReceiver> DataReceiver::sharedInstance() {
  static platform::Singleton<DataReceiver> s;
  return s.get([] { return std::make_shared<DataReceiver>(); });
}

int DataReceiver::onArqDataReceived(const platform::bytes::Bytes& data) {
  return ArqService::sharedInstance()->arqOnFrameReceived(data.data(),
                                                          static_cast<int>(data.size()));
}

void DataReceiver::onArqFinishService() { ArqService::sharedInstance()->OnFinishService(); }
