#include "platform/display/terminal/terminal_keys.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

using Kind = TerminalInput::Kind;
constexpr std::uint8_t kEsc = 0x1B;

TerminalInput Event(Kind kind, std::size_t length, PcKey key = {}) {
  TerminalInput input;
  input.kind = kind;
  input.length = length;
  input.key = key;
  return input;
}

TerminalInput Named(std::string_view name, std::size_t length, Kind kind = Kind::kPress) {
  return Event(kind, length, *KeyNamed(name));
}

TerminalInput Character(char c, std::size_t length, Kind kind = Kind::kPress) {
  const auto key = KeyForCharacter(c);
  return key ? Event(kind, length, *key) : Event(Kind::kIgnored, length);
}

TerminalInput FunctionKey(int n, std::size_t length, Kind kind = Kind::kPress) {
  static constexpr const char* kNames[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"};
  return Named(kNames[n - 1], length, kind);
}

// A kitty key event carries the unshifted key; the PC wants what shift makes of it.
char Shifted(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  static constexpr char kPlain[] = "`1234567890-=[]\\;',./";
  static constexpr char kShift[] = "~!@#$%^&*()_+{}|:\"<>?";
  const char* p = std::strchr(kPlain, c);
  return p && *p ? kShift[p - kPlain] : c;
}

// The parameters of a CSI sequence: up to three fields separated by ';', each
// of up to two sub-fields separated by ':'. An empty sub-field reads as -1.
struct Parameters {
  std::array<std::array<int, 2>, 3> field{{{-1, -1}, {-1, -1}, {-1, -1}}};
  int Get(int f, int sub, int otherwise) const { return field[f][sub] < 0 ? otherwise : field[f][sub]; }
};

Parameters Parse(std::span<const std::uint8_t> text) {
  Parameters p;
  int f = 0, sub = 0;
  for (const std::uint8_t b : text) {
    if (b == ';') {
      ++f, sub = 0;
    } else if (b == ':') {
      ++sub;
    } else if (b >= '0' && b <= '9' && f < 3 && sub < 2) {
      int& v = p.field[f][sub];
      if (v < 0) v = 0;
      if (v < 1000000) v = v * 10 + (b - '0');
    }
  }
  return p;
}

// Keys of the kitty protocol's CSI number u form, by number.
TerminalInput KittyKey(int number, int modifiers, std::size_t length, Kind kind) {
  const bool shift = modifiers & 1, ctrl = modifiers & 4, capsLock = modifiers & 64;
  switch (number) {
    case 27: return Named("esc", length, kind);
    case 13: case 57414: return Named("enter", length, kind);
    case 9: return Named("tab", length, kind);
    case 127: case 8: return Named("backspace", length, kind);
    case 57417: return Named("left", length, kind);
    case 57418: return Named("right", length, kind);
    case 57419: return Named("up", length, kind);
    case 57420: return Named("down", length, kind);
    case 57409: return Character('.', length, kind);
    case 57410: return Character('/', length, kind);
    case 57411: return Character('*', length, kind);
    case 57412: return Character('-', length, kind);
    case 57413: return Character('+', length, kind);
    case 57415: return Character('=', length, kind);
    default: break;
  }
  if (number >= 57399 && number <= 57408) return Character(static_cast<char>('0' + number - 57399), length, kind);
  if (number < 32 || number > 126) return Event(Kind::kIgnored, length);
  char c = static_cast<char>(number);
  if (ctrl) {
    // Ctrl+C ends the program as the terminal's own interrupt would.
    return c == 'c' && kind == Kind::kPress ? Event(Kind::kInterrupt, length) : Event(Kind::kIgnored, length);
  }
  const bool letter = c >= 'a' && c <= 'z';
  if (letter ? shift != capsLock : shift) c = Shifted(c);
  return Character(c, length, kind);
}

TerminalInput Csi(std::span<const std::uint8_t> bytes, bool final) {
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() < 4) return final ? Named("esc", 1) : Event(Kind::kIncomplete, 0);
    const std::uint8_t b = bytes[3];
    return b >= 'A' && b <= 'E' ? FunctionKey(b - 'A' + 1, 4) : Event(Kind::kIgnored, 4);
  }
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
  const std::size_t paramsEnd = i;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i == bytes.size()) return final ? Named("esc", 1) : Event(Kind::kIncomplete, 0);
  const std::uint8_t last = bytes[i];
  // Anything else breaks the sequence off; the byte starts the next event.
  if (last < 0x40 || last > 0x7E) return Event(Kind::kIgnored, i);
  const std::size_t length = i + 1;
  const auto params = bytes.subspan(2, paramsEnd - 2);
  if (!params.empty() && params[0] >= 0x3C) {  // private: answers of the terminal
    if (params[0] == '?' && last == 'u') return Event(Kind::kKittyFlags, length);
    if (params[0] == '?' && last == 'c') {
      // The class first, then the features, 4 among them where sixel is drawn.
      TerminalInput input = Event(Kind::kDeviceAttributes, length);
      const std::string_view text(reinterpret_cast<const char*>(params.data()) + 1, params.size() - 1);
      for (std::size_t at = text.find(';'); at != std::string_view::npos; at = text.find(';', at + 1)) {
        input.sixel = input.sixel || text.substr(at + 1, text.find(';', at + 1) - at - 1) == "4";
      }
      return input;
    }
    return Event(Kind::kIgnored, length);
  }
  if (paramsEnd != i) return Event(Kind::kIgnored, length);  // intermediates: no key
  const Parameters p = Parse(params);
  const int modifiers = p.Get(1, 0, 1) - 1;
  const int type = p.Get(1, 1, 1);
  const Kind kind = type == 3 ? Kind::kRelease : Kind::kPress;
  switch (last) {
    case 'A': return Named("up", length, kind);
    case 'B': return Named("down", length, kind);
    case 'C': return Named("right", length, kind);
    case 'D': return Named("left", length, kind);
    case 'P': case 'Q': case 'R': case 'S': return FunctionKey(last - 'P' + 1, length, kind);
    case 'u': return KittyKey(p.Get(0, 0, 0), modifiers, length, kind);
    case '~': {
      const int n = p.Get(0, 0, 0);
      if (n >= 11 && n <= 15) return FunctionKey(n - 10, length, kind);  // rxvt's F1 to F4, and F5
      if (n >= 17 && n <= 21) return FunctionKey(n - 11, length, kind);
      // F12 in every form, kitty's too. One picture a press: not on repeats.
      if (n == 24) return Event(type == 1 ? Kind::kSavePicture : Kind::kIgnored, length);
      return Event(Kind::kIgnored, length);
    }
    default:
      return Event(Kind::kIgnored, length);
  }
}

// Whether `hex` (upper or lower case digits) spells `name`.
bool HexNames(std::span<const std::uint8_t> hex, std::string_view name) {
  if (hex.size() != 2 * name.size()) return false;
  const auto digit = [](std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]) != static_cast<unsigned char>(name[i])) return false;
  }
  return true;
}

// The answers only, "\eP1+r", "\eP0+r" and "\eP>|", up to ST (ESC \): any
// other Esc P is Alt+P, a key. A byte that no answer holds breaks the answer
// off and starts the next event, as in a CSI sequence.
TerminalInput Dcs(std::span<const std::uint8_t> bytes, bool final) {
  constexpr std::size_t kLongest = 512;
  const auto incomplete = [&] { return final ? Named("esc", 1) : Event(Kind::kIncomplete, 0); };
  const std::uint8_t kind = bytes.size() > 2 ? bytes[2] : 0;
  if (bytes.size() > 2 && kind != '0' && kind != '1' && kind != '>') return Named("esc", 1);
  static constexpr std::string_view kCapability = "+r", kVersion = "|";
  const std::string_view rest = kind == '>' ? kVersion : kCapability;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (bytes.size() <= 3 + i) return incomplete();
    if (bytes[3 + i] != rest[i]) return Named("esc", 1);
  }
  const std::size_t start = 3 + rest.size();
  std::size_t end = start;
  for (;; ++end) {
    if (end == bytes.size()) return end - start > kLongest ? Event(Kind::kIgnored, end) : incomplete();
    if (bytes[end] == kEsc) {
      if (end + 1 == bytes.size()) return incomplete();
      if (bytes[end + 1] == '\\') break;
      return Event(Kind::kIgnored, end);
    }
    if (bytes[end] < 0x20 || bytes[end] > 0x7E) return Event(Kind::kIgnored, end);
  }
  const std::size_t length = end + 2;
  const auto text = bytes.subspan(start, end - start);
  if (kind == '>') {
    static constexpr std::string_view kTmux = "tmux ";
    const bool tmux = text.size() > kTmux.size() && std::equal(kTmux.begin(), kTmux.end(), text.begin());
    return Event(tmux ? Kind::kTrueColour : Kind::kAnswer, length);
  }
  if (kind == '0') return Event(Kind::kAnswer, length);
  // NAME=VALUE;NAME=VALUE..., each in hex.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != '=' && text[j] != ';') ++j;
    const auto name = text.subspan(i, j - i);
    if (HexNames(name, "RGB") || HexNames(name, "Tc")) return Event(Kind::kTrueColour, length);
    while (j < text.size() && text[j] != ';') ++j;
    i = j + 1;
  }
  return Event(Kind::kAnswer, length);
}

// "\e_G" up to ST; any other Esc _ is Alt+_, a key.
TerminalInput Apc(std::span<const std::uint8_t> bytes, bool final) {
  constexpr std::size_t kLongest = 512;
  const auto incomplete = [&] { return final ? Named("esc", 1) : Event(Kind::kIncomplete, 0); };
  if (bytes.size() == 2) return incomplete();
  if (bytes[2] != 'G') return Named("esc", 1);
  std::size_t end = 3;
  for (;; ++end) {
    if (end == bytes.size()) return end > kLongest ? Event(Kind::kIgnored, end) : incomplete();
    if (bytes[end] == kEsc) {
      if (end + 1 == bytes.size()) return incomplete();
      if (bytes[end + 1] == '\\') break;
      return Event(Kind::kIgnored, end);
    }
    if (bytes[end] < 0x20 || bytes[end] > 0x7E) return Event(Kind::kIgnored, end);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + 3, end - 3);
  const std::size_t semicolon = text.find(';');
  const bool ok = semicolon != std::string_view::npos && text.substr(semicolon + 1) == "OK";
  return Event(ok ? Kind::kKittyGraphics : Kind::kAnswer, end + 2);
}

TerminalInput Escape(std::span<const std::uint8_t> bytes, bool final) {
  if (bytes.size() == 1) return final ? Named("esc", 1) : Event(Kind::kIncomplete, 0);
  if (bytes[1] == '[') return Csi(bytes, final);
  if (bytes[1] == 'P') return Dcs(bytes, final);
  if (bytes[1] == '_') return Apc(bytes, final);
  if (bytes[1] == 'O') {  // SS3: cursor keys in application mode, F1 to F4
    if (bytes.size() == 2) return final ? Named("esc", 1) : Event(Kind::kIncomplete, 0);
    const std::uint8_t b = bytes[2];
    if (b >= 'A' && b <= 'D') {
      static constexpr const char* kCursor[] = {"up", "down", "right", "left"};
      return Named(kCursor[b - 'A'], 3);
    }
    if (b >= 'P' && b <= 'S') return FunctionKey(b - 'P' + 1, 3);
    if (b == 'M') return Named("enter", 3);
    return Event(Kind::kIgnored, 3);
  }
  // Esc followed by anything else (Alt+key, or Esc typed twice) is Esc, and
  // the byte after it a key of its own.
  return Named("esc", 1);
}

}  // namespace

TerminalInput DecodeTerminalInput(std::span<const std::uint8_t> bytes, bool final) {
  const std::uint8_t b = bytes[0];
  switch (b) {
    case kEsc: return Escape(bytes, final);
    case '\r': case '\n': return Named("enter", 1);
    case 0x7F: case 0x08: return Named("backspace", 1);
    case '\t': return Named("tab", 1);
    case 0x03: return Event(Kind::kInterrupt, 1);
    default: break;
  }
  if (b >= 0x20 && b <= 0x7E) return Character(static_cast<char>(b), 1);
  return Event(Kind::kIgnored, 1);
}

}  // namespace platform
