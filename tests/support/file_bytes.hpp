// A file's whole content, for the tests, the bench and the tools.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Empty where it cannot be read; as text or as bytes.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::uint8_t> SlurpBytes(const std::string& path) {
  const std::string bytes = Slurp(path);
  return {bytes.begin(), bytes.end()};
}
