// One flat numbering of every enumerated value passed between the layers of
// the first vendor's EMV stack. Each family owns one contiguous block, so a
// single integer names both the family and the member.
#pragma once

#include <cstdint>

using GlobalEmvEnum = std::int32_t;

// These unscoped constants convert by themselves to the plain GlobalEmvEnum integer that the
// wrapper carries. Numbering starts at 1, so the 0 that getDictData_GlobalEmvEnum gives for a
// missing or non-numeric entry names no member. The blocks follow one another without a gap up to
// 190, so widening one in the middle means renumbering every later one. The compiler accepts two
// names with the same value, so it will not report an overlap here.
enum GlobalEmvEnumValue : GlobalEmvEnum {
  // Encryption-method fields (tag CD), named by the bits they stand for.
  GlobalEmvEnum_PaddingMethod_00 = 1,
  // The suffix is the bit pair and the number is that pair plus 1: 01 gives 1 + 1 = 2, and 10
  // gives 2 + 1 = 3.
  GlobalEmvEnum_PaddingMethod_01 = 2,
  GlobalEmvEnum_PaddingMethod_10 = 3,
  // Takes the place where the remaining pair, 11, would fall: 3 + 1 = 4.
  GlobalEmvEnum_PaddingMethod_Other = 4,

  // Suffix n is number 5 + n, so 2 gives 7.
  GlobalEmvEnum_AmountInputType_0 = 5,
  GlobalEmvEnum_AmountInputType_1 = 6,
  GlobalEmvEnum_AmountInputType_2 = 7,

  // Three bits, numbered as 8 plus their value: 011 gives 8 + 3 = 11.
  GlobalEmvEnum_EncryptionAlgorithm_000 = 8,
  GlobalEmvEnum_EncryptionAlgorithm_001 = 9,
  GlobalEmvEnum_EncryptionAlgorithm_010 = 10,
  GlobalEmvEnum_EncryptionAlgorithm_011 = 11,
  // One number for the patterns without a member of their own, 100 to 111, so the exact bits
  // cannot be recovered from it.
  GlobalEmvEnum_EncryptionAlgorithm_Other = 12,

  // A single bit has just two values, 13 + 0 and 13 + 1, so this family needs no Other member.
  GlobalEmvEnum_EncryptionMode_0 = 13,
  GlobalEmvEnum_EncryptionMode_1 = 14,

  // Same layout as EncryptionAlgorithm, seven higher: 010 gives 15 + 2 = 17.
  GlobalEmvEnum_KeyManagement_000 = 15,
  GlobalEmvEnum_KeyManagement_001 = 16,
  GlobalEmvEnum_KeyManagement_010 = 17,
  GlobalEmvEnum_KeyManagement_011 = 18,
  GlobalEmvEnum_KeyManagement_Other = 19,

  GlobalEmvEnum_TrackFormat_00 = 20,
  GlobalEmvEnum_TrackFormat_01 = 21,
  GlobalEmvEnum_TrackFormat_10 = 22,
  GlobalEmvEnum_TrackFormat_Other = 23,

  GlobalEmvEnum_TrackEncoding_Ascii = 24,
  GlobalEmvEnum_TrackEncoding_Bcd = 25,
  // Last of the encryption-method fields. Values up to here have no typed family, so
  // convertGlobalEmvEnumToEmvDeviceEnum logs a mapping error for them and gives 0.
  GlobalEmvEnum_TrackEncoding_Other = 26,

  // First block with typed indexes: 27 gives 0 and 30 gives 3.
  GlobalEmvEnum_ControllerState_Stopped = 27,
  GlobalEmvEnum_ControllerState_Idle = 28,
  GlobalEmvEnum_ControllerState_WaitingForResponse = 29,
  GlobalEmvEnum_ControllerState_Printing = 30,

  GlobalEmvEnum_BatteryStatus_LowBattery = 31,
  GlobalEmvEnum_BatteryStatus_VeryLowBattery = 32,

  GlobalEmvEnum_EmvOption_Start = 33,
  GlobalEmvEnum_EmvOption_StartWithForceOnline = 34,

  // Typed index is the value minus 35, so NoCard is 0 and UseIccCard is 9.
  GlobalEmvEnum_CheckCardResult_NoCard = 35,
  GlobalEmvEnum_CheckCardResult_InsertedCard = 36,
  GlobalEmvEnum_CheckCardResult_NotIccCard = 37,
  GlobalEmvEnum_CheckCardResult_BadSwipe = 38,
  GlobalEmvEnum_CheckCardResult_SwipedCard = 39,
  GlobalEmvEnum_CheckCardResult_MagHeadFail = 40,
  GlobalEmvEnum_CheckCardResult_NoResponse = 41,
  // The suffix equals the typed index: 42 - 35 = 7, and the next member gives 8.
  GlobalEmvEnum_CheckCardResult_ReaderResult7 = 42,
  GlobalEmvEnum_CheckCardResult_ReaderResult8 = 43,
  GlobalEmvEnum_CheckCardResult_UseIccCard = 44,

  // Typed index is the value minus 45 for this first part of the block only, 45 to 50 giving 0 to
  // 5.
  GlobalEmvEnum_ErrorType_InvalidInput = 45,
  GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric = 46,
  GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange = 47,
  GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat = 48,
  GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType = 49,
  GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType = 50,
  // Has no typed counterpart: the converter logs it and gives 0, which is also the index of
  // InvalidInput, so the index alone cannot tell the two apart.
  GlobalEmvEnum_ErrorType_UnknownCommandStatus = 51,
  // From here on the typed index is the value minus 46, because 51 is skipped: 52 gives 6,
  // following the 5 of value 50, and 70 gives 24.
  GlobalEmvEnum_ErrorType_IllegalStateException = 52,
  GlobalEmvEnum_ErrorType_CommLinkUninitialized = 53,
  GlobalEmvEnum_ErrorType_CommError = 54,
  GlobalEmvEnum_ErrorType_CommandNotAvailable = 55,
  GlobalEmvEnum_ErrorType_Unknown = 56,
  GlobalEmvEnum_ErrorType_DeviceReset = 57,
  GlobalEmvEnum_ErrorType_DeviceBusy = 58,
  GlobalEmvEnum_ErrorType_AudioFailToStart = 59,
  GlobalEmvEnum_ErrorType_BTv2FailToStart = 60,
  GlobalEmvEnum_ErrorType_BTv4FailToStart = 61,
  GlobalEmvEnum_ErrorType_InvalidFunctionInAudioMode = 62,
  GlobalEmvEnum_ErrorType_InvalidFunctionInBTv2Mode = 63,
  GlobalEmvEnum_ErrorType_InvalidFunctionInBTv4Mode = 64,
  GlobalEmvEnum_ErrorType_BTv4Unsupported = 65,
  GlobalEmvEnum_ErrorType_BTv4AlreadyConnected = 66,
  GlobalEmvEnum_ErrorType_AudioBackgroundTimeout = 67,
  GlobalEmvEnum_ErrorType_AudioNotYetStarted = 68,
  GlobalEmvEnum_ErrorType_AudioRecordingPermissionDenied = 69,
  GlobalEmvEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying = 70,

  // Typed index is the value minus 71, so Approved is 0 and IccCardRemoved is 16.
  GlobalEmvEnum_TransactionResult_Approved = 71,
  GlobalEmvEnum_TransactionResult_Terminated = 72,
  GlobalEmvEnum_TransactionResult_Declined = 73,
  GlobalEmvEnum_TransactionResult_SetAmountCancelOrTimeout = 74,
  GlobalEmvEnum_TransactionResult_CapkFail = 75,
  GlobalEmvEnum_TransactionResult_NotIcc = 76,
  GlobalEmvEnum_TransactionResult_SelectApplicationFail = 77,
  GlobalEmvEnum_TransactionResult_TdkError = 78,
  GlobalEmvEnum_TransactionResult_ApplicationBlocked = 79,
  GlobalEmvEnum_TransactionResult_MissingMandatoryData = 80,
  GlobalEmvEnum_TransactionResult_CardBlocked = 81,
  GlobalEmvEnum_TransactionResult_DeviceError = 82,
  GlobalEmvEnum_TransactionResult_CardNotSupported = 83,
  GlobalEmvEnum_TransactionResult_NoEmvApps = 84,
  GlobalEmvEnum_TransactionResult_InvalidIccData = 85,
  GlobalEmvEnum_TransactionResult_ConditionsOfUseNotSatisfied = 86,
  GlobalEmvEnum_TransactionResult_IccCardRemoved = 87,

  // The transaction types 0 to 6 of the amount operations, in order.
  GlobalEmvEnum_TransactionType_0 = 88,
  GlobalEmvEnum_TransactionType_1 = 89,
  GlobalEmvEnum_TransactionType_2 = 90,
  GlobalEmvEnum_TransactionType_3 = 91,
  GlobalEmvEnum_TransactionType_4 = 92,
  GlobalEmvEnum_TransactionType_5 = 93,
  // 88 + 6, the end of the block: a type 7 added by the same sum would collide with
  // ReferralResult_00.
  GlobalEmvEnum_TransactionType_6 = 94,

  // The legacy cores send 95 as 00 and 96 as 01.
  GlobalEmvEnum_ReferralResult_00 = 95,
  GlobalEmvEnum_ReferralResult_01 = 96,

  // Typed index is the value minus 97, from 0 here to 27 for value 124.
  GlobalEmvEnum_DisplayText_AmountPrompt = 97,
  GlobalEmvEnum_DisplayText_AMOUNT_OK_OR_NOT = 98,
  GlobalEmvEnum_DisplayText_APPROVED = 99,
  GlobalEmvEnum_DisplayText_CALL_YOUR_BANK = 100,
  GlobalEmvEnum_DisplayText_CANCEL_OR_ENTER = 101,
  GlobalEmvEnum_DisplayText_CARD_ERROR = 102,
  GlobalEmvEnum_DisplayText_DECLINED = 103,
  // A separate number from AmountPrompt, with its own typed index: 104 - 97 = 7 instead of 0.
  GlobalEmvEnum_DisplayText_AmountPrompt2 = 104,
  GlobalEmvEnum_DisplayText_ENTER_PIN = 105,
  GlobalEmvEnum_DisplayText_INCORRECT_PIN = 106,
  GlobalEmvEnum_DisplayText_INSERT_CARD = 107,
  GlobalEmvEnum_DisplayText_NOT_ACCEPTED = 108,
  GlobalEmvEnum_DisplayText_PIN_OK = 109,
  GlobalEmvEnum_DisplayText_PLEASE_WAIT = 110,
  GlobalEmvEnum_DisplayText_PROCESSING_ERROR = 111,
  GlobalEmvEnum_DisplayText_REMOVE_CARD = 112,
  GlobalEmvEnum_DisplayText_USE_CHIP_READER = 113,
  GlobalEmvEnum_DisplayText_USE_MAG_STRIPE = 114,
  GlobalEmvEnum_DisplayText_TRY_AGAIN = 115,
  GlobalEmvEnum_DisplayText_REFER_TO_YOUR_PAYMENT_DEVICE = 116,
  GlobalEmvEnum_DisplayText_TRANSACTION_TERMINATED = 117,
  GlobalEmvEnum_DisplayText_TRY_ANOTHER_INTERFACE = 118,
  GlobalEmvEnum_DisplayText_ONLINE_REQUIRED = 119,
  GlobalEmvEnum_DisplayText_PROCESSING = 120,
  GlobalEmvEnum_DisplayText_WELCOME = 121,
  GlobalEmvEnum_DisplayText_PRESENT_ONLY_ONE_CARD = 122,
  GlobalEmvEnum_DisplayText_LAST_PIN_TRY = 123,
  GlobalEmvEnum_DisplayText_CAPK_LOADING_FAILED = 124,
  // Has no typed counterpart and converts to 0 with a logged error, the index AmountPrompt also
  // has. Being last in its block, it shifts no other index, unlike 51.
  GlobalEmvEnum_DisplayText_SELECT_ACCOUNT = 125,

  // Currency-character indexes 0 to 37 are 126 + index.
  GlobalEmvEnum_CurrencyCharacter_First = 126,
  // 126 + 37. Only the two ends are named; the values between are reached by adding the index.
  // Index 38 would give 164, which is PinEntryResult_PinEntered, so the range check in
  // convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter must stay in step with this value.
  GlobalEmvEnum_CurrencyCharacter_Last = 163,

  // Typed index is the value minus 164, from 0 to 7.
  GlobalEmvEnum_PinEntryResult_PinEntered = 164,
  GlobalEmvEnum_PinEntryResult_Cancel = 165,
  GlobalEmvEnum_PinEntryResult_Timeout = 166,
  GlobalEmvEnum_PinEntryResult_KeyError = 167,
  GlobalEmvEnum_PinEntryResult_ByPass = 168,
  GlobalEmvEnum_PinEntryResult_NoPin = 169,
  GlobalEmvEnum_PinEntryResult_WrongPinLength = 170,
  GlobalEmvEnum_PinEntryResult_IncorrectPin = 171,

  // The reader's print status 0, 1, 2.
  GlobalEmvEnum_PrinterResult_0 = 172,
  GlobalEmvEnum_PrinterResult_1 = 173,
  GlobalEmvEnum_PrinterResult_2 = 174,

  // The five terminal-setting statuses; 177 also stands for a missing or
  // unknown status.
  GlobalEmvEnum_TerminalSettingStatus_0 = 175,
  GlobalEmvEnum_TerminalSettingStatus_1 = 176,
  // Because of this double use, 177 alone does not prove that the reader reported status 2.
  GlobalEmvEnum_TerminalSettingStatus_2 = 177,
  GlobalEmvEnum_TerminalSettingStatus_3 = 178,
  GlobalEmvEnum_TerminalSettingStatus_4 = 179,

  GlobalEmvEnum_PhoneEntryResult_Entered = 180,
  GlobalEmvEnum_PhoneEntryResult_Timeout = 181,
  GlobalEmvEnum_PhoneEntryResult_WrongLength = 182,
  GlobalEmvEnum_PhoneEntryResult_Cancel = 183,
  GlobalEmvEnum_PhoneEntryResult_Bypass = 184,

  GlobalEmvEnum_CheckCardMode_SwipeOrInsert = 185,
  GlobalEmvEnum_CheckCardMode_Swipe = 186,
  GlobalEmvEnum_CheckCardMode_Insert = 187,

  GlobalEmvEnum_NfcDataExchangeStatus_DataReturned = 188,
  GlobalEmvEnum_NfcDataExchangeStatus_000102 = 189,
  // Highest number in use. The converter treats anything beyond 190 as a mapping error, so a value
  // added after this one needs a range there too.
  GlobalEmvEnum_NfcDataExchangeStatus_NoCardOrNoAnswer = 190,
};
