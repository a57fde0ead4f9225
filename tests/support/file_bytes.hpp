// A file's whole content, for the tests, the bench and the tools.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// Empty where it cannot be read.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
