// The receiving side of the frame service: the terminal API hands it every
// notification of the link and tells it when the link ends. Runs on the
// thread that delivers the link's data (the main thread).
#pragma once

#include <memory>

#include "platform/foundation/bytes.h"

class DataReceiver {
 public:
  static std::shared_ptr<DataReceiver> sharedInstance();

  // The frame service's result for the bytes (ArqService::arqOnFrameReceived).
  int onArqDataReceived(const platform::bytes::Bytes& data);
  // The link ended: a waiting command returns -1.
  void onArqFinishService();
};
