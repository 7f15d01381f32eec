// The airline rule every flight screen uses to show a flight number: the
// airline's name from the table "Air2Code.plist" (airline code -> name)
// put before the number ("CA1501" reads "国航CA1501").
#pragma once

#include <string>

// The table is read afresh on every call; the first code, in the table's
// own order, that begins the flight number names the airline. A number
// that no code begins, or a missing table, comes back unchanged.
std::string airName(const std::string& flight);
