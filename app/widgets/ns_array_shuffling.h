// Shuffling arrays with the cryptographic random source (the secure
// keypad scrambles its digit keys with it on every redraw).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// A uniformly random index below `bound` (bound > 0) from the CSPRNG,
// without modulo bias.
std::size_t shuffleRandomIndex(std::size_t bound);

// Permutes the array in place; every order is equally likely (Fisher-Yates).
// An array touched by several threads must be guarded by its owner.
template <class T>
void shuffle(std::vector<T>& array) {
  for (std::size_t i = array.size(); i > 1; --i) {
    const std::size_t j = shuffleRandomIndex(i);
    if (j != i - 1) {
      using std::swap;
      swap(array[i - 1], array[j]);
    }
  }
}

// A shuffled copy; the array itself is unchanged.
template <class T>
std::vector<T> shuffledArray(const std::vector<T>& array) {
  std::vector<T> copy = array;
  shuffle(copy);
  return copy;
}
