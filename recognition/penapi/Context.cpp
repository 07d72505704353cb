// Recognition contexts: strokes in, the end of input, processing, and the
// settings that shape a recognition.

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "recognition/penapi/Records.h"

namespace zoq::rec::vorn {

namespace {

constexpr uint32_t kInitialPoints = 512;
constexpr int kAlphabetUseBitmap = 0x8000;

// A context whose recognizer was closed or uninstalled is refused: its
// controller instance went with the recognizer's user.
Context* contextOf(HRC handle) {
    Context* c = handleOf<Context>(handle);
    return c != nullptr && c->owner != nullptr && handleOf<Recognizer>(c->ownerHandle) == c->owner
               ? c
               : nullptr;
}

// The controller's code for a client's alphabet code: single bits pass, the
// grouped ones only as whole groups.
uint32_t controllerAlphabet(uint32_t code) {
    uint32_t out = code & (0xFFF | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000);
    if ((code & 0x437F) == 0x437F) {
        out += 0x1000;
    }
    if ((code & 0xFF80000) == 0xFF80000) {
        out += 0xFF80000;
    }
    if ((code & 0xE0003000) == 0xE0003000) {
        out += 0xF0002000;
    }
    return out;
}

enum WordSource { kNoList = 0, kSystemList = 1, kUserList = 2, kMergedList = 3 };

WordSource wordSource(bool systemActive, bool userList, bool grammar) {
    if (userList) {
        return systemActive ? kMergedList : kUserList;
    }
    return !systemActive && grammar ? kNoList : kSystemList;
}

bool systemActive(const Context& c, int flag) {
    return c.owner->systemWordList != 0 && flag != 0;
}

void takeMergedApart(Context& c) {
    Recognizer& r = *c.owner;
    if (void* system = controllerList(r.systemWordList)) {
        REWordAddRequest remove{system, WORD_SOURCE_HANDLE, 2, c.mergedList};
        route(r, r.controller, &remove, RE_WORD_DELETE);
    }
    if (void* user = controllerList(c.userList)) {
        REWordAddRequest remove{user, WORD_SOURCE_HANDLE, 2, c.mergedList};
        route(r, r.controller, &remove, RE_WORD_DELETE);
        c.userList = 0;
    }
    route(r, r.controller, c.mergedList, RE_WORD_DESTROY);
    c.mergedList = nullptr;
}

int32_t buildMerged(Context& c, HWL user) {
    Recognizer& r = *c.owner;
    REWordCreateRequest create{nullptr, WORD_SOURCE_EMPTY, 2, 0, nullptr};
    int32_t status = route(r, r.controller, &create, RE_WORD_CREATE);
    if (status != REC_SUCCESS) {
        return status;
    }
    for (void* source : {controllerList(user), controllerList(r.systemWordList)}) {
        REWordAddRequest add{source, WORD_SOURCE_HANDLE, 2, create.output};
        if (status = route(r, r.controller, &add, RE_WORD_ADD); status != REC_SUCCESS) {
            break;
        }
    }
    if (status == REC_SUCCESS) {
        status = route(r, c.instance, create.output, RE_WORD_SET);
    }
    if (status != REC_SUCCESS) {
        route(r, r.controller, create.output, RE_WORD_DESTROY);
        c.mergedList = nullptr;
        c.userList = 0;
        return status;
    }
    c.mergedList = create.output;
    c.userList = user;
    return REC_SUCCESS;
}

// Binds the word source that the three new facts select.
int32_t bindWordSource(Context& c, HWL user, HWG grammar, bool system) {
    Recognizer& r = *c.owner;
    const WordSource old =
        wordSource(systemActive(c, c.systemDictionary), c.userList != 0, c.grammar != 0);
    const WordSource wanted = wordSource(system, user != 0, grammar != 0);
    if (old == kMergedList && wanted != kMergedList) {
        takeMergedApart(c);
    }
    int32_t status = REC_SUCCESS;
    switch (wanted) {
        case kNoList:
            if (old != kNoList &&
                (status = route(r, c.instance, nullptr, RE_WORD_SET)) == REC_SUCCESS) {
                c.userList = 0;
            }
            break;
        case kSystemList:
            if (old != kSystemList &&
                (status = route(r, c.instance, controllerList(r.systemWordList), RE_WORD_SET)) ==
                    REC_SUCCESS) {
                c.userList = 0;
            }
            break;
        case kUserList:
            if ((old != kUserList || c.userList != user) &&
                (status = route(r, c.instance, controllerList(user), RE_WORD_SET)) == REC_SUCCESS) {
                c.userList = user;
            }
            break;
        case kMergedList:
            if (old == kMergedList && c.userList == user) {
                break;
            }
            if (old == kMergedList) {
                takeMergedApart(c);
            }
            status = buildMerged(c, user);
            break;
    }
    return status;
}

}  // namespace

Context::~Context() {
    releaseContext(*this, OnRefusal::letGo);
}

int32_t releaseContext(Context& c, OnRefusal refusal) {
    if (c.owner == nullptr) {
        return REC_SUCCESS;
    }
    Recognizer& r = *c.owner;
    int32_t status = REC_SUCCESS;
    if (c.instance != nullptr) {
        status = freeControllerInstance(r, c.instance);
        if (status != REC_SUCCESS && refusal == OnRefusal::keep) {
            return status;
        }
        c.instance = nullptr;
    }
    if (c.mergedList != nullptr) {
        takeMergedApart(c);  // the recognizer's list, once the instance that used it is gone
    }
    r.contexts.erase(&c);
    c.owner = nullptr;
    // The controller keeps a user open while an instance of it lives, so a
    // user switched away from is closed with its last context.
    if (c.open != r.open &&
        std::none_of(r.contexts.begin(), r.contexts.end(),
                     [&c](const Context* other) { return other->open == c.open; })) {
        route(r, c.open, nullptr, RE_CLOSE);
    }
    c.open = nullptr;
    return status;
}

void* controllerList(HWL list) {
    const WordList* record = handleOf<WordList>(list);
    return record != nullptr ? record->list : nullptr;
}

}  // namespace zoq::rec::vorn

using namespace zoq::rec::vorn;

HRC CreateCompatibleHRC(HRC templ, HREC recognizerHandle) {
    Recognizer* r = handleOf<Recognizer>(recognizerHandle);
    if (r == nullptr || templ != 0 || r->open == nullptr) {
        return 0;
    }
    const CallScope scope(r->guard);
    void* instance = nullptr;
    if (newControllerInstance(*r, &instance) != REC_SUCCESS || instance == nullptr) {
        return 0;
    }
    auto record = std::make_unique<Context>();
    r->contexts.insert(record.get());
    record->owner = r;
    record->ownerHandle = recognizerHandle;
    record->instance = instance;
    record->open = r->open;
    record->systemDictionary = r->systemWordList != 0 ? 1 : 0;
    record->points.resize(std::size_t{2} * kInitialPoints);
    const HRC handle = adoptHandle(std::move(record), HandleKind::context);
    SetAlphabetHRC(handle, 0, nullptr);
    SetAlphabetPriorityHRC(handle, r->config[0], nullptr);
    SetGuideHRC(handle, nullptr, 0);
    return handle;
}

int DestroyHRC(HRC handle) {
    Context* c = contextOf(handle);
    if (c == nullptr) {
        // Only the record is left of a context that outlived its recognizer.
        return handleOf<Context>(handle) != nullptr && destroyHandle(handle) ? kOk : kError;
    }
    {
        const CallScope scope(c->owner->guard);
        if (releaseContext(*c) != REC_SUCCESS) {
            return kError;
        }
    }
    destroyHandle(handle);
    return kOk;
}

int AddPenInputHRC(HRC handle, const POINT* points, void* /*oemData*/, std::uint32_t /*oemMask*/,
                   const STROKEINFO* info) {
    Context* c = contextOf(handle);
    if (c == nullptr || c->state > 1 || points == nullptr || info == nullptr || info->cPnt == 0 ||
        (info->wPdk & 1) == 0) {
        return kError;
    }
    Recognizer& r = *c->owner;
    const CallScope scope(r.guard);
    const uint32_t count = info->cPnt;
    if (c->points.size() < 2 * static_cast<std::size_t>(count)) {
        c->points.assign(2 * static_cast<std::size_t>(count), 0);
    }
    StrokeDatum& d = c->stroke;
    d = StrokeDatum{};
    d.size = sizeof(StrokeDatum);
    d.strokeNumber = c->strokeCount++;
    d.resolution = r.resolution;
    d.secondParam = r.secondParam;
    d.time = static_cast<int32_t>(info->dwTick);
    d.minX = INT32_MAX;
    d.minY = INT32_MAX;
    d.maxX = INT32_MIN;
    d.maxY = INT32_MIN;
    d.pointCount = count;
    d.points = c->points.data();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = points[i].x;
        const int32_t y = r.flipBase - points[i].y;
        c->points[2 * std::size_t{i}] = x;
        c->points[2 * std::size_t{i} + 1] = y;
        d.minX = std::min(d.minX, x);
        d.maxX = std::max(d.maxX, x);
        d.minY = std::min(d.minY, y);
        d.maxY = std::max(d.maxY, y);
    }
    REDatumRequest holder{sizeof(REDatumRequest), 0, &d, 0};
    const int32_t status = route(r, c->instance, &holder, RE_DATUM_ADD);
    if (status != REC_SUCCESS) {
        return mapControllerStatus(status);
    }
    c->state = 1;
    return kOk;
}

int EndPenInputHRC(HRC handle) {
    Context* c = contextOf(handle);
    if (c == nullptr || c->state != 1) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    c->completion = RECompleteRequest{};
    c->completion.reserved = sizeof(RECompleteRequest);
    if (route(*c->owner, c->instance, &c->completion, RE_DATA_COMPLETE) != REC_SUCCESS) {
        return kError;
    }
    c->state = 2;
    return kOk;
}

int ProcessHRC(HRC handle, std::uint32_t /*timeout*/) {
    Context* c = contextOf(handle);
    if (c == nullptr) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    switch (c->state) {
        case 0:
        case 1:
            return 1;
        case 3:
            return 3;
        case 2:
            if (c->completion.status != 0 &&
                route(*c->owner, c->instance, &c->completion, RE_DATA_COMPLETE) != REC_SUCCESS) {
                return kError;
            }
            return c->completion.status != 0 ? 0 : 3;
        default:
            return kNotSupported;
    }
}

int SetGuideHRC(HRC handle, const GUIDE* guide, std::uint32_t value) {
    Context* c = contextOf(handle);
    if (c == nullptr) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    if (guide != nullptr && std::any_of(std::begin(guide->words), std::end(guide->words),
                                        [](int32_t w) { return w != 0; })) {
        return mapControllerStatus(REC_NOT_SUPPORTED);
    }
    uint32_t metrics[RE_METRICS_WORDS] = {RE_METRICS_SIZE, 16, 0, 1};
    REMetricsRequest request{sizeof(REMetricsRequest), RE_METRICS_SIZE, 0, metrics};
    const int32_t status = route(*c->owner, c->instance, &request, RE_METRICS_SET);
    if (status == REC_SUCCESS) {
        c->guide = guide != nullptr ? *guide : GUIDE{};
        c->guideValue = value & 0xFFFF;
    }
    return mapControllerStatus(status);
}

int GetGuideHRC(HRC handle, GUIDE* guide, std::uint32_t* value) {
    Context* c = contextOf(handle);
    if (c == nullptr || guide == nullptr) {
        return kError;
    }
    *guide = c->guide;
    if (value != nullptr) {
        *value = c->guideValue;
    }
    return kOk;
}

int SetAlphabetHRC(HRC handle, int code, void* bitmap) {
    Context* c = contextOf(handle);
    if (c == nullptr) {
        return kError;
    }
    const bool useBitmap = (code & kAlphabetUseBitmap) != 0;
    if (useBitmap && bitmap == nullptr) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    std::vector<RecSymbol> symbols;
    if (useBitmap) {
        const auto* bits = static_cast<const uint8_t*>(bitmap);
        for (unsigned ch = 0; ch < 256; ++ch) {
            if ((bits[ch >> 3] >> (ch & 7)) & 1) {
                // The engine knows the euro sign at 164.
                symbols.push_back(RecSymbol{2, static_cast<uint16_t>(ch == 128 ? 164 : ch)});
            }
        }
        if (symbols.empty()) {
            return kError;
        }
    }
    RESymRequest request{sizeof(RESymRequest),
                         0,
                         nullptr,
                         controllerAlphabet(static_cast<uint32_t>(code)),
                         static_cast<uint32_t>(symbols.size()),
                         symbols.data()};
    const int32_t status = route(*c->owner, c->instance, &request, RE_SYM_SET);
    if (status == REC_SUCCESS) {
        c->alphabet = code;
        if (useBitmap) {
            std::memcpy(c->alphabetBitmap, bitmap, sizeof c->alphabetBitmap);
        }
    }
    return mapControllerStatus(status);
}

int GetAlphabetHRC(HRC handle, int* code, void* bitmap) {
    Context* c = contextOf(handle);
    if (c == nullptr || code == nullptr) {
        return kError;
    }
    if ((c->alphabet & kAlphabetUseBitmap) != 0 && bitmap == nullptr) {
        return kError;
    }
    *code = c->alphabet;
    if ((c->alphabet & kAlphabetUseBitmap) != 0) {
        std::memcpy(bitmap, c->alphabetBitmap, sizeof c->alphabetBitmap);
    }
    return kOk;
}

int SetAlphabetPriorityHRC(HRC /*context*/, int /*priority*/, void* /*bitmap*/) {
    return kNotSupported;
}

int GetAlphabetPriorityHRC(HRC /*context*/, int* /*priority*/, void* /*bitmap*/) {
    return kNotSupported;
}

int SetMaxResultsHRC(HRC handle, std::uint32_t count) {
    Context* c = contextOf(handle);
    if (c == nullptr || count == 0) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    c->maxResults = count;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the word carries a number, never dereferenced
    void* const word = reinterpret_cast<void*>(static_cast<std::uintptr_t>(count));
    return mapControllerStatus(route(*c->owner, c->instance, word, RE_ANS_CHOICES_MAX_SET));
}

int GetMaxResultsHRC(HRC handle) {
    Context* c = contextOf(handle);
    if (c == nullptr) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    route(*c->owner, c->instance, &c->maxResults, RE_ANS_CHOICES_MAX_GET);
    return static_cast<int>(c->maxResults);
}

int ConfigHRC(HRC handle, std::uint32_t function, std::uintptr_t wParam, std::intptr_t lParam) {
    Context* c = contextOf(handle);
    if (c == nullptr) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    REConfigItem item{sizeof(REConfigItem), 0x04000000 + function, 0, nullptr};
    const auto send = [&] { return route(*c->owner, c->instance, &item, RE_CONFIG); };
    switch (function) {
        case 1000:
            item.value = static_cast<int32_t>(lParam);
            break;
        case 2000:
        case 2003:
        case 2004:
        case 2007:
        case 2009:
        case 2011:
        case 2013:
        case 2015:
            item.value = static_cast<int32_t>(wParam);
            break;
        case 2001:
        case 2005:
        case 2006:
        case 2008:
        case 2010:
        case 2012:
        case 2014:
        case 2016: {
            const int32_t status = send();
            if (status != REC_SUCCESS) {
                return mapControllerStatus(status);
            }
            return function == 2010 ? (item.value & 0xFF) : item.value;
        }
        case 2002: {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the word carries the caller's buffer
            auto* client = reinterpret_cast<uint8_t*>(lParam);
            if (client == nullptr) {
                return kError;
            }
            REConfigSummary summary{};
            summary.size = sizeof(REConfigSummary);
            uint32_t xGap = 0;
            uint32_t yGap = 0;
            summary.operatingMode = client[4];
            summary.breakAtStroke = client[5];
            summary.searchDE = client[6];
            std::memcpy(&xGap, client + 8, 4);
            std::memcpy(&yGap, client + 12, 4);
            summary.xWordGap = static_cast<uint16_t>(xGap);
            summary.yWordGap = static_cast<uint16_t>(yGap);
            summary.matchType = client[16];
            std::memcpy(&summary.blCount, client + 18, 4);
            summary.searchE1 = client[22];
            summary.languageModelUse = client[23];
            summary.upperCaseOnly = client[24];
            item.pointer = &summary;
            const int32_t status = send();
            if (status != REC_SUCCESS) {
                return mapControllerStatus(status);
            }
            client[4] = summary.operatingMode;
            client[5] = summary.breakAtStroke;
            client[6] = summary.searchDE;
            xGap = summary.xWordGap;
            yGap = summary.yWordGap;
            std::memcpy(client + 8, &xGap, 4);
            std::memcpy(client + 12, &yGap, 4);
            client[16] = summary.matchType;
            std::memcpy(client + 18, &summary.blCount, 4);
            client[22] = summary.searchE1;
            client[23] = summary.languageModelUse;
            client[24] = summary.upperCaseOnly;
            return kOk;
        }
        default:
            return kError;
    }
    const int32_t status = send();
    return status == REC_SUCCESS ? kOk : mapControllerStatus(status);
}

int SetWordlistHRC(HRC handle, HWL list) {
    Context* c = contextOf(handle);
    if (c == nullptr) {
        return kError;
    }
    if (list != 0 && (controllerList(list) == nullptr || list == c->owner->systemWordList)) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    return mapControllerStatus(
        bindWordSource(*c, list, c->grammar, systemActive(*c, c->systemDictionary)));
}

int GetWordlistHRC(HRC handle, HWL* list) {
    Context* c = contextOf(handle);
    if (c == nullptr || list == nullptr) {
        return kError;
    }
    *list = c->userList;
    return kOk;
}

int SetWordlistCoercionHRC(HRC handle, std::uint32_t coercion) {
    Context* c = contextOf(handle);
    if (c == nullptr || controllerList(c->userList) == nullptr || coercion > 3) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    const uintptr_t value = coercion == 3 ? 4 : coercion;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the word carries a number, never dereferenced
    void* const word = reinterpret_cast<void*>(value);
    return mapControllerStatus(route(*c->owner, c->instance, word, RE_WORD_COERCION_SET));
}

int GetWordlistCoercionHRC(HRC handle) {
    Context* c = contextOf(handle);
    if (c == nullptr || controllerList(c->userList) == nullptr) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    uint32_t value = 0;
    const int32_t status = route(*c->owner, c->instance, &value, RE_WORD_COERCION_GET);
    if (status != REC_SUCCESS) {
        return mapControllerStatus(status);
    }
    switch (value) {
        case 0:
        case 1:
        case 2:
            return static_cast<int>(value);
        case 4:
            return 3;
        default:
            return kError;
    }
}

int SetWordGrammarHRC(HRC handle, HWG grammar) {
    Context* c = contextOf(handle);
    if (c == nullptr) {
        return kError;
    }
    const Grammar* record = handleOf<Grammar>(grammar);
    if (grammar != 0 && (record == nullptr || record->grammar == nullptr)) {
        return kError;
    }
    const CallScope scope(c->owner->guard);
    bindWordSource(*c, c->userList, grammar, systemActive(*c, c->systemDictionary));
    const int32_t status = route(*c->owner, c->instance,
                                 record != nullptr ? record->grammar : nullptr, RE_GRAMMAR_SET);
    if (status == REC_SUCCESS) {
        c->grammar = grammar;
    }
    return mapControllerStatus(status);
}

int GetWordGrammarHRC(HRC handle, HWG* grammar) {
    Context* c = contextOf(handle);
    if (c == nullptr || grammar == nullptr) {
        return kError;
    }
    *grammar = c->grammar;
    return kOk;
}

int EnableSystemDictionaryHRC(HRC handle, int enable) {
    Context* c = contextOf(handle);
    if (c == nullptr || c->state != 0) {
        return kError;
    }
    if (enable == c->systemDictionary) {
        return kOk;
    }
    const CallScope scope(c->owner->guard);
    uint32_t use[4] = {RE_LANG_MODEL_RECORD_SIZE, 0, enable != 0 ? 1u : 0u, enable != 0 ? 15u : 0u};
    route(*c->owner, c->instance, use, RE_LANG_MDL_USE_SET);
    const int32_t status = bindWordSource(*c, c->userList, c->grammar, systemActive(*c, enable));
    c->systemDictionary = enable;
    return mapControllerStatus(status);
}

HREC GetHRECFromHRC(HRC handle) {
    const Context* c = contextOf(handle);
    return c != nullptr ? c->ownerHandle : 0;
}
