#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

// `zoqctl port …`: lists the serial ports the link can open and chooses the
// one it opens, in the settings of the data root ($ZOQ_HOME, else the
// user's). What no window of the suite offers.
namespace zoqctl {

// Where the system lists its devices; tests point both at folders of their own.
struct SystemRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
};

// Runs `zoqctl port <arguments>`; the exit status (0 done, 1 failed, 2 a
// command line it does not take).
int runPortCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                   const SystemRoots& roots = {});

}  // namespace zoqctl
