// SPDX-License-Identifier: MIT
// The server's picture edge: pixels as an 8-bit RGB PNG, made in memory by
// libpng. A build without libpng (the page's own module) leaves it out and
// answers with raw pixels only.
#pragma once
#include <string>

#include "picture.h"

// False when libpng fails or there are no pixels.
bool studiopng(const studiopixels &px, std::string &png);
