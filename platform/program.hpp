// Each program defines Program(): the emulated machine starts, runs it, and
// turns off when it returns (exit code 0).
#pragma once

void Program();
