// What the train order form and the frequent-passenger picker of train
// travellers say to each other: the form hands the picker two copies of
// its travellers before pushing it; the picker hands the confirmed list to
// the screen below it before it pops.
#pragma once

#include "platform/foundation/value.h"

// The picker.
class TrainPassengerSelection {
 public:
  virtual ~TrainPassengerSelection() = default;
  // The travellers marked when the picker opens.
  virtual void setSelectPassengers(const platform::Value& passengers) = 0;
  // The list handed back when the user leaves without confirming.
  virtual void setConfirmPassengers(const platform::Value& passengers) = 0;
};

// The screen that takes the picked travellers.
class TrainPassengerReceiver {
 public:
  virtual ~TrainPassengerReceiver() = default;
  virtual void insertPassengers(const platform::Value& passengers) = 0;
};
