// The host's "scan" command: the barcode scanner that is shown reads a
// code, as if the camera had seen it (the host's camera delivers no
// pictures).
#pragma once

namespace orin {

class Host;

void addScanCommand(Host& host);

}  // namespace orin
