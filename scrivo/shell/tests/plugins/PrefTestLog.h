#pragma once

#include <cstdlib>
#include <fstream>

// The test preference plug-ins note what the host makes them do in the file
// that ZOQ_TEST_PREF_LOG names, one line a call.
inline void notePrefCall(const char* what) {
    if (const char* log = std::getenv("ZOQ_TEST_PREF_LOG")) {
        std::ofstream(log, std::ios::app) << what << '\n';
    }
}
