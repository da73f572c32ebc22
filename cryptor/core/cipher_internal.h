#pragma once

#include "core/cipher.h"

// Shared between the cipher's source files; not for other code. The state of
// a stream lives in its Cipher object (CipherState); the buffer passes load it
// into their fast layout and store it back.
namespace cryptor::detail {}  // namespace cryptor::detail
