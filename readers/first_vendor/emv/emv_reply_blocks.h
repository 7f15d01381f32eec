// Reassembly of a reader reply sent in several blocks. The blocks live in
// a dictionary ("maxBlockIndex", "currMaxReceivedIndex" — the last block
// accepted in order, -1 when none — and one entry per block index) so that
// the state record can hold it.
#pragma once

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"

struct EmvReplyBlockResult {
  enum class Step {
    Repeat,   // a block already taken: acknowledge it again
    Missing,  // a block came before `expectedBlock`: ask for that one
    More,     // taken in order; more to come
    Last,     // the last block: `joined` holds the whole reply
  };
  Step step = Step::More;
  int expectedBlock = 0;
  platform::bytes::Bytes joined;
};

// Stores block `blockIndex` of `maxBlockIndex` and says what follows. A
// block out of order is kept but not counted as taken.
EmvReplyBlockResult emvAcceptReplyBlock(platform::Value& blocks, int blockIndex, int maxBlockIndex,
                                        const platform::bytes::Bytes& data);
