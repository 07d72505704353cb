// Grammar files come from users: any bytes give a grammar within the
// format's limits or none, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recognition/controller/wordgrammar/GrammarFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zoq::rec::wordgrammar;
    const auto grammar =
        parseGrammarFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!grammar) {
        return 0;
    }
    if (grammar->states < 2 || grammar->states > kMaxStates || grammar->arcs.size() > kMaxArcs) {
        __builtin_trap();
    }
    for (const auto& arc : grammar->arcs) {
        if (arc.from >= grammar->states || arc.to >= grammar->states) {
            __builtin_trap();
        }
    }
    return 0;
}
