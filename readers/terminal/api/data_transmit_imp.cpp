/*
 * Checks each outgoing frame and passes a copy to the shared link, turning the link's yes or no
 * into the byte count or 0.
 */
#include "readers/terminal/api/data_transmit_imp.h"

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/ble/nv_bt_manager.h"

std::shared_ptr<DataTransmitImp> DataTransmitImp::sharedInstance() {
  static platform::Singleton<DataTransmitImp> s;
  return s.get([] { return std::make_shared<DataTransmitImp>(); });
}

std::int32_t DataTransmitImp::_arq_send_frame(const std::uint8_t* bytes, std::int32_t len) {
  if (platform::RunLoop::isMainThread()) {
    Log::e(TAG, "a terminal command ran on the main thread");
    return -1;
  }
  // A zero length with a valid pointer passes, and the answer is then 0 either way.
  if (!bytes || len < 0) return -1;
  const platform::bytes::Bytes frame(bytes, bytes + len);
  if (!NVBTManager::sharedBTManager()->sendToDevice(frame)) return 0;
  return len;
}
