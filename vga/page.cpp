/*
 * Allocates, clears, copies and frees whole-surface pixel pages; the caller of AllocPage holds the
 * memory until it passes that page to FreePage.
 */
#include "vga/page.hpp"

#include <cstring>

#include "platform/dos.hpp"
#include "platform/video_memory.hpp"

Surface AllocPage() { return Surface(platform::GetMem(kSurfaceBytes), kSurfaceBytes); }

void FreePage(Surface page) { platform::FreeMem(page.data(), kSurfaceBytes); }

void ClearPage(Surface page, std::uint8_t colour) { std::memset(page.data(), colour, kSurfaceBytes); }

void ShowPage(Surface source, Surface destination) {
  platform::MoveWords(destination.data(), source.data(), kSurfaceBytes / 2);
}
