#pragma once

#include <QByteArrayView>

// Whether `pattern` covers the whole of `text` (both already lower-cased):
//   *      any run of characters, also an empty one
//   ?      any one character
//   #      any one digit 0 to 9
//   [set]  any one character of the set; a-z gives a range by character code;
//   [!set] any one character not in the set
// Every other character matches only itself. A '[' without a closing ']' is an
// ordinary character; "[]" matches the empty string.
bool PatternMatches(QByteArrayView text, QByteArrayView pattern);
