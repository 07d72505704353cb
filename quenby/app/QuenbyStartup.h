#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The command line of the transfer program: after '-' or '/', "RegServer"
// or "UnregServer" up to the end of the line (any case) registers or
// unregisters the bus activation; anything else starts the program.
enum class ServerSwitch { None, RegServer, UnregServer };
ServerSwitch parseServerSwitch(std::string_view commandLine);

// The program's command line as one text (the arguments joined by blanks).
std::string joinArguments(int argc, char** argv);

// What start-up reaches outside the process, replaceable by tests.
struct QuenbyStartHooks {
    // Starts the device link; 0 when it started.
    std::function<int()> startLink;
    std::function<void()> stopLink;
};

// Entry point of the program, with a Qt application already made. Answers
// the exit code.
int runQuenby(const std::vector<std::string>& arguments, const QuenbyStartHooks& hooks);
