#pragma once

#include <string>

// Path helpers of the file flow. They look at the file name only (the text after
// the last "/"), so a dot in a folder name never counts as an extension, and a
// name's leading dots belong to the name (".profile" has no extension).
namespace cryptor {

// The text after the name's last ".", lower-cased; empty when there is no ".",
// the "." ends the name, or the only dots lead the name.
std::string PathExtension(const std::string& path);

// The path without the name's last "." and what follows it; the whole path when
// PathExtension has no "." to cut.
std::string PathWithoutExtension(const std::string& path);

// True when `path` names a regular file (symbolic links followed) whose length can be read.
bool FileExists(const std::string& path);

// The file name part: the text after the last "/" (the whole path when it has none).
std::string PathFileName(const std::string& path);

// The folder part for creating files beside `path`: the text up to and including
// the last "/", or "./" when there is none.
std::string PathFolder(const std::string& path);

// Lower-cases the letters of every script (Latin, Greek, Cyrillic, ...) in
// UTF-8 text by the Unicode case table, whatever the user's locale, so that
// stored extensions read the same on every system. Bytes that are not UTF-8
// are kept as they are.
std::string LowerCaseName(const std::string& utf8);

}  // namespace cryptor
