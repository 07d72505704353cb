// Results: the controller's result information copied into a result handle,
// its symbols converted to the interface's, and the conversions between
// characters and symbols.

#include <cstring>
#include <memory>
#include <vector>

#include "recognition/penapi/Records.h"

namespace zoq::rec::vorn {

// A controller symbol (class, value) as an interface symbol.
SYV toInterfaceSymbol(RecSymbol s) {
    // A class 1 symbol with code 7 becomes 0x50007 and the character 'A' (65) becomes 0x10041.
    // Character code 164 is the one character that changes value, to 128. A class not handled here
    // falls to 1, the same answer as an unidentified control symbol.
    switch (s.kind) {
        case 1:
            return 0x50000u + s.code;
        case SYM_KIND_CHAR:
            return 0x10000u + (s.code == 164 ? 128u : s.code);
        case SYM_KIND_CONTROL:
            // A space is reported as a character symbol, 0x10020, while a line break is the bare
            // value 32, so SymbolToCharacter needs a separate test for 32.
            return s.code == SYM_CODE_SPACE ? 0x10020u : s.code == SYM_CODE_LINE_BREAK ? 32u : 1u;
        default:
            return 1;
    }
}

// A result is read from its own copy, so its symbols, score and stroke map stay available after
// the controller handle is gone. In a result handed out, exactly one of block and single is set,
// and the readers below rely on that without checking.
struct Result : HandleRecord {
    static constexpr HandleKind kKind = HandleKind::result;
    // Frees the controller's handle if the recognizer has not.
    ~Result() override;

    // Held as 64-bit words so that the controller's structures, which block and single point at,
    // start on an 8-byte boundary. Resizing it after those pointers are set would leave them
    // dangling.
    std::vector<std::uint64_t> info;  // the copy of the result information
    uint32_t strokeCount = 0;
    // Set by adoptResult and cleared by releaseResult. While it is null the destructor frees
    // nothing, so a result dropped before adoption leaves its controller handle to the code that
    // made it.
    Recognizer* owner = nullptr;  // null once the recognizer has let it go
    void* controllerResult = nullptr;
    uint16_t type = 0;
    const AnsInfo* block = nullptr;      // types 1, 4, 8 and 16
    const AnsSymInfo* single = nullptr;  // type 2: the symbol and the score
};

// Nobody could retry after destruction, so the record leaves the recognizer's set even if the
// controller refuses the free; otherwise the set would keep a dangling pointer.
Result::~Result() {
    releaseResult(*this, OnRefusal::letGo);
}

namespace {

Result* resultOf(HRCRESULT handle) {
    return handleOf<Result>(handle);
}

// The class sits in the low half and the value in the high half: 0x00410001 gives class 1, code
// 0x41. controllerSymbol in the training code packs words the same way.
RecSymbol symbolOf(uint32_t word) {
    return RecSymbol{static_cast<uint16_t>(word & 0xFFFF), static_cast<uint16_t>(word >> 16)};
}

// Answers null when the header counts no blocks, which makeResult then treats as nothing to show.
// The cast drops const only to suit the helper's parameter; the block is read, not written.
template <typename Header>
const AnsInfo* infoBlock(const void* record) {
    const auto* header = static_cast<const Header*>(record);
    return header->infoCount != 0 ? AnsEntries<AnsInfo>(const_cast<Header*>(header)) : nullptr;
}

// Makes the result for one controller handle; null (status 0) when it holds
// nothing to show.
int32_t makeResult(Recognizer& r, uint32_t strokeCount, void* controllerResult,
                   std::unique_ptr<Result>& out) {
    out.reset();
    auto result = std::make_unique<Result>();
    // The information is fetched in two calls: this one has no buffer and only learns the size in
    // bytes, the second one fills the buffer. Each early return leaves `out` null, and the
    // controller handle stays the caller's to free.
    REInfoRequest request{sizeof(REInfoRequest), controllerResult, 0, nullptr, nullptr};
    int32_t status = route(r, r.open, &request, RE_RESULT_INFO_GET);
    if (status != REC_SUCCESS) {
        return status;
    }
    if (request.capacity == 0) {
        return REC_OUT_OF_MEMORY;
    }
    // Rounds the byte count up to whole 64-bit words: a capacity of 20 gives (20 + 7) / 8 = 3
    // words, or 24 bytes.
    result->info.resize((request.capacity + 7) / 8);
    request.buffer = result->info.data();
    if (status = route(r, r.open, &request, RE_RESULT_INFO_GET); status != REC_SUCCESS) {
        return status;
    }
    if (request.info == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    const auto* root = static_cast<const AnsRoot*>(request.info);
    const void* record = root->answer;
    switch (root->kind) {
        case 0:
            return REC_SUCCESS;
        case ANS_SINGLE_STROKE:
            result->block = infoBlock<AnsSingleStroke>(record);
            break;
        case ANS_SINGLE_SYM: {
            const auto* header = static_cast<const AnsSingleSym*>(record);
            // This kind has no AnsInfo block, so an entry goes into `single`, and the readers
            // branch on that pointer rather than on the type.
            if (header->entryCount != 0) {
                result->single = AnsEntries<AnsSymInfo>(const_cast<AnsSingleSym*>(header));
            }
            break;
        }
        case ANS_BOXED:
            result->block = infoBlock<AnsBoxed>(record);
            break;
        case ANS_RULED:
            result->block = infoBlock<AnsRuled>(record);
            break;
        case ANS_UNRULED:
            result->block = infoBlock<AnsUnruled>(record);
            break;
        default:
            // A control answer is valid but has nothing to show, so it ends like kind 0, with
            // success and a null `out`. A kind not listed here is an error.
            return root->kind == ANS_CTRL ? REC_SUCCESS : REC_INVALID_ARGUMENT;
    }
    if (result->block == nullptr && result->single == nullptr) {
        return REC_SUCCESS;
    }
    // The owner is deliberately still null here: the caller may yet reject the result, and its
    // destructor must not free the handle then.
    result->type = root->kind;
    result->strokeCount = strokeCount;
    result->controllerResult = controllerResult;
    out = std::move(result);
    return REC_SUCCESS;
}

uint32_t symbolCount(const Result& result) {
    return result.single != nullptr ? 1 : result.block->symbolCount;
}

// The index must be below symbolCount. It is ignored for a single symbol, whose word 0 is the
// symbol and word 1 the score.
SYV symbolAt(const Result& result, uint32_t index) {
    return result.single != nullptr ? toInterfaceSymbol(symbolOf(result.single->words[0]))
                                    : toInterfaceSymbol(result.block->symbols[index]);
}

// Step 4 of taking results: a lone unidentified word (or nothing) is no result.
bool showsNothing(const Result& result) {
    // Two or more symbols count as a result even if all are unidentified; only a lone one is
    // tested.
    if (symbolCount(result) != 1) {
        return false;
    }
    const SYV symbol = symbolAt(result, 0);
    return symbol == 0 || symbol == 1 || symbol == 3;
}

// The request goes through the user's open handle rather than a context's instance, so freeing a
// result does not need the context it came from.
int freeControllerResult(Recognizer& r, void* controllerResult) {
    REFreeRequest request{sizeof(REFreeRequest), controllerResult};
    return mapControllerStatus(route(r, r.open, &request, RE_RESULT_HANDLE_FREE));
}

// Hands a result out: from here on it frees its controller handle.
HRCRESULT adoptResult(Recognizer& r, std::unique_ptr<Result> result) {
    // The owner and the set entry are put in place before the pointer is moved away, so the
    // recognizer can find and release this result from the moment its handle exists.
    result->owner = &r;
    r.results.insert(result.get());
    return adoptHandle(std::move(result), HandleKind::result);
}

// Makes results for `handles` into `out`: the count made (the first decides).
// Every controller handle that does not become a result is freed here: the
// controller keeps a recognition's answers until its last handle goes.
int takeResults(Recognizer& r, uint32_t strokeCount, void** handles, uint32_t count, HRCRESULT* out,
                uint32_t length) {
    // Frees the handles from `from` up to the end of the controller's list. A refusal is ignored,
    // since these handles have no record through which a retry could come.
    const auto freeFrom = [&](uint32_t from) {
        for (uint32_t i = from; i < count; ++i) {
            freeControllerResult(r, handles[i]);
        }
    };
    std::unique_ptr<Result> first;
    // Reads handles[0] unconditionally, so count must be at least 1; both callers return earlier
    // on an empty list.
    if (const int32_t status = makeResult(r, strokeCount, handles[0], first);
        status != REC_SUCCESS) {
        freeFrom(0);
        return mapControllerStatus(status);
    }
    if (!first) {
        freeFrom(0);
        return 0;
    }
    // The first answer speaks for the whole list: if it shows nothing, the later ones are freed
    // unseen and the client gets a null handle with a count of 0.
    if (showsNothing(*first)) {
        freeFrom(0);
        out[0] = 0;
        return 0;
    }
    out[0] = adoptResult(r, std::move(first));
    // With 7 handles and room for 5, entries 0 to 4 are handled here and freeFrom(5) below gives
    // back 5 and 6.
    const uint32_t n = std::min(length, count);
    for (uint32_t i = 1; i < n; ++i) {
        std::unique_ptr<Result> next;
        // The status is not looked at: a later answer that fails or is empty leaves a 0 in its
        // slot but still counts in the return value, so clients must expect null handles after the
        // first.
        makeResult(r, strokeCount, handles[i], next);
        if (next) {
            out[i] = adoptResult(r, std::move(next));
        } else {
            freeControllerResult(r, handles[i]);
            out[i] = 0;
        }
    }
    freeFrom(n);
    return static_cast<int>(n);
}

// The sum is made in 64 bits because first = 1 with count = 0xFFFFFFFF would wrap to 0 in 32 bits
// and pass. With 3 symbols, (2, 1) fits and (2, 2) does not.
bool rangeInside(const Result& result, uint32_t first, uint32_t count) {
    return count != 0 && first < symbolCount(result) &&
           uint64_t{first} + count <= symbolCount(result);
}

int alternates(HRCRESULT handle, uint32_t first, uint32_t count, HRCRESULT* out, uint32_t length,
               uint32_t phrases) {
    Result* result = resultOf(handle);
    // Unlike reading symbols, this needs the live controller handle, so a result whose recognizer
    // has closed is refused here.
    if (result == nullptr || result->owner == nullptr || out == nullptr || length == 0 ||
        !rangeInside(*result, first, count)) {
        return kError;
    }
    Recognizer& r = *result->owner;
    const CallScope scope(r.guard);
    REAlternatesRequest request{sizeof(REAlternatesRequest),
                                0,
                                result->controllerResult,
                                first,
                                count,
                                nullptr,
                                length,
                                nullptr,
                                phrases};
    int32_t status = route(r, r.open, &request, RE_RESULT_ALTERNATE_HANDLES_GET);
    if (status != REC_SUCCESS) {
        return mapControllerStatus(status);
    }
    if (request.capacity == 0) {
        return 0;
    }
    // The capacity is in bytes, and the extra element covers the remainder of the division: with
    // 8-byte pointers, 20 bytes give 2 + 1 = 3 elements.
    std::vector<void*> buffer(request.capacity / sizeof(void*) + 1);
    request.buffer = buffer.data();
    // The field carries the limit in and is read as the number found after the call, so it is set
    // again before the second call.
    request.alternativeCount = length;
    if (status = route(r, r.open, &request, RE_RESULT_ALTERNATE_HANDLES_GET);
        status != REC_SUCCESS) {
        return mapControllerStatus(status);
    }
    if (request.alternativeCount == 0 || request.handles == nullptr) {
        return 0;
    }
    // The new results inherit the stroke count of the one they are alternatives to; the stroke map
    // of a single-symbol answer is built from it.
    return takeResults(r, result->strokeCount, request.handles, request.alternativeCount, out,
                       length);
}

}  // namespace

int releaseResult(Result& result, OnRefusal refusal) {
    // A second release does nothing, which lets the destructor call this after an explicit destroy
    // or after the recognizer has closed.
    if (result.owner == nullptr) {
        return kOk;
    }
    const int status = freeControllerResult(*result.owner, result.controllerResult);
    // Nothing has changed yet at this point, so the result is still bound and the client can call
    // destroy again.
    if (status != kOk && refusal == OnRefusal::keep) {
        return status;
    }
    // Must come before the owner is cleared. It also removes the element from the recognizer's
    // set, so a caller looping over that set cannot go on with an iterator to this result.
    result.owner->results.erase(&result);
    result.owner = nullptr;
    result.controllerResult = nullptr;
    return status;
}

}  // namespace zoq::rec::vorn

using namespace zoq::rec::vorn;

int GetResultsHRC(HRC handle, std::uint32_t kind, HRCRESULT* results, std::uint32_t length) {
    // Results can be taken once, and only after input has ended (state 2). A context that its
    // recognizer has let go is refused too.
    Context* c = handleOf<Context>(handle);
    if (c == nullptr || c->owner == nullptr || c->state != 2 || results == nullptr) {
        return kError;
    }
    // The client's array length is capped by the context's own limit, 5 unless changed: room for
    // 10 still yields at most 5.
    const uint32_t wanted = std::min(length, c->maxResults);
    if (wanted == 0 || kind == 1) {
        return kError;
    }
    Recognizer& r = *c->owner;
    const CallScope scope(r.guard);
    REHandlesRequest request{sizeof(REHandlesRequest), 0, nullptr, 0, nullptr};
    int32_t status = route(r, c->instance, &request, RE_RESULT_HANDLES_GET);
    if (status != REC_SUCCESS) {
        return mapControllerStatus(status);
    }
    if (request.capacity == 0) {
        c->state = 3;
        return 0;
    }
    std::vector<void*> buffer(request.capacity / sizeof(void*) + 1);
    request.buffer = buffer.data();
    // A failure in this call or the sizing call leaves the state at 2, so the client may ask
    // again.
    if (status = route(r, c->instance, &request, RE_RESULT_HANDLES_GET); status != REC_SUCCESS) {
        return mapControllerStatus(status);
    }
    // Set before the handles are turned into results, because takeResults adopts or frees them
    // all; a second attempt would have nothing to work from, even if this one ends in an error.
    c->state = 3;
    if (request.count == 0 || request.handles == nullptr) {
        return 0;
    }
    return takeResults(r, c->strokeCount, request.handles, request.count, results, wanted);
}

int DestroyHRCRESULT(HRCRESULT handle) {
    Result* result = resultOf(handle);
    if (result == nullptr) {
        return kError;
    }
    if (result->owner != nullptr) {
        // The scope keeps a reference to the guard itself, so it still leaves the right one after
        // releaseResult has cleared the owner. If the controller refuses, the handle stays valid
        // for another try.
        const CallScope scope(result->owner->guard);
        if (const int status = releaseResult(*result); status != kOk) {
            return status;
        }
    }
    destroyHandle(handle);
    return kOk;
}

int GetSymbolCountHRCRESULT(HRCRESULT handle) {
    const Result* result = resultOf(handle);
    return result != nullptr ? static_cast<int>(symbolCount(*result)) : kError;
}

int GetSymbolsHRCRESULT(HRCRESULT handle, std::uint32_t first, SYV* symbols, std::uint32_t length) {
    const Result* result = resultOf(handle);
    if (result == nullptr || symbols == nullptr) {
        return kError;
    }
    // Tested before the range, so asking for no symbols succeeds with 0 even when `first` is past
    // the end.
    if (length == 0) {
        return 0;
    }
    if (first >= symbolCount(*result)) {
        return kError;
    }
    uint32_t copied = 0;
    // Stops at whichever ends first: 4 symbols read from index 2 into room for 5 give 2. No
    // terminating 0 is added.
    for (uint32_t i = first; i < symbolCount(*result) && copied < length; ++i) {
        symbols[copied++] = symbolAt(*result, i);
    }
    return static_cast<int>(copied);
}

int GetScoreHRCRESULT(HRCRESULT handle) {
    const Result* result = resultOf(handle);
    if (result == nullptr) {
        return kError;
    }
    return result->single != nullptr ? static_cast<int>(result->single->words[1])
                                     : result->block->score;
}

int GetAlternateWordsHRCRESULT(HRCRESULT result, std::uint32_t first, std::uint32_t count,
                               HRCRESULT* results, std::uint32_t length) {
    return alternates(result, first, count, results, length, 0);
}

int GetAlternatePhrasesHRCRESULT(HRCRESULT result, std::uint32_t first, std::uint32_t count,
                                 HRCRESULT* results, std::uint32_t length) {
    return alternates(result, first, count, results, length, 1);
}

namespace {

// Calls `emit` for each stroke-map entry of the symbols in the range.
template <typename Emit>
int forEachStrokeRange(HRCRESULT handle, uint32_t first, uint32_t count, Emit emit) {
    // Counting and filling share this walk, so both public functions agree on which entries exist
    // and in what order.
    const Result* result = resultOf(handle);
    if (result == nullptr || !rangeInside(*result, first, count)) {
        return kError;
    }
    int written = 0;
    if (result->single != nullptr) {
        if (first != 0) {
            return kError;
        }
        // A single-symbol answer has no fragments to consult, so each stroke of the input is
        // assigned whole to symbol 0, with -1 for both point fields.
        for (uint32_t stroke = 0; stroke < result->strokeCount; ++stroke) {
            emit(StrokeRange{0, static_cast<int32_t>(stroke), -1, -1}, written++);
        }
        return written;
    }
    const AnsInfo& info = *result->block;
    for (uint32_t i = first; i < first + count; ++i) {
        const AnsRelate* relate = info.relations != nullptr ? info.relations[i] : nullptr;
        // Control symbols such as spaces have no ink, and a symbol may lack a relation; both are
        // skipped, so the number of entries can be smaller than the number of symbols.
        if (info.symbols[i].kind == SYM_KIND_CONTROL || relate == nullptr) {
            continue;
        }
        const AnsFragment* fragments = AnsRelateFragments(const_cast<AnsRelate*>(relate));
        for (uint32_t f = 0; f < relate->fragmentCount; ++f) {
            const AnsFragment& a = fragments[f];
            // A last point of 0 or -1 means the fragment runs to the stroke's end, passed on as
            // -1. Otherwise the difference is given: points 3 to 10 yield 7.
            const bool toEnd = a.lastPoint == 0 || a.lastPoint == -1;
            emit(StrokeRange{static_cast<int32_t>(i), a.stroke, a.firstPoint,
                             toEnd ? -1 : a.lastPoint - a.firstPoint},
                 written++);
        }
    }
    return written;
}

}  // namespace

int GetStrokeMapCountHRCRESULT(HRCRESULT result, std::uint32_t first, std::uint32_t count) {
    return forEachStrokeRange(result, first, count, [](const StrokeRange&, int) {});
}

int GetStrokeMapHRCRESULT(HRCRESULT result, std::uint32_t first, std::uint32_t count,
                          StrokeRange* ranges) {
    // There is no length argument: the array must have room for what GetStrokeMapCountHRCRESULT
    // answers for the same range.
    if (ranges == nullptr) {
        return kError;
    }
    return forEachStrokeRange(result, first, count,
                              [ranges](const StrokeRange& range, int at) { ranges[at] = range; });
}

int CharacterToSymbol(const char* text, int length, SYV* symbols) {
    if (text == nullptr || symbols == nullptr || length < 1) {
        return 0;
    }
    for (int i = 0; i < length; ++i) {
        // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x100E9, where
        // a signed char would be subtracted from the base.
        const auto c = static_cast<unsigned char>(text[i]);
        // The terminator is stored but not counted: "AB" with its zero and length 3 returns 2. If
        // no zero lies within the length, no terminator is written.
        if (c == 0) {
            symbols[i] = 0;
            return i;
        }
        symbols[i] = 0x10000u + c;
    }
    return length;
}

int SymbolToCharacter(const SYV* symbols, int count, char* text, int* converted) {
    if (symbols == nullptr || text == nullptr) {
        return 0;
    }
    int result = 1;
    int i = 0;
    for (; i < count; ++i) {
        const SYV symbol = symbols[i];
        if (symbol == 0) {
            text[i] = '\0';
            break;
        }
        // Only the low byte is kept, so 0x10041 becomes 'A'.
        if ((symbol >> 16) == 1) {
            text[i] = static_cast<char>(symbol & 0xFF);
        } else if (symbol == 32) {
            text[i] = ' ';
        } else {
            // One symbol without a character, such as 0x50041, makes the return value 0, but
            // conversion goes on so that the text keeps its positions.
            text[i] = '?';
            result = 0;
        }
    }
    // Counts the symbols before the terminator, or all of them when there is none; in that case
    // the text is not terminated either.
    if (converted != nullptr) {
        *converted = i;
    }
    return result;
}
