// Runs a program's real executable, as a user would, and collects what it did.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "file_bytes.hpp"

struct RunResult {
  int exitCode = -1;  // -1: did not exit normally
  std::string out, err;
};

// The environment a program is run in: ours without the MODE13_ and NO_COLOR
// variables and those that `settings` ("NAME=VALUE") sets, then `settings`.
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& settings);

// Runs `program` (a path) in `directory` in the ProgramEnvironment of `env`;
// standard input is /dev/null, and standard output goes to `standardOutput`
// where one is named (then `out` stays empty).
RunResult RunProgram(const std::string& program, const std::map<std::string, std::string>& env,
                     const std::string& directory = ".", const std::string& standardOutput = "");

// Runs the program `name` (of those CMake built) headless on `script`, with
// `more` settings, in `directory`.
RunResult RunHeadless(const std::string& name, const std::string& script, const std::string& directory = ".",
                      std::map<std::string, std::string> more = {});

// Whether a run ended with exit code 0 having printed `out` and nothing on
// standard error; else what it did.
::testing::AssertionResult EndedCleanly(const RunResult& run, const std::string& out);

// Whether a run failed with exit code `exitCode` and one line on standard
// error, "NAME: ..." holding `part`; else what it did.
::testing::AssertionResult FailedSaying(const RunResult& run, int exitCode, const std::string& name,
                                        const std::string& part);

// Runs argv[0] with these arguments, without a shell, in `directory`, with
// the environment as it is; standard input is /dev/null.
RunResult RunCommand(const std::vector<std::string>& argv, const std::string& directory = ".");

// A fresh empty directory for one test in /tmp, removed with what is in it as
// the test program ends, unless a test failed.
std::string MakeTempDir();

// Copies pathsolid's picture and path, as the build made them, into `dir`.
bool CopyPathsolidData(const std::string& dir);

// Whether a file (or anything) is at this path.
bool Exists(const std::string& path);

// The names in a folder, sorted, without . and ..
std::vector<std::string> FilesIn(const std::string& dir);

// Where CMake put the executables.
std::string ProgramPath(const std::string& name);

// Script events that dump each of these frames to fN.png, each followed by a space.
std::string DumpEvents(const std::vector<int>& frames);
