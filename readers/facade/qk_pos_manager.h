// QKPOSManager: the one facade over every card-reader family.
#pragma once

#include <string>

class QKPOSManager {
 public:
  // The next transaction log number: the stored counter "Trans_Logo" plus
  // one, stored back at once, as at least six zero-padded digits. Safe from
  // any thread.
  static std::string getTransLogo();

  // Offers the facade's services to the server connection (the log number
  // of every request that brings none of its own).
  static void installServices();
};
