#include "almanor/almutil/AlmUtil.h"

namespace almutil {
namespace {

// Brackets belong to the thread that opened them: a second thread's calls
// neither see nor disturb them.
thread_local int tBracketDepth = 0;

}  // namespace

int enterBracket() {
    return ++tBracketDepth;
}

int leaveBracket() {
    if (tBracketDepth > 0) {
        --tBracketDepth;
    }
    return tBracketDepth;
}

int bracketDepth() {
    return tBracketDepth;
}

}  // namespace almutil
