// The plain records of the driver interface: requests, results, keys and
// EMV parameters. They own their values and have no behaviour.
#pragma once

#include <string>

#include "platform/foundation/bytes.h"

struct ADriverResult {
  virtual ~ADriverResult() = default;
  bool success = false;
  std::string errorCode;
};

struct ADriverOpenDivceResult : ADriverResult {
  std::string ksn;
};

struct ADriverDeviceInfoResult : ADriverResult {
  std::string ksn;
  bool initMasterKey = false;
  bool initPinKey = false;
  bool initDataKey = false;
  bool initMacKey = false;
  std::string appVersion;
  std::string firmwareVersion;
  bool isCharging = false;
  int battery = 0;
  std::string icPubKeyVersion;
  std::string icParamVersion;
};

struct ADriverMacResult : ADriverResult {
  std::string mac;
};

struct ADriverSwipeRequest {
  std::string amt;  // a decimal number, as text
  std::string traceNo;
  int inputPinTimeout = 0;
  int swiperTimeout = 0;
  std::string operationMode;
  bool icNeedSwipe = false;
  bool forceOnline = false;
  std::string pan;
};

// One EMV transaction's data elements, each as text.
struct ADriverICCardDataInfo {
  std::string appCryptogram, cryptogramInfoData, issuerAppData, unpredictableNumber, appTxnCounter,
      termVerificationResult, txnDate, txnType, txnAmtOrAuthAmt, txnCurrCode, appInterProfile, termCountryCode,
      amtOther, termCapabilities, eCashIssuerAuthCode, holerVeriMethodResult, termType, interfaceDeviceSeNo,
      dedicatedFileName, termAppVerNO, txnSequenceCounter, issuerAuthData, issuerScriptTem1, issuerScriptTem2,
      issuerScriptResult, cardProductID, cardSerialNumber;
};

struct ADriverOperateResult {
  platform::bytes::Bytes enAllTrackData;
  platform::bytes::Bytes enPinData;
  std::string ksn;
  ADriverICCardDataInfo icCardDataInfo;
  std::string operationMode;
};

// A key to load: its kind ("0" master, "1" data, "2" PIN, "3" MAC), its
// bytes and its check value, both as hex digit text.
struct ADriverKey {
  std::string keyType;
  platform::bytes::Bytes keyData;
  platform::bytes::Bytes checkValue;
};

struct ADriverDeviceParams {
  int standyTime = 0;
  int offTime = 0;
  int bluetoothTime = 0;
};

// One EMV application's terminal parameters.
struct ADriverICAppParam {
  std::string aid, ais, appViersionId, tacDefault, tacOnline, tacReject, terminalFloorLimit, thresholdBias,
      maxTargetPercentageBias, targetPercentage, defaultDool, terminalOnlinePinBlance, terminalEcashTxnQuota,
      contactlessReaderOfflineMinQuoata, conteactLessReaderTxnQuota, readerCvmLimit;
};

// One CA public key.
struct ADriverICPublicKey {
  std::string expirationDate, exponent, hashAlgorithmIndicator, index, modulus, signatureAlgorithmIndicator, rid,
      sha1CheckSum;
};
