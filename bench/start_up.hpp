// The start-up table: exec to the first picture dumped, against /bin/true,
// and the shared libraries each program loads.
#pragma once

#include <string>
#include <vector>

// The start-up table, on the display `display` sets up; `plugin`, where not
// empty, is the plugin that display loads, whose libraries are counted too.
void PrintStartTable(const std::string& build, const char* where, const std::vector<std::string>& display,
                     const std::string& plugin);
