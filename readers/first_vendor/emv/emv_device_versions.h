// The version texts of the EMV controller.
#pragma once

#include <string>

// "1.0.0".
std::string emvDeviceApiVersion();
// The hub's audio engine, audio decoder and hub versions joined by ".",
// then ".1028.T1".
std::string emvDeviceApiBuildNumber();
