// Base fixture: every test runs in its own TestEnvironment.
#pragma once

#include <gtest/gtest.h>

#include "platform/foundation/test_environment.h"

class OrinTest : public ::testing::Test {
 protected:
  platform::TestEnvironment env;
};
