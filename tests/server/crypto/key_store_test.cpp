/*
 * Checks that the key store holds one item per tag: add refuses a tag in use instead of replacing
 * its bytes, so a new value needs remove first, and removing one tag leaves another's item alone.
 */
#include "server/crypto/key_store.h"

#include <gtest/gtest.h>

#include "tests/support/orin_test.h"

namespace server::crypto {
namespace {

using platform::bytes::Bytes;

class KeyStoreTest : public OrinTest {};

TEST_F(KeyStoreTest, OneItemPerTag) {
  const auto store = KeyStore::shared();
  EXPECT_FALSE(store->find("tag").has_value());
  EXPECT_FALSE(store->remove("tag"));

  EXPECT_TRUE(store->add("tag", Bytes{1, 2}));
  EXPECT_FALSE(store->add("tag", Bytes{3}));  // an item is there already
  EXPECT_TRUE(store->add("other", Bytes{4}));
  EXPECT_EQ(store->find("tag"), (Bytes{1, 2}));

  EXPECT_TRUE(store->remove("tag"));
  EXPECT_FALSE(store->find("tag").has_value());
  EXPECT_EQ(store->find("other"), Bytes{4});
}

}  // namespace
}  // namespace server::crypto
