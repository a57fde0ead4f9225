// Keys as a terminal sends them: plain bytes, escape sequences for the cursor
// and function keys (xterm, rxvt and Linux console forms), and the press and
// release events of the kitty keyboard protocol, turned into keys of the PC.
// Pure: the terminal display reads the bytes and feeds them here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hardware/pc_keys.hpp"

namespace platform {

struct TerminalInput {
  enum class Kind {
    kIncomplete,        // the bytes begin a sequence that more bytes finish
    kIgnored,           // bytes that are no key of the PC's
    kPress,             // `key` went down, or repeats
    kRelease,           // `key` went up (kitty protocol only)
    kInterrupt,         // Ctrl+C, where the terminal sends it as a key
    kSavePicture,       // F12 pressed: the display's key for a picture file, never the program's
    kKittyFlags,        // answer to the kitty protocol query: the terminal speaks it
    kDeviceAttributes,  // answer to the primary device attributes query
    kTrueColour,        // an answer that says the terminal shows 24-bit colour (below)
    kAnswer,            // any other answer to the colour queries: no key
    kKittyGraphics,     // answer OK to kitty's graphics query: the terminal shows its images
  };
  Kind kind = Kind::kIncomplete;
  std::size_t length = 0;  // bytes taken; 0 when incomplete
  PcKey key;
  bool sixel = false;  // kDeviceAttributes: they include 4, sixel graphics
};

// The colour queries' answers are DCS strings: XTGETTCAP's "\eP1+r" (known)
// or "\eP0+r" (unknown) with the hex names asked for, where RGB or Tc known
// means 24-bit colour; and XTVERSION's "\eP>|" with the terminal's name,
// where tmux takes 24-bit colour from its programs whatever the terminal
// around it shows.
//
// Kitty's graphics answer is an APC string, "\e_G" up to ST, OK where its
// text after ';' is "OK".
//
// Decodes the event at the start of `bytes`, which is not empty. `final` says
// no more bytes are coming soon: an unfinished sequence is then a lone Esc.
TerminalInput DecodeTerminalInput(std::span<const std::uint8_t> bytes, bool final);

}  // namespace platform
