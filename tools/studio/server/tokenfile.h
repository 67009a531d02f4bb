// SPDX-License-Identifier: MIT
// The Studio's token kept in a file, so a Studio started again (--serve
// PORT --token-file FILE) answers the page the last one served: the file
// holds the token and the page's cookie, one a line, and only its owner
// may read or write it.
#pragma once
#include <string>

// Reads the pair from path, or, when there is no such file, writes fresh
// (made) ones to a new file of mode 0600. False with the reason in error
// for a file that is not the user's own regular file, that others may
// read or write, or that does not hold two tokens.
bool studiotokenfile(const std::string &path, std::string &token, std::string &cookie, const std::string &fresh1,
                     const std::string &fresh2, std::string &error);
