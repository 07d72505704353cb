// Results: the finished answers of an instance turned into ranked whole-text
// alternatives, their symbols, score and strokes, alternatives for a part of
// a result, and the release of result handles.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "recognition/controller/Braska.h"
#include "recognition/controller/ControllerObjects.h"
#include "recognition/controller/PathSearch.h"
#include "recognition/engine/common/CharClass.h"

using namespace braska;

namespace {

// Paths searched per alternative wanted, so that re-splits of a reading
// can be passed over.
constexpr uint32_t kReadingsSearched = 4;

struct ResultAnchor;

// One alternative: a path per segment it covers.
struct ResultHandle {
    // Checked by resultHandleOf and blanked when the handle is freed.
    RecordKind kind = RecordKind::resultHandle;
    // Points back without owning: the anchor owns the result, and the result owns this handle.
    ResultAnchor* anchor = nullptr;
    // Runs parallel to segments: parts[i] is a path through segments[i].
    std::vector<Path> parts;
    std::vector<const SegAnswer*> segments;  // the segment of each part
};

// Owns everything the handles' paths point into, namely the answer heap and the variant arcs, as
// well as the handles themselves. None of it can go while one handle is still in use.
struct ResultObject {
    uint32_t answerChoices = 1;
    // Copied from the instance when the handles are made, so a later change there does not alter
    // how this result is written out.
    uint16_t resultForm = 0;
    SegAnswerStore answers{};
    // Arcs that read one of an arc's later answers (withWordAlternatives).
    std::deque<SegArc> variants;
    std::vector<std::unique_ptr<ResultHandle>> handles;

    ~ResultObject() { destroyAnswerStore(answers); }
};

// Shared by all handles of one result, including alternatives made later for a part of it. It
// deletes itself, with the result, when the last handle is freed.
struct ResultAnchor {
    RecordKind kind = RecordKind::resultAnchor;
    // Handles given out and not yet freed. The handles vector may be longer, since freed ones stay
    // in it until the end.
    uint32_t refCount = 0;
    std::unique_ptr<ResultObject> result;
};

// Accepts a handle only when both it and its anchor still carry their kinds; otherwise returns
// null.
ResultHandle* resultHandleOf(void* handle) {
    auto* h = recordOf<ResultHandle>(handle, RecordKind::resultHandle);
    if (h == nullptr || h->anchor == nullptr || h->anchor->kind != RecordKind::resultAnchor) {
        return nullptr;
    }
    return h;
}

// Does no range check; i must be below the answer count.
const SegAnswer* segmentAt(const SegAnswerStore& store, uint32_t i) {
    return static_cast<const SegAnswer*>(store.answers.items[i]);
}

// Sizes are computed in 64 bits but reported in a 32-bit capacity: 4294967296 is reported as
// 4294967295 instead of wrapping to 0.
uint32_t saturate(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

bool isLineFeed(const SegWordAnswer& answer) {
    return answer.text != nullptr && std::strcmp(answer.text, "\n") == 0;
}

// Both conditions are needed for an ordinary arc: a word that has the marker's text but a non-zero
// score counts as a real word. The answer is looked up before the placeholder test, so arc->answer
// must be set for every arc passed in.
bool isUnidentifiedWord(const SegArc* arc) {
    const SegWordAnswer& a = *arc->answer;
    return arc == placeholderArc() || (a.wordScore == 0 && a.text != nullptr &&
                                       std::strcmp(a.text, SEG_UNIDENTIFIED_TEXT) == 0);
}

// The symbols of an alternative with, per symbol, where its fragments come
// from (the arc and the character), and the score.
struct SymbolSource {
    // Part and arcIndex are filled in for spaces and breaks too, so a selection may begin or end
    // on one. A space carries the position of the word after it.
    const SegArc* arc = nullptr;  // null for a space or a line break
    uint32_t character = 0;
    uint32_t part = 0;
    uint32_t arcIndex = 0;
};

// Symbols and sources have the same length. Relations has no entry for spaces and line breaks, so
// it needs an index of its own when walked beside them.
struct Reading {
    std::vector<RecSymbol> symbols;
    std::vector<SymbolSource> sources;
    std::vector<std::vector<AnsFragment>> relations;  // per character or unidentified word
    // Mean word score, where unidentified words count as words but add nothing.
    int32_t score = 0;
};

// Lists the ink behind one character, joining pieces that continue each other: points 0 to 10 and
// then 10 to 25 of the same stroke become one fragment 0 to 25. Missing fragment data gives an
// empty list. The character must be within the answer's text.
std::vector<AnsFragment> fragmentsOf(const SegWordAnswer& answer, uint32_t character) {
    std::vector<AnsFragment> out;
    if (answer.fragmentCounts == nullptr || answer.fragments == nullptr ||
        answer.fragments[character] == nullptr) {
        return out;
    }
    const SegFragment* list = answer.fragments[character];
    for (uint16_t i = 0; i < answer.fragmentCounts[character]; ++i) {
        const SegFragment& f = list[i];
        if (!out.empty() && out.back().stroke == f.stroke &&
            static_cast<uint32_t>(out.back().lastPoint) == f.firstPoint) {
            out.back().lastPoint = static_cast<int32_t>(f.lastPoint);  // continues the previous
            continue;
        }
        out.push_back(AnsFragment{f.stroke, static_cast<int32_t>(f.firstPoint),
                                  static_cast<int32_t>(f.lastPoint)});
    }
    // Done after the joining, which compares lastPoint with the next firstPoint; putting -1 in
    // earlier would stop such pieces from matching.
    for (AnsFragment& f : out) {
        if (f.lastPoint == 0) {
            f.lastPoint = -1;  // to the end of the stroke
        }
    }
    return out;
}

// Walks the arcs of all parts in order and derives the symbols, the ink behind them and the score
// in one pass. The info block and the choice of alternatives both use it, so symbol positions mean
// the same in both.
Reading readingOf(const ResultHandle& handle) {
    Reading r;
    bool first = true;
    int64_t sum = 0;
    int64_t words = 0;
    const auto add = [&](RecSymbol symbol, SymbolSource source) {
        r.symbols.push_back(symbol);
        r.sources.push_back(source);
    };
    for (uint32_t part = 0; part < handle.parts.size(); ++part) {
        const Path& path = handle.parts[part];
        for (uint32_t k = 0; k < path.arcs.size(); ++k) {
            const SegArc* arc = path.arcs[k];
            const SegWordAnswer& a = *arc->answer;
            const char* text = a.text != nullptr ? a.text : "";
            if (isLineFeed(a)) {
                add(RecSymbol{SYM_KIND_CONTROL, SYM_CODE_LINE_BREAK}, {nullptr, 0, part, k});
                // The word after a break starts a line and gets no space in front.
                first = true;
                continue;
            }
            // A space goes before each word except the first of a line and words that begin with
            // punctuation, so "Hi" "," "you" reads "Hi, you". The cast keeps bytes above 127 from
            // turning negative.
            if (!first && CharIsPunct(static_cast<unsigned char>(text[0])) == 0) {
                add(RecSymbol{SYM_KIND_CONTROL, SYM_CODE_SPACE}, {nullptr, 0, part, k});
            }
            first = false;
            // Counted before the test for unidentified words, so those pull the mean down: scores
            // 80 and 60 with one unidentified word give 140 / 3 = 46.
            ++words;
            if (isUnidentifiedWord(arc)) {
                add(RecSymbol{SYM_KIND_CONTROL, SYM_CODE_UNIDENTIFIED}, {arc, 0, part, k});
                // Adds an entry even when there is no ink to report, because each symbol with an
                // arc must have exactly one relation.
                r.relations.push_back(arc == placeholderArc() ? std::vector<AnsFragment>{}
                                                              : fragmentsOf(a, 0));
                continue;
            }
            sum += a.wordScore;
            const auto length = static_cast<uint32_t>(std::strlen(text));
            // One symbol is made per byte of the text, each with its own relation.
            for (uint32_t c = 0; c < length; ++c) {
                add(RecSymbol{SYM_KIND_CHAR, static_cast<unsigned char>(text[c])},
                    {arc, c, part, k});
                r.relations.push_back(fragmentsOf(a, c));
            }
        }
    }
    // A reading without words, such as a lone line break, scores 0 and avoids the division by
    // zero.
    r.score = words == 0 ? 0 : static_cast<int32_t>(sum / words);
    return r;
}

// Builds handles for the combinations, owned by the result, with paths taken
// from the per-segment lists.
std::vector<ResultHandle*> makeHandles(ResultAnchor& anchor,
                                       const std::vector<std::vector<Path>>& lists,
                                       const std::vector<const SegAnswer*>& segments,
                                       const std::vector<Combination>& combinations) {
    std::vector<ResultHandle*> made;
    for (const Combination& combination : combinations) {
        auto handle = std::make_unique<ResultHandle>();
        handle->anchor = &anchor;
        // Each handle keeps its own copy of the list, but the segments it points to belong to the
        // answer store.
        handle->segments = segments;
        for (std::size_t i = 0; i < combination.choice.size(); ++i) {
            // Choice {0, 2} takes the best path of the first segment and the third path of the
            // second. The path is copied, so the lists may go afterwards, but its arcs must live
            // as long as the handle.
            handle->parts.push_back(lists[i][combination.choice[i]]);
        }
        // The raw pointer is taken before ownership moves into the result; the handle's address
        // does not change.
        made.push_back(handle.get());
        anchor.result->handles.push_back(std::move(handle));
    }
    return made;
}

// The text a path reads, spaced as its symbols are: paths that split the
// ink differently into the same text read the same ("3" and ":45" read as
// "3:45" does).
std::string readingKey(const Path& path) {
    std::string key;
    bool first = true;
    for (const SegArc* arc : path.arcs) {
        const char* text =
            arc->answer != nullptr && arc->answer->text != nullptr ? arc->answer->text : "";
        // The breaks and spaces follow the same rules as in readingOf. If the two drifted apart,
        // readings that look different could be merged or equal ones listed twice.
        if (arc->answer != nullptr && isLineFeed(*arc->answer)) {
            key += '\n';
            first = true;
            continue;
        }
        if (!first && CharIsPunct(static_cast<unsigned char>(text[0])) == 0) {
            key += ' ';
        }
        first = false;
        key += text;
    }
    return key;
}

// The best path of each reading among `paths` (best first), at most `wanted`.
std::vector<Path> distinctReadings(std::vector<Path> paths, uint32_t wanted) {
    std::vector<Path> out;
    std::set<std::string> seen;
    // The input is best first, so the first path with a given text is the best one for it. With
    // wanted = 2, paths reading "3:45", "3:45", "3.45" keep the first and the third.
    for (Path& path : paths) {
        if (out.size() >= wanted) {
            break;
        }
        if (seen.insert(readingKey(path)).second) {
            out.push_back(std::move(path));
        }
    }
    return out;
}

// The paths, best first, each followed by the same path reading one of its
// words' later answers. An arc holds a word's answers best first and the
// path search counts only the first, so without these the alternatives
// would be other splits of the best reading rather than other readings.
// `variants` keeps the arcs made for them.
std::vector<Path> withWordAlternatives(const std::vector<Path>& paths, uint32_t wanted,
                                       std::deque<SegArc>& variants) {
    std::vector<Path> out;
    for (const Path& path : paths) {
        out.push_back(path);
        for (std::size_t k = 0; k < path.arcs.size(); ++k) {
            const SegArc* arc = path.arcs[k];
            // A placeholder stands for no real word, so it has no other answers to offer.
            if (arc == placeholderArc() || arc->answer == nullptr) {
                continue;
            }
            // The arc's kind serves as the number of its answers, and answer 0 is already in the
            // path. With 3 answers and wanted = 4, j runs over 1 and 2; with wanted = 1 nothing is
            // added.
            for (uint32_t j = 1; j < arc->kind && j < wanted; ++j) {
                // A deque does not move its elements when it grows at the end, so the pointers to
                // earlier variants held by paths stay valid. A vector would break them.
                SegArc& variant = variants.emplace_back(*arc);
                variant.answer = arc->answer + j;
                // The variant begins at answer j, so only the answers from there on remain: 3
                // answers with j = 1 leave 2.
                variant.kind = arc->kind - j;
                variant.next = nullptr;
                Path other = path;
                other.arcs[k] = &variant;
                // Only one word differs, so its first score is exchanged for the new one: a total
                // of 200 with scores 70 and 55 becomes 185.
                other.total = path.total - arc->answer[0].pathScore + arc->answer[j].pathScore;
                out.push_back(std::move(other));
            }
        }
    }
    // A stable sort keeps a path ahead of its own variants when their totals are equal.
    std::stable_sort(out.begin(), out.end(),
                     [](const Path& a, const Path& b) { return a.total > b.total; });
    return out;
}

// The per-segment path lists of a whole result and how many alternatives
// may be built from them. Each list holds different readings: the search
// looks further than `choices` so that re-splits of one reading do not
// take the places of other readings.
uint32_t wholeResultPaths(const SegAnswerStore& store, uint32_t choices,
                          std::vector<std::vector<Path>>& lists,
                          std::vector<const SegAnswer*>& segments, std::deque<SegArc>& variants) {
    uint32_t wanted = choices;
    for (uint32_t i = 0; i < store.answers.count; ++i) {
        const SegAnswer* segment = segmentAt(store, i);
        if (segment->arcCount > kManyArcs) {
            wanted = 1;  // for this segment, every later one and the combination
        }
        // With 5 alternatives wanted, 20 paths are searched. A single one needs no surplus, since
        // the best path is always a distinct reading.
        const uint32_t searched = wanted == 1 ? 1 : wanted * kReadingsSearched;
        std::vector<Path> paths = distinctReadings(
            withWordAlternatives(bestPaths(*segment, {0, segment->endNode, searched, false}),
                                 wanted, variants),
            wanted);
        // A segment without any path still gets an entry, so the other segments can be combined
        // around it and it shows up as unidentified.
        if (paths.empty()) {
            paths.push_back(placeholderPath());
        }
        // Lists and segments grow together, since makeHandles pairs them by index.
        lists.push_back(std::move(paths));
        segments.push_back(segment);
    }
    return wanted;
}

// The buffer must have room for all handles; the callers check the capacity first.
int32_t writeHandles(const std::vector<ResultHandle*>& handles, void* buffer) {
    auto** out = static_cast<void**>(buffer);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        out[i] = handles[i];
    }
    return REC_SUCCESS;
}

}  // namespace

// Turns the finished answers into handles. On success with at least one handle the answers move
// out of the instance into the result, so the same answers cannot be fetched twice.
int32_t REResultHandlesGet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<REHandlesRequest*>(data);
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr || request->size != sizeof(REHandlesRequest)) {
        return REC_INVALID_ARGUMENT;
    }
    // A size query reports an upper bound without searching: 10 choices with 8-byte pointers give
    // 80.
    if (request->capacity == 0 || request->buffer == nullptr) {
        request->capacity = saturate(uint64_t{in->answerChoices} * sizeof(void*));
        return REC_SUCCESS;
    }
    try {
        std::vector<std::vector<Path>> lists;
        std::vector<const SegAnswer*> segments;
        std::deque<SegArc> variants;
        const uint32_t wanted =
            wholeResultPaths(in->finished, in->answerChoices, lists, segments, variants);
        const std::vector<Combination> combinations = combineSegments(lists, wanted);
        const uint64_t needed = uint64_t{combinations.size()} * sizeof(void*);
        // Nothing has been moved yet, so the caller can repeat the call with the reported capacity
        // and meet the same answers.
        if (request->capacity < needed) {
            request->capacity = saturate(needed);
            return REC_OUT_OF_MEMORY;
        }
        request->count = 0;
        request->handles = static_cast<void**>(request->buffer);
        if (combinations.empty()) {
            return REC_SUCCESS;
        }
        auto anchor = std::make_unique<ResultAnchor>();
        anchor->result = std::make_unique<ResultObject>();
        anchor->result->answerChoices = in->answerChoices;
        anchor->result->resultForm = in->resultForm;
        anchor->result->variants = std::move(variants);  // the paths' arcs stay where they are
        const std::vector<ResultHandle*> made = makeHandles(*anchor, lists, segments, combinations);
        // The result owns the answers from here on; a later completion
        // starts afresh.
        if (makeAnswerStore(anchor->result->answers) != REC_SUCCESS) {
            // The anchor is still held by its unique_ptr, so it goes with all its handles, while
            // in->finished keeps its answers.
            return REC_OUT_OF_MEMORY;
        }
        // Swapping exchanges only the store structs. The arcs stay where they are, so the paths in
        // the handles remain valid, and the instance receives the new empty store.
        std::swap(anchor->result->answers, in->finished);
        writeHandles(made, request->buffer);
        request->count = static_cast<uint32_t>(made.size());
        // One reference per handle, set before the anchor is let go, because from then on only
        // REResultHandleFree can release it.
        anchor->refCount = request->count;
        static_cast<void>(anchor.release());  // freed with its last handle
        return REC_SUCCESS;
    } catch (const std::bad_alloc&) {
        // Whatever had been built is released on the way out, and the exception does not reach the
        // caller.
        return REC_OUT_OF_MEMORY;
    }
}

// Writes one alternative into the caller's buffer as a single block whose pointers all lead into
// that same buffer. The block therefore outlives the handle, but a plain byte copy of it to
// another address would still point at the old place.
int32_t REResultInfoGet(void* caller, void* data, ComponentEntry*) {
    auto* request = static_cast<REInfoRequest*>(data);
    if (caller == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr || request->size != sizeof(REInfoRequest) ||
        request->result == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    ResultHandle* handle = resultHandleOf(request->result);
    if (handle == nullptr) {
        return REC_NO_INSTANCE;
    }
    const uint16_t form = handle->anchor->result->resultForm;
    if (form != ANS_RULED && form != ANS_UNRULED) {
        return REC_INVALID_ARGUMENT;
    }
    try {
        const Reading r = readingOf(*handle);
        // The layout depends on how many fragments each relation holds, so the reading is made in
        // full even for a size query.
        std::vector<uint32_t> counts;
        for (const auto& relation : r.relations) {
            counts.push_back(static_cast<uint32_t>(relation.size()));
        }
        const REInfoLayout layout =
            REInfoBlockLayout(form, static_cast<uint32_t>(r.symbols.size()), counts.data(),
                              static_cast<uint32_t>(counts.size()));
        if (request->capacity == 0 || request->buffer == nullptr) {
            request->capacity = saturate(layout.size);
            return REC_SUCCESS;
        }
        if (request->capacity < layout.size) {
            request->capacity = saturate(layout.size);
            return REC_OUT_OF_MEMORY;
        }
        auto* base = static_cast<char*>(request->buffer);
        // Zeroing first gives padding and fields not set below a defined value.
        std::memset(base, 0, layout.size);
        auto* root = reinterpret_cast<AnsRoot*>(base);
        root->datumCount = 0;
        root->kind = form;
        root->answer = base + layout.kindOffset;
        AnsInfo* info = nullptr;
        // The two forms differ only in the header before the info entry; everything after this is
        // written the same way.
        if (form == ANS_RULED) {
            auto* ruled = reinterpret_cast<AnsRuled*>(base + layout.kindOffset);
            ruled->infoCount = 1;
            info = AnsEntries<AnsInfo>(ruled);
        } else {
            auto* unruled = reinterpret_cast<AnsUnruled*>(base + layout.kindOffset);
            unruled->infoCount = 1;
            info = AnsEntries<AnsInfo>(unruled);
        }
        auto* symbols = reinterpret_cast<RecSymbol*>(base + layout.symbolsOffset);
        auto** relations = reinterpret_cast<AnsRelate**>(base + layout.relationPointersOffset);
        info->symbolCount = static_cast<uint32_t>(r.symbols.size());
        info->symbols = symbols;
        info->relations = relations;
        info->score = r.score;
        char* at = base + layout.relationsOffset;
        // Advances only for symbols that have an arc. For "a", space, "b" the symbol indexes are
        // 0, 1, 2, but the relations used are 0 and 1, and the space gets a null pointer.
        std::size_t nextRelation = 0;
        for (std::size_t i = 0; i < r.symbols.size(); ++i) {
            symbols[i] = r.symbols[i];
            if (r.sources[i].arc == nullptr) {
                relations[i] = nullptr;
                continue;
            }
            const std::vector<AnsFragment>& fragments = r.relations[nextRelation++];
            auto* relate = reinterpret_cast<AnsRelate*>(at);
            relate->fragmentCount = static_cast<uint32_t>(fragments.size());
            if (!fragments.empty()) {
                std::memcpy(AnsRelateFragments(relate), fragments.data(),
                            fragments.size() * sizeof(AnsFragment));
            }
            relations[i] = relate;
            // Relations lie back to back with varying lengths. This step has to agree with the
            // sizes REInfoBlockLayout worked out from counts, or the writing would leave the space
            // reserved for it.
            at += sizeof(AnsRelate) + fragments.size() * sizeof(AnsFragment);
        }
        request->info = base;
        return REC_SUCCESS;
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}

// Gives up one handle. Its memory stays with the result until the last handle goes, which is why
// the blanked kind can still be read while other handles exist.
int32_t REResultHandleFree(void* caller, void* data, ComponentEntry*) {
    auto* request = static_cast<REFreeRequest*>(data);
    if (caller == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr || request->size != sizeof(REFreeRequest) ||
        request->result == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    ResultHandle* handle = resultHandleOf(request->result);
    if (handle == nullptr) {
        return REC_NO_INSTANCE;
    }
    // Clears the pointer in the request; other copies the caller holds are stopped by the kind
    // check.
    request->result = nullptr;
    handle->kind = RecordKind{};  // a second free of it is refused
    ResultAnchor* anchor = handle->anchor;
    // The last handle takes the whole result with it: answers, variants and every handle,
    // including this one, so handle must not be used after this.
    if (--anchor->refCount == 0) {
        anchor->kind = RecordKind{};
        delete anchor;
    }
    return REC_SUCCESS;
}

// Finds other readings for a run of symbols in an existing result. The run grows to whole words,
// because paths are searched between the nodes around the first and the last arc. The new handles
// join the same anchor, so they stay usable after the original handle is freed.
int32_t REResultAlternateHandlesGet(void* caller, void* data, ComponentEntry*) {
    auto* request = static_cast<REAlternatesRequest*>(data);
    if (caller == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (request == nullptr || request->size != sizeof(REAlternatesRequest)) {
        return REC_INVALID_ARGUMENT;
    }
    ResultHandle* handle = resultHandleOf(request->result);
    if (handle == nullptr) {
        return REC_NO_INSTANCE;
    }
    const bool sizeQuery = request->capacity == 0 || request->buffer == nullptr;
    // Having no alternatives is a normal answer to a size query, reported as a count of 0, but an
    // error when the handles themselves are asked for.
    const auto none = [&](int32_t fillStatus) -> int32_t {
        if (sizeQuery) {
            request->alternativeCount = 0;
            return REC_SUCCESS;
        }
        return fillStatus;
    };
    try {
        const Reading r = readingOf(*handle);
        // 64-bit sums keep a large start plus count from wrapping past the range check. A start of
        // 2 with 3 symbols gives last = 5 and covers sources 2 to 4.
        const uint64_t first = request->firstSymbol;
        const uint64_t last = first + request->symbolCount;  // positions first + 1 .. last
        if (request->symbolCount == 0 || last > r.symbols.size()) {
            return none(REC_NO_INSTANCE);
        }
        // The arcs that hold the first and the last selected symbol.
        const SymbolSource& from = r.sources[first];
        const SymbolSource& to = r.sources[last - 1];
        // A run that crosses from one segment into another is allowed only when the request asks
        // for spanning.
        if (from.part != to.part && request->spanning == 0) {
            return none(REC_NO_INSTANCE);
        }
        // An arc records only where it leads, so its start is the target of the arc before it; the
        // first arc of a part is taken to start at node 0.
        const auto sourceNode = [&](const SymbolSource& s) {
            return s.arcIndex == 0 ? 0u : handle->parts[s.part].arcs[s.arcIndex - 1]->target;
        };
        const uint32_t startNode = sourceNode(from);
        const uint32_t endNode = handle->parts[to.part].arcs[to.arcIndex]->target;
        // The placeholder is not part of the segment's own arcs, so there are no nodes to search
        // between.
        if (handle->parts[from.part].arcs[from.arcIndex] == placeholderArc()) {
            return none(REC_WRONG_STATE);
        }
        std::vector<std::vector<Path>> lists;
        std::vector<const SegAnswer*> segments;
        for (uint32_t part = from.part; part <= to.part; ++part) {
            const SegAnswer* segment = handle->segments[part];
            const uint32_t wanted = request->alternativeCount;
            // Only the outer parts are cut. For a run over parts 1 to 3, part 1 goes from
            // startNode to its end, part 2 is searched whole, and part 3 runs from node 0 to
            // endNode.
            PathQuery query{
                part == from.part ? startNode : 0, part == to.part ? endNode : segment->endNode,
                wanted <= 1 ? wanted : wanted * kReadingsSearched, request->spanning == 0};
            std::vector<Path> paths = distinctReadings(bestPaths(*segment, query), wanted);
            // Unlike a whole result, one segment without a path ends the request. An
            // alternativeCount of 0 ends here too, since no reading is then kept.
            if (paths.empty()) {
                return none(REC_WRONG_STATE);
            }
            lists.push_back(std::move(paths));
            segments.push_back(segment);
        }
        const std::vector<Combination> combinations =
            combineSegments(lists, request->alternativeCount);
        const uint64_t needed = uint64_t{combinations.size()} * sizeof(void*);
        // This query runs the full search, so both the count and the capacity are exact, not an
        // upper bound.
        if (sizeQuery) {
            request->alternativeCount = static_cast<uint32_t>(combinations.size());
            request->capacity = saturate(needed);
            return REC_SUCCESS;
        }
        // alternativeCount is left as the caller set it, so the call can be repeated with only a
        // larger buffer.
        if (request->capacity < needed) {
            request->capacity = saturate(needed);
            return REC_OUT_OF_MEMORY;
        }
        const std::vector<ResultHandle*> made =
            makeHandles(*handle->anchor, lists, segments, combinations);
        writeHandles(made, request->buffer);
        request->handles = static_cast<void**>(request->buffer);
        request->alternativeCount = static_cast<uint32_t>(made.size());
        // Each new handle needs its own free. The count is raised only after the handles have been
        // written out.
        handle->anchor->refCount += request->alternativeCount;
        return REC_SUCCESS;
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}

int32_t REAnsChoicesMaxGet(void* handle, void* data, ComponentEntry*) {
    auto* choices = static_cast<uint32_t*>(data);
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (choices == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *choices = in->answerChoices;
    return REC_SUCCESS;
}

// The number comes in the pointer argument itself, which is never dereferenced. Zero is refused
// because a result needs at least one alternative.
int32_t REAnsChoicesMaxSet(void* handle, void* count, ComponentEntry*) {
    // The count travels in the request word itself, as the routing passes it.
    const auto choices = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(count));
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (choices == 0) {
        return REC_INVALID_ARGUMENT;
    }
    // The limit can change only in state 0, before the first stroke or after REDataClear, so it
    // stays fixed while ink is being collected.
    if (in->state != 0) {
        return REC_WRONG_STATE;
    }
    in->answerChoices = choices;
    return REC_SUCCESS;
}

// Never returns handles; it only chooses the error. A request whose first word is non-zero is
// reported as not supported, and a null or zero one as an invalid argument.
int32_t REAnsHandlesGet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<uint32_t*>(data);
    if (handle == nullptr) {
        return REC_NO_INSTANCE;
    }
    return request != nullptr && request[0] != 0 ? REC_NOT_SUPPORTED : REC_INVALID_ARGUMENT;
}

// Gives the same refusals as REAnsHandlesGet by passing the request on to it.
int32_t REAnsInfoGet(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<uint32_t*>(data);
    return REAnsHandlesGet(handle, request);
}

// Refuses every call without looking at its arguments.
int32_t REAnsHandlePreserve(void*, void*, ComponentEntry*) {
    return REC_NOT_SUPPORTED;
}

// No handle is ever accepted here; result handles are released through REResultHandleFree.
int32_t REAnsHandleDestroy(void*, void*, ComponentEntry*) {
    return REC_INVALID_ARGUMENT;
}
