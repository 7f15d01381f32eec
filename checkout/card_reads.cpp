/*
 * Counts card reads up from one, leaving zero for no read.
 */
#include "checkout/card_reads.h"

namespace {

unsigned latestCardRead = 0;

}  // namespace

unsigned takeCardReadNumber() { return ++latestCardRead; }

bool isLatestCardRead(unsigned read) { return read != 0 && read == latestCardRead; }
