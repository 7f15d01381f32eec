// The card reads asked of the one card reader, numbered across every
// screen that asks (the checkouts and the bank-card balance enquiry); main
// thread only. The reader is told the outcome of its latest read only,
// never that of an earlier read whose answer came after it was given
// another card.
#pragma once

// A new read: its number, the latest from now on.
unsigned takeCardReadNumber();
// Whether the read numbered `read` is still the latest one.
bool isLatestCardRead(unsigned read);
