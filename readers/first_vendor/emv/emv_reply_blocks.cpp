/*
 * Puts the blocks of a reply together in order, keeping all progress in the caller's dictionary
 * between calls. Each block is stored before its index is judged, yet only the one right after the
 * last accepted moves the count: with block 0 taken, block 2 gives Missing and expects 1, and once
 * block 1 is taken, block 2 must come again.
 */
#include "readers/first_vendor/emv/emv_reply_blocks.h"

#include <string>

EmvReplyBlockResult emvAcceptReplyBlock(platform::Value& blocks, int blockIndex, int maxBlockIndex,
                                        const platform::bytes::Bytes& data) {
  EmvReplyBlockResult result;
  if (!blocks.is_object()) blocks = platform::Value::object();
  blocks["maxBlockIndex"] = maxBlockIndex;
  blocks[std::to_string(blockIndex)] = platform::makeData(data);
  if (!blocks.contains("currMaxReceivedIndex")) blocks["currMaxReceivedIndex"] = -1;
  const int taken = platform::intOf(blocks, "currMaxReceivedIndex");
  if (taken >= blockIndex) {
    result.step = EmvReplyBlockResult::Step::Repeat;
    return result;
  }
  if (taken + 1 != blockIndex) {
    result.step = EmvReplyBlockResult::Step::Missing;
    result.expectedBlock = taken + 1;
    return result;
  }
  if (blockIndex != maxBlockIndex) {
    blocks["currMaxReceivedIndex"] = blockIndex;
    return result;
  }
  result.step = EmvReplyBlockResult::Step::Last;
  // Readies the dictionary for the next reply, which starts at block 0; old entries stay until
  // overwritten.
  blocks["currMaxReceivedIndex"] = -1;
  std::size_t size = 0;
  for (int i = 0; i <= blockIndex; ++i) {
    const platform::Value* part = platform::member(blocks, std::to_string(i));
    if (part && part->is_binary()) size += part->get_binary().size();
  }
  result.joined.reserve(size);
  for (int i = 0; i <= blockIndex; ++i) {
    const platform::Value* part = platform::member(blocks, std::to_string(i));
    if (part && part->is_binary()) result.joined.insert(result.joined.end(), part->get_binary().begin(), part->get_binary().end());
  }
  return result;
}
