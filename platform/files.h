// SPDX-License-Identifier: MIT
// Files the platform writes. Internal to libstandin.so.
#pragma once
#include <string>

namespace standin {

// Writes beside the target and renames over it; through a symbolic link,
// to the file it names. Only a regular file is replaced.
bool writeatomic(const std::string &path, const std::string &bytes);
const char *filekind(unsigned mode);  // "a directory", "a FIFO", ...

}  // namespace standin
