// A "search" component for the controller tests: it answers each segment
// with the lattice the test's script gives and notes what it was handed.
#include <cstring>
#include <string>

#include "recognition/controller/tests/doubles/DoubleControl.h"
#include "recognition/runtime/Mem.h"

using zoq::rec::test::SearchControl;
using zoq::rec::test::SegmentSpec;

namespace {
// The one state shared by the test and the component entry points: the test gets its address from
// SearchDoubleControl, so what it writes here takes effect on the next CV call, and what the calls
// note is visible at once.
SearchControl control;
// CVInit and CVOpen hand out the addresses of these two as handles; their values are not used.
int component = 0;
int openRecord = 0;

// Remembers the answer store given to CVNew, because CVDataComplete gets just the handle and needs
// the store to deliver into.
struct Instance {
    SegAnswerStore* answers;
};

// Events are recorded when the test has supplied a list; with a null list the call does nothing.
void note(const char* event) {
    if (control.events != nullptr) {
        control.events->push_back(event);
    }
}

// Also takes arrays of pointers (fragment lists).
// NOLINTBEGIN(bugprone-sizeof-expression)
template <typename T>
T* take(MemDirectory* heaps, std::size_t count) {
    // A count of zero still asks for one element, so empty texts and fragment lists get a real
    // block. The memory comes from the answer store's heaps and is not released here.
    return static_cast<T*>(MemSubAllocFromHeapIdDir(
        heaps, static_cast<uint32_t>(count == 0 ? sizeof(T) : count * sizeof(T))));
}
// NOLINTEND(bugprone-sizeof-expression)

SegAnswer* build(MemDirectory* heaps, const SegmentSpec& spec) {
    auto* answer = take<SegAnswer>(heaps, 1);
    const uint32_t nodes = spec.endNode + 1;
    // Entry 0 holds the node count and entry n + 1 the index of the first arc leaving node n, or
    // -1 for none. With endNode 1 there are two nodes and the array starts as 2, -1, -1.
    answer->nodeIndex = take<int32_t>(heaps, nodes + 1);
    answer->nodeIndex[0] = static_cast<int32_t>(nodes);
    for (uint32_t n = 1; n <= nodes; ++n) {
        answer->nodeIndex[n] = -1;
    }
    answer->arcs = take<SegArc>(heaps, spec.arcs.size());
    answer->arcCount = static_cast<uint32_t>(spec.arcs.size());
    answer->endNode = spec.endNode;
    // Runs backwards because each arc is put at the head of its node's chain. With arcs 0 and 1
    // both leaving node 0, arc 1 goes in first with a null next, then arc 0 points to it and
    // becomes the head.
    for (std::size_t i = spec.arcs.size(); i-- > 0;) {
        const auto& a = spec.arcs[i];
        SegArc& arc = answer->arcs[i];
        static const std::vector<std::pair<std::string, int32_t>> none;
        // `later` may be shorter than `arcs`; an arc without an entry has no further words.
        const auto& more = i < spec.later.size() ? spec.later[i] : none;
        // With further words the kind is the number of answers on the arc: two later words plus
        // the arc's own give 3. Otherwise the script's kind is used.
        arc.kind = more.empty() ? a.kind : static_cast<uint32_t>(more.size() + 1);
        arc.target = a.to;
        // Slot 0 is the arc's own word, filled below; the later words follow from slot 1 on.
        auto* word = take<SegWordAnswer>(heaps, more.size() + 1);
        for (std::size_t j = 0; j < more.size(); ++j) {
            SegWordAnswer& later = word[j + 1];
            later.pathScore = later.wordScore = more[j].second;
            later.text = take<char>(heaps, more[j].first.size() + 1);
            std::memcpy(later.text, more[j].first.c_str(), more[j].first.size() + 1);
        }
        word->pathScore = a.pathScore;
        word->wordScore = a.wordScore;
        word->text = take<char>(heaps, a.text.size() + 1);
        std::memcpy(word->text, a.text.c_str(), a.text.size() + 1);
        // Counts and fragment lists are indexed by byte of the text, so the loop below ignores
        // scripted lists beyond the text's length.
        word->fragmentCounts = take<uint16_t>(heaps, a.text.size());
        word->fragments = take<SegFragment*>(heaps, a.text.size());
        for (std::size_t c = 0; c < a.fragments.size() && c < a.text.size(); ++c) {
            word->fragmentCounts[c] = static_cast<uint16_t>(a.fragments[c].size());
            word->fragments[c] = take<SegFragment>(heaps, a.fragments[c].size());
            // An empty vector may have a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (!a.fragments[c].empty()) {
                std::memcpy(word->fragments[c], a.fragments[c].data(),
                            a.fragments[c].size() * sizeof(SegFragment));
            }
        }
        arc.answer = word;
        // Arcs leaving one node are chained in the script's order.
        const int32_t next = answer->nodeIndex[a.from + 1];
        arc.next = next < 0 ? nullptr : &answer->arcs[next];
        answer->nodeIndex[a.from + 1] = static_cast<int32_t>(i);
    }
    // Closes the chain of node 0 into a ring, so following `next` from there never reaches null. A
    // single arc ends up pointing to itself.
    if (spec.loopAtStart && answer->nodeIndex[1] >= 0) {
        SegArc* last = &answer->arcs[answer->nodeIndex[1]];
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = &answer->arcs[answer->nodeIndex[1]];
    }
    // Must come after the chains are complete, since the heads are copied together with their
    // `next` pointers. The index is renumbered to match: if two nodes had first arcs 0 and 3, they
    // become 0 and 1, and arcCount becomes 2. The remaining arcs are then reached through `next`
    // alone.
    if (spec.headsOnly) {
        // The chains stay where they are; only their first arcs move.
        auto* heads = take<SegArc>(heaps, nodes);
        uint32_t count = 0;
        for (uint32_t n = 1; n <= nodes; ++n) {
            if (answer->nodeIndex[n] >= 0) {
                heads[count] = answer->arcs[answer->nodeIndex[n]];
                answer->nodeIndex[n] = static_cast<int32_t>(count++);
            }
        }
        answer->arcs = heads;
        answer->arcCount = count;
    }
    return answer;
}
}  // namespace

// C linkage and default visibility keep the name plain and exported, so it can be looked up in the
// built module.
extern "C" __attribute__((visibility("default"))) SearchControl* SearchDoubleControl() {
    return &control;
}

REC_API int32_t CVInit(void*, void* request, ComponentEntry* table) {
    note("search:init");
    control.boundName = table[0].name;
    // The event and the bound name are recorded before this check, so a scripted failure still
    // shows that the call arrived; the output is then left unwritten.
    if (control.initStatus != 0) {
        return control.initStatus;
    }
    static_cast<RequestBlock*>(request)->output = &component;
    return REC_SUCCESS;
}
REC_API int32_t CVTerm(void*, void*, ComponentEntry*) {
    note("search:term");
    return REC_SUCCESS;
}
REC_API int32_t CVOpen(void*, void* request, ComponentEntry*) {
    static_cast<RequestBlock*>(request)->output = &openRecord;
    return REC_SUCCESS;
}
REC_API int32_t CVClose(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
REC_API int32_t CVNew(void*, void* request, ComponentEntry*) {
    auto* block = static_cast<CVNewRequest*>(request);
    // The instance belongs to the caller's handle until CVFree deletes it.
    block->output = new Instance{block->answers};
    return REC_SUCCESS;
}
REC_API int32_t CVFree(void* handle, void*, ComponentEntry*) {
    delete static_cast<Instance*>(handle);
    return REC_SUCCESS;
}
REC_API int32_t CVConfig(void*, void* request, ComponentEntry*) {
    auto* item = static_cast<REConfigItem*>(request);
    // The one code the test has chosen to fail is refused before anything is read or stored.
    if (item->code == control.failConfigCode) {
        return REC_NOT_SUPPORTED;
    }
    // These six codes read from control.config and the rest write to it. As this function never
    // stores under the six, the values they return have to be put there by the test.
    const bool get = item->code == 0x40007D1 || item->code == 0x40007D8 ||
                     item->code == 0x40007DA || item->code == 0x40007DC ||
                     item->code == 0x40007DE || item->code == 0x40007E1;
    if (get) {
        item->value = control.config[item->code];
    } else {
        control.config[item->code] = item->value;
    }
    return REC_SUCCESS;
}
REC_API int32_t CVDatumAdd(void*, void*, ComponentEntry*) {
    ++control.datums;
    return REC_SUCCESS;
}
REC_API int32_t CVDataComplete(void* handle, void* request, ComponentEntry*) {
    auto* block = static_cast<CVCompleteRequest*>(request);
    ++control.completions;
    control.lineOffsets.push_back(block->lineOffset);
    control.lastCodes.push_back(block->lastSegmentCode);
    SegmentSpec spec;
    // Segments are used up in order, one per call. After the last one, each further call answers
    // with a single arc carrying the word "w".
    if (control.nextSegment < control.segments.size()) {
        spec = control.segments[control.nextSegment++];
    } else {
        spec.arcs.push_back({0, 1, "w", 0, 0, 0, {}});
    }
    SegAnswerStore* store = static_cast<Instance*>(handle)->answers;
    SegAnswer* answer = build(&store->heaps, spec);
    // Inserting at the current count appends the answer. It was built from the same heaps as the
    // store, so the two share a lifetime.
    return MemInsStructInDir_HD(&store->heaps, &store->answers, store->answers.count, answer, 8, 8);
}
REC_API int32_t CVDataClear(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
REC_API int32_t CVLangMdlUseGet(void*, void* request, ComponentEntry*) {
    static_cast<uint32_t*>(request)[3] = 32;
    return REC_SUCCESS;
}
REC_API int32_t CVLangMdlUseSet(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
REC_API int32_t CVSymbolGet(void*, void* request, ComponentEntry*) {
    auto* r = static_cast<RESymRequest*>(request);
    // The count is written even when the list is null, so a caller can ask for the size first and
    // then pass a list with room for that many symbols.
    r->count = static_cast<uint32_t>(control.explicitSymbols.size());
    if (r->list != nullptr && !control.explicitSymbols.empty()) {
        std::memcpy(r->list, control.explicitSymbols.data(),
                    control.explicitSymbols.size() * sizeof(RecSymbol));
    }
    return REC_SUCCESS;
}
REC_API int32_t CVSymbolSet(void*, void* request, ComponentEntry*) {
    const auto* r = static_cast<const RESymRequest*>(request);
    // The symbols are recorded whatever status the test has scripted, so a refused set can still
    // be inspected.
    control.symbolsSet.assign(r->list, r->list + r->count);
    return control.symbolSetStatus;
}
REC_API int32_t CVTrainDataSet(void*, void*, ComponentEntry*) {
    return control.trainDataSetStatus;
}
REC_API int32_t CVTrainDataGet(void*, void* request, ComponentEntry*) {
    static_cast<RETrainDataRequest*>(request)->count = 0;  // no symbols
    return REC_SUCCESS;
}
REC_API int32_t CVTrainRevert(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
REC_API int32_t CVTrainBackup(void*, void*, ComponentEntry*) {
    ++control.backups;
    return REC_SUCCESS;
}
REC_API int32_t CVTrainProcess(void*, void* request, ComponentEntry*) {
    const auto* r = static_cast<const RETrainProcessRequest*>(request);
    char mode = '?';
    for (uint32_t i = 0; i < r->setup->attribCount; ++i) {
        const std::string item = r->setup->attribs[i];
        // The prefix is 11 characters long, so item[11] is the first character of the value:
        // "EngineMode=3" gives '3'. An empty value is passed over, the last match wins, and '?'
        // stands for no mode given.
        if (item.rfind("EngineMode=", 0) == 0 && item.size() > 11) {
            mode = item[11];
        }
    }
    control.processEngineModes.push_back(mode);
    return REC_SUCCESS;
}
REC_API int32_t CVWordSet(void*, void* request, ComponentEntry*) {
    // Keeps the pointer itself, not what it points to; a null request is stored and counted too.
    control.wordSet = request;
    ++control.wordSetCalls;
    return REC_SUCCESS;
}
REC_API int32_t CVGrammarSet(void*, void* request, ComponentEntry*) {
    control.grammarSet = request;
    return REC_SUCCESS;
}
