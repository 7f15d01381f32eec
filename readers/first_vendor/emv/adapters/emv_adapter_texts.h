// What the two EMV reader adapters tell the facade and show the user.
#pragma once

#include <string>

namespace emv_adapter_texts {

inline constexpr const char* kKsnFailed = "获取失败";
inline constexpr const char* kNoDevice = "未检测到设备插入";
inline constexpr const char* kSwipe = "请刷卡";
inline constexpr const char* kTimeout = "超时，请重试";
inline constexpr const char* kNoResponse = "设备无应答";
inline constexpr const char* kTerminated = "数据处理已终止";
inline constexpr const char* kCancelled = "已取消";
inline constexpr const char* kBadCardNumber = "卡号数据错误，请重试";
inline constexpr const char* kDataError = "数据传输错误，请重试";
inline constexpr const char* kBadSwipe = "刷卡失败,请重试！";
inline constexpr const char* kCardRemoved = "IC卡已移除";
inline constexpr const char* kBusy = "设备繁忙，请稍后重试";
inline constexpr const char* kNotIccLine1 = "未识别到IC芯片";
inline constexpr const char* kNotIccLine2 = "请确认您插入的带有IC芯片的银行卡IC芯片表面洁净，卡片位置正确，并重试";

// The two lines of the not-a-chip-card text.
inline std::string notIccCard() { return std::string(kNotIccLine1) + "\n" + kNotIccLine2; }

// The low-battery alert: "电量低" for 0, "电量极低" for 1, else the value;
// one button "确定" (main thread).
void showBatteryAlert(int batteryStatus);

}  // namespace emv_adapter_texts
