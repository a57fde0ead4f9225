#include "platform/display/terminal/terminfo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace platform {

std::vector<std::string> TerminfoDirectories(const char* terminfo, const char* home, const char* terminfoDirs) {
  static constexpr const char* kSystem[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> directories;
  if (terminfo && *terminfo) directories.emplace_back(terminfo);
  if (home && *home) directories.push_back(std::string(home) + "/.terminfo");
  if (terminfoDirs && *terminfoDirs) {
    const std::string list = terminfoDirs;
    for (std::size_t start = 0;;) {
      // Without a further colon, find gives npos and min turns it into the list's end, so the last
      // element is taken too. "/a::/b" gives /a, /usr/share/terminfo and /b; a trailing colon also
      // counts as an empty element.
      const std::size_t end = std::min(list.find(':', start), list.size());
      directories.push_back(end > start ? list.substr(start, end - start) : "/usr/share/terminfo");
      if (end == list.size()) break;
      start = end + 1;
    }
  }
  directories.insert(directories.end(), std::begin(kSystem), std::end(kSystem));
  return directories;
}

// The layout is term(5)'s: a header of six little-endian shorts, the names,
// booleans, numbers, string offsets and strings; then, on an even byte, the
// extended part: five shorts, its booleans, numbers, the offsets of its
// string values and then of its names, and one table of the values followed
// by the names.
bool TerminfoEntryTrueColour(std::span<const std::uint8_t> entry) {
  // Past the end it gives -1, the same as an absent value, so the checks for negative counts also
  // catch a file cut short.
  const auto shortAt = [&](std::size_t at) -> int {
    if (at + 2 > entry.size()) return -1;
    return static_cast<std::int16_t>(entry[at] | entry[at + 1] << 8);
  };
  const int magic = shortAt(0);
  const std::size_t numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  if (numberSize == 0) return false;
  int header[5];
  for (int i = 0; i < 5; ++i) {
    header[i] = shortAt(2 + 2 * i);
    if (header[i] < 0) return false;
  }
  const auto even = [](std::size_t at) { return at + (at & 1); };
  // Numbers start on an even byte: 5 bytes of names and 2 booleans end at 19, so they begin at 20.
  std::size_t at = even(12 + static_cast<std::size_t>(header[0]) + header[1]);
  at = even(at + numberSize * header[2] + 2 * static_cast<std::size_t>(header[3]) + header[4]);
  int extended[5];
  for (int i = 0; i < 5; ++i) {
    extended[i] = shortAt(at + 2 * i);
    if (extended[i] < 0) return false;  // no extended part, or a broken one
  }
  const std::size_t booleans = extended[0], numbers = extended[1], strings = extended[2];
  const std::size_t tableSize = extended[4];
  const std::size_t booleansAt = at + 10;
  const std::size_t numbersAt = even(booleansAt + booleans);
  const std::size_t offsetsAt = numbersAt + numberSize * numbers;
  const std::size_t names = booleans + numbers + strings;
  // Each string has a value offset, and each capability of any type a name offset, hence strings +
  // names shorts before the table.
  const std::size_t tableAt = offsetsAt + 2 * (strings + names);
  // The table comes last, so this one check also keeps the boolean and number reads below inside
  // the entry.
  if (tableAt + tableSize > entry.size()) return false;
  const auto text = [&](std::size_t offset) -> std::string_view {
    if (offset >= tableSize) return {};
    const auto* begin = reinterpret_cast<const char*>(entry.data() + tableAt + offset);
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, tableSize - offset));
    return nul ? std::string_view(begin, static_cast<std::size_t>(nul - begin)) : std::string_view{};
  };
  // The names' offsets count from the end of the last value.
  std::size_t namesAt = 0;
  // The names begin after the value that ends furthest on, its NUL included: "ab" at 0 and "c" at
  // 3 end at 3 and 5, so namesAt is 5. Absent strings have negative offsets and take no room.
  for (std::size_t k = 0; k < strings; ++k) {
    const int offset = shortAt(offsetsAt + 2 * k);
    if (offset >= 0) namesAt = std::max(namesAt, offset + text(static_cast<std::size_t>(offset)).size() + 1);
  }
  for (std::size_t i = 0; i < names; ++i) {
    const int offset = shortAt(offsetsAt + 2 * (strings + i));
    if (offset < 0) continue;
    const std::string_view name = text(namesAt + static_cast<std::size_t>(offset));
    if (name != "RGB" && name != "Tc") continue;
    // Names run in the order booleans, numbers, strings, so the index alone tells the type and
    // where the value lies.
    if (i < booleans) {
      if (entry[booleansAt + i] == 1) return true;
    } else if (name == "RGB" && i < booleans + numbers) {
      // A number of any width >= 0 is there; -1 absent, -2 cancelled.
      const std::size_t n = numbersAt + numberSize * (i - booleans);
      // Little-endian: the sign is in the last byte, whether the number has 2 or 4.
      if (!(entry[n + numberSize - 1] & 0x80)) return true;
    } else if (name == "RGB" && i >= booleans + numbers) {
      if (shortAt(offsetsAt + 2 * (i - booleans - numbers)) >= 0) return true;
    }
  }
  return false;
}

bool TerminfoTrueColour(const std::string& term, const std::vector<std::string>& directories) {
  if (term.empty() || term.size() > 255 || term.find('/') != std::string::npos || term[0] == '.') return false;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& directory : directories) {
    for (const std::string& path : {directory + "/" + term[0] + "/" + term, directory + "/" + hex + "/" + term}) {
      // Opened without waiting, as a FIFO's open would wait for a writer.
      const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat file {};
      if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        close(fd);
        continue;
      }
      // ncurses takes the first entry found, whatever it says.
      std::vector<std::uint8_t> entry(65536);
      std::size_t size = 0;
      for (ssize_t n; size < entry.size() && (n = read(fd, entry.data() + size, entry.size() - size)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        size += static_cast<std::size_t>(n);
      }
      close(fd);
      entry.resize(size);
      return TerminfoEntryTrueColour(entry);
    }
  }
  return false;
}

}  // namespace platform
