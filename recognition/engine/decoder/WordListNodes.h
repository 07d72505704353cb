#pragma once

// The word decoder's results: the stack search's answers of a word slot
// turned into word-list nodes, with the frames of every character aligned.
//
// The aligner walks the segments of an answer's path in time order. A
// segment that starts a character opens the next character and gives it its
// frames. A continuing segment (a delayed stroke) adds its frames to the one
// earlier character with its label; when none or several have that label, to
// the candidate (those with the label, else every earlier character) whose
// midpoint, the mean x of its first and last frames, lies nearest to the
// segment's; on a tie the earlier character. "?UNIDENTIFIED?" is one segment
// whose first character takes the span's first frame.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

// For every chain of slot->answers, a chain of word-list nodes appended to
// slot->wordLists and one of score nodes to slot->scoreLists, everything
// from slot->searchHeaps. 0, or 8 after a warning naming what could not be
// allocated (what was built so far stays).
int32_t WDMakeWordListNodes(WordSlot* slot);
