// chafa on a program's dumped frames, its output read back by the model
// terminal and scored like ours.
#pragma once

#include <string>
#include <vector>

#include "bench/picture_score.hpp"

// Runs `chafa` once over `files` (in `work`, where it also writes its
// output) in upper and lower half blocks at `columns` x `rows` cells with
// its colours option `colours` ("full", "240"), and scores each picture it
// printed against the frame it came from.
Result Chafa(const std::string& chafa, const std::vector<std::string>& files, const std::vector<Frame>& frames,
             int columns, int rows, const std::string& colours, const std::string& work);
