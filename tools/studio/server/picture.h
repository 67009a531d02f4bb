// SPDX-License-Identifier: MIT
// Pictures for the page: the form's surface and a device bitmap read pixel
// by pixel from the platform, in one place, as 8-bit RGB. Two edges make a
// picture of them: libpng's PNG for the server (studiopng, picpng.h), and the
// raw pixels for a page that draws them itself on a canvas (studioppm).
#pragma once
#include <string>
#include <vector>

#include "host.h"

struct studiopixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3 bytes, rows top down
};

// False when there is nothing to show (no such form or bitmap).
bool studioformpixels(HFORM form, studiopixels &px);
bool studiobitmappixels(HBITMAP hbm, studiopixels &px);

// The pixels as a binary portable pixmap: "P6\nW H\n255\n" and the RGB
// bytes, which a page reads with no decoder.
std::string studioppm(const studiopixels &px);
