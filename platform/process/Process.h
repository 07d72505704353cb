#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a command line into arguments by the rules the registry's command
// texts were written for: blanks separate, double quotes group, and a run of
// backslashes escapes a following quote (2n → n and a grouping quote, 2n+1 → n
// and a literal quote). The program name takes quotes only.
std::vector<std::string> splitCommandLine(std::string_view command);

// Starts `argv` as a new process without a shell (argv[0] is looked up in PATH
// when it has no '/'); the child is reaped in the background. False when it
// could not be started.
bool spawnProcess(const std::vector<std::string>& argv);
