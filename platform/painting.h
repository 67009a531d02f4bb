// SPDX-License-Identifier: MIT
// Painting: what of a window shows on its form's surface, invalid regions,
// the host's own painting of forms and frames. BeginPaint and EndPaint are
// here too. Internal to libstandin.so.
#pragma once
#include <cstdint>

#include "state.h"

namespace standin {

region visclient(const window &w);  // visible client area on the surface
// Something on the form's surface needs painting again: the form's own
// background there and whatever of its children (but except) lies there.
void exposed(window &f, const region &area, HWND except);
void validate(window &w);           // BeginPaint/EndPaint without drawing
void formfill(window &f, const region &where, uint32_t colour);
// The host's own painting: form backgrounds where they are invalid, then
// the frames of bordered windows.
void paintforms();
bool invalid(const window &w);      // anything of its client area to paint

}  // namespace standin
