#pragma once

#include <string>

namespace cryptor {

// Rates a key from 0 to 100 for the meter beside the key box. A key that
// KeyAcceptable refuses rates 0. Otherwise the rating starts at three points a
// character and grows by 1.2 when the key mixes upper- and lower-case ASCII
// letters, by 1.4 when it holds a digit besides letters, and by 1.5 when it
// holds a character outside letters and digits (codes below 48, 58..64, above
// 122, which includes every non-ASCII character); each factor applies at most
// once and every step is rounded to the nearest integer, ties to even. The
// codes 91..96 ([ \ ] ^ _ `) raise no factor. `utf8key` is the key as typed.
int KeyQuality(const std::string& utf8key);

}  // namespace cryptor
