// SPDX-License-Identifier: MIT
// Pictures for the page, made in memory: the form's surface and a device
// bitmap as 8-bit RGB PNGs, read pixel by pixel from the platform.
#pragma once
#include <string>

#include "host.h"

// False when there is nothing to show (no such form or bitmap).
bool studioformpng(HFORM form, std::string &png);
bool studiobitmappng(HBITMAP hbm, std::string &png);
