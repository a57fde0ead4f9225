// The off-screen page a program draws its frame into before showing it.
#pragma once

#include <cstdint>

#include "vga/surface.hpp"

// 64000 bytes from the heap, not initialised; run-time error 203 if the heap
// cannot supply them.
Surface AllocPage();
void FreePage(Surface page);
void ClearPage(Surface page, std::uint8_t colour);
// Copies all of source to destination, first byte to last, without waiting
// for the retrace: ShowPage(page, Screen).
void ShowPage(Surface source, Surface destination);
