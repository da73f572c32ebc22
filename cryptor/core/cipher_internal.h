#pragma once

#include "core/cipher.h"

// Shared between the cipher's source files; not for other code.
namespace cryptor::detail {

// The one stream's state, writable.
CipherState& MutableCipherState();

}  // namespace cryptor::detail
