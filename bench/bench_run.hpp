// Running the programs and chafa for the terminal bench, and its one way to
// give up.
#pragma once

#include <string>
#include <vector>

// Says what went wrong, as terminal_bench, and ends with exit code 1.
[[noreturn]] void Fail(const std::string& what);

// Runs argv in `directory` with standard output into `outPath` (or
// /dev/null), our environment less its MODE13_ settings, and `env` added;
// returns the child's user + system seconds. Fails unless it exits with 0.
double Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outPath,
           const std::string& directory);

// This process's CPU seconds so far.
double CpuNow();
