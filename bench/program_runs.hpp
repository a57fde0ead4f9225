// Running the programs for the bench: one run's wall time, and the median
// of a round's figures.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kPrograms[] = {"litcube", "paircube", "pathsolid", "gridspin", "starvector", "wiresync"};

// Wall time of one run of `path` with only `vars` for its environment, its
// output thrown away, in `dir`; -1 where it does not end cleanly.
double SpawnSeconds(const std::string& path, std::vector<std::string> vars, const std::string& dir);

// The script step that ends `program` at frame `frame`: wiresync ends only
// while Esc is held, the others on any key.
std::string EndingStep(const std::string& program, int frame);

// Wall time of one headless run of a program at full speed for `frames` frames.
double RunSeconds(const std::string& program, int frames, const std::string& dir);

double Median(std::vector<double> values);
