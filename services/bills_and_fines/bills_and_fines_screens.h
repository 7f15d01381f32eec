// The screens of the utility bills and the traffic fines: the bill paid by
// its barcode, the fine query with its city list, and the violation list.
#pragma once

// Registers them under their class names (the service menu opens the bill
// and the fine query by name) and the view kind "TrafficListCell".
void registerBillsAndFinesScreens();
