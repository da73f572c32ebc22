#pragma once

#include <cstddef>
#include <string>

namespace cryptor {

// Overwrites `size` bytes at `data` with zeros in a way the optimiser may not
// remove, for copies of keys and other secrets that are about to die.
void SecureWipe(void* data, size_t size);

// Wipes the whole capacity of `text`, then empties it.
void SecureWipe(std::string& text);

}  // namespace cryptor
