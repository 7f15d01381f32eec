// An empty object of the reader SDK; it takes no part in the protocol.
#pragma once

class IntegratedAPI_Global {
 public:
  IntegratedAPI_Global() = default;
  ~IntegratedAPI_Global() = default;
};
