// The host's "sign" command: the person signs on the signature pad the
// checkout shows before a card payment, with one stroke across it.
#pragma once

namespace orin {

class Host;

void addSignatureCommand(Host& host);

}  // namespace orin
