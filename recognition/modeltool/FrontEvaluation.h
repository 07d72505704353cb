#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/Evaluation.h"

namespace zoq::modeltool {

// How the front's answers of one set stand against each other and against
// the engine read directly on the same ink.
struct FrontConsistency {
    std::string name;
    std::size_t words = 0;
    std::size_t oneDiffersFromFive = 0;  // one answer asked for is not the best of five
    std::size_t repeatedReadings = 0;    // words whose five answers hold a text twice
    std::size_t differsFromEngine = 0;   // the front's top answer is not the engine's
    // A few words of the last kind: "truth: front | engine".
    std::vector<std::string> examples;
};

// Recognises every set's ink as the suite does, through the ink library's
// recognizer front on the recognizer library, with `model` installed as the
// default model of a private installation and a fresh data root: each
// item's ink once for one answer and once for five. With `alone` each item
// is read in a one-word context (the phrases excepted), as the engine is in
// evaluateModel; else with no context, as the pad reader and the upload's
// labels read. The same ink also goes to the engine directly, read as
// evaluateModel reads it, and `consistency` says where the two differ.
// Sets the process's installation and data roots: call it once, before
// anything else has read them.
bool evaluateFront(const Recipe& recipe, const DataPaths& paths, const std::filesystem::path& model,
                   std::size_t perSet, std::vector<SetFigures>* out,
                   std::vector<FrontConsistency>* consistency, std::string* error,
                   const std::function<void(std::string_view)>& progress = {}, bool alone = true,
                   std::string_view only = {});

// The consistency figures as a plain text table, then the examples.
std::string consistencyTable(const std::vector<FrontConsistency>& sets);

}  // namespace zoq::modeltool
