/*
 * Adapts the recognizer to its user's handwriting and manages the stored training data. TrainHREC
 * gives one temporary controller instance the expected symbols, then the strokes of a sample, then
 * ends the input and asks for the outcome, in that order. configTraining serves the other
 * requests: listing trained symbols, backing up, restoring, reverting, reading the training state
 * and running training passes. After a restore, a revert or completed passes the user is closed
 * and opened again. Symbols travel to the controller as packed class and value words, which
 * toControllerSymbols makes.
 */
#include "recognition/penapi/Training.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recognition/penapi/Records.h"

namespace zoq::rec::vorn {

namespace {

constexpr uint32_t kOperatingModeSetting = 0x040007DF;
constexpr const char* kStartedMessage = "Training Process Started.";
constexpr const char* kErrorMessage = "Error in Training.";

// Class in the low half, value in the high half: class 1 with value 0x41 gives 0x00410001, the
// layout that listTrainedSymbols takes apart again.
uint32_t controllerSymbol(uint16_t kind, uint16_t value) {
    return kind | (uint32_t{value} << 16);
}

// The ConfigHREC result of a controller status.
int configResult(int32_t status, int value) {
    return status == REC_SUCCESS ? value : status == REC_OUT_OF_MEMORY ? kOutOfMemory : kError;
}

// A controller instance for one call, freed with it.
class Instance {
public:
    // Creation can fail, so users must check status() before get(). The members have their initial
    // values before the body runs, so the handle is null unless the controller fills it.
    explicit Instance(Recognizer& r) : r_(r) { status_ = newControllerInstance(r_, &handle_); }
    ~Instance() {
        // An instance that was not made must not be freed. A failure to free is dropped, as a
        // destructor has no way to report it.
        if (status_ == REC_SUCCESS) {
            freeControllerInstance(r_, handle_);
        }
    }
    // A copy would free the same controller instance a second time.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    int32_t status() const { return status_; }
    void* get() const { return handle_; }

private:
    Recognizer& r_;
    void* handle_ = nullptr;
    int32_t status_ = REC_SUCCESS;
};

// Sends the pen-down strokes that have points, numbered from 0, to the instance.
int32_t feedPenData(Recognizer& r, void* instance, HPENDATA pen) {
    const int longest = GetPenDataAttributes(pen, nullptr, 1);
    const int strokes = GetPenDataAttributes(pen, nullptr, 8);
    if (longest <= 0 || strokes <= 0) {
        return REC_INVALID_ARGUMENT;
    }
    std::vector<Lumora::vorn::POINT> read(static_cast<size_t>(longest));
    // Two numbers per point, sized for the longest stroke so that one pair of buffers serves them
    // all. Each stroke overwrites the points of the one before.
    std::vector<int32_t> sent(2 * static_cast<size_t>(longest));
    // Pen data with no usable stroke thus ends as an invalid argument instead of passing for a
    // successful training.
    int32_t status = REC_INVALID_ARGUMENT;  // until a stroke is used
    uint32_t used = 0;
    for (int i = 0; i < strokes; ++i) {
        const auto stroke = static_cast<uint32_t>(i);
        uint32_t counts = 0;
        if (GetStrokeAttributes(pen, stroke, nullptr, 8) != 1 ||
            GetStrokeAttributes(pen, stroke, &counts, 6) != 1) {
            continue;
        }
        // The point count is the low half of the value: 0x00050012 means 18 points.
        const uint32_t count = counts & 0xFFFF;
        // The upper bound protects both buffers, which were sized from a separate query. A stroke
        // that is empty, too long or unreadable is skipped without failing the whole sample.
        if (count == 0 || count > read.size() ||
            GetPointsFromPenData(pen, stroke, 0, count, read.data()) != 1) {
            continue;
        }
        int32_t time[2] = {};
        GetStrokeAttributes(pen, stroke, time, 5);
        StrokeDatum d{};
        d.size = sizeof(StrokeDatum);
        // Counts only the strokes that are sent: if stroke 0 is skipped, strokes 1 and 2 go out as
        // 0 and 1, without a gap.
        d.strokeNumber = used++;
        d.resolution = r.resolution;
        d.secondParam = r.secondParam;
        // Joins the two parts in units of 1024: parts 3 and 100 give 3172. The parts start at 0,
        // as the result of the query is not checked.
        d.time = time[0] * 1024 + time[1];
        // The limits start inside out so that the first point sets all four; the stroke has at
        // least one point by now.
        d.minX = d.minY = INT32_MAX;
        d.maxX = d.maxY = INT32_MIN;
        d.pointCount = count;
        d.points = sent.data();
        for (uint32_t p = 0; p < count; ++p) {
            const int32_t x = read[p].x;
            // A y of 100 becomes 65435. The flip comes before the bounds are taken, so minY and
            // maxY are in the controller's direction too.
            const int32_t y = 65535 - read[p].y;  // the controller's y grows upward
            sent[2 * size_t{p}] = x;
            sent[2 * p + 1] = y;
            d.minX = std::min(d.minX, x);
            d.maxX = std::max(d.maxX, x);
            d.minY = std::min(d.minY, y);
            d.maxY = std::max(d.maxY, y);
        }
        REDatumRequest holder{sizeof(REDatumRequest), 0, &d, 0};
        status = route(r, instance, &holder, RE_DATUM_ADD);
        // The first refusal ends the feeding; strokes sent so far remain in the temporary
        // instance, which the caller's Instance frees.
        if (status != REC_SUCCESS) {
            return status;
        }
    }
    return status;
}

// Subfunction 1026: the trained symbols, filtered by the buffer's first symbol.
int32_t listTrainedSymbols(Recognizer& r, SYV* buffer, uint32_t capacity, int* listed) {
    // The buffer is both input and output: its first symbol is the filter, and the list then
    // overwrites it. A capacity of 0 would also wrap in the capacity - 1 below.
    if (buffer == nullptr || capacity == 0) {
        return REC_INVALID_ARGUMENT;
    }
    uint32_t filter = 0;
    const uint32_t filterCount = buffer[0] > 0 ? toControllerSymbols(buffer, 1, &filter) : 0;
    // A symbol was given but has no controller form, such as 0x20041. Going on would turn the
    // filtered request into one for all symbols.
    if (buffer[0] > 0 && filterCount == 0) {
        return REC_INVALID_ARGUMENT;
    }
    const Instance instance(r);
    if (instance.status() != REC_SUCCESS) {
        return instance.status();
    }
    RETrainDataRequest request{sizeof(RETrainDataRequest), filterCount,
                               filterCount != 0 ? &filter : nullptr, 0};
    if (const int32_t status = route(r, instance.get(), &request, RE_TRAIN_DATA_GET);
        status != REC_SUCCESS) {
        return status;
    }
    std::vector<uint32_t> symbols;
    if (request.count != 0) {
        // The second call fills room for the number the first one gave.
        try {
            symbols.assign(request.count, 0);
        } catch (const std::bad_alloc&) {
            // The count comes from the controller, so a failed allocation is turned into a status
            // here and no exception reaches the client.
            return REC_OUT_OF_MEMORY;
        }
        request = RETrainDataRequest{sizeof(RETrainDataRequest), request.count, symbols.data(), 0};
        if (const int32_t status = route(r, instance.get(), &request, RE_TRAIN_DATA_GET);
            status != REC_SUCCESS) {
            return status;
        }
        // The second answer may be smaller than the first, which drops the unused zeros at the
        // end; a larger one is held to the room that was allocated.
        symbols.resize(std::min<size_t>(symbols.size(), request.count));
    }
    // One place is kept for the terminating 0: 12 symbols with a capacity of 10 give 9 symbols and
    // a 0 in buffer[9]. The rest are dropped, and the returned count does not show it.
    const auto n = static_cast<uint32_t>(std::min<size_t>(symbols.size(), capacity - 1));
    for (uint32_t i = 0; i < n; ++i) {
        buffer[i] = toInterfaceSymbol(RecSymbol{static_cast<uint16_t>(symbols[i] & 0xFFFF),
                                                static_cast<uint16_t>(symbols[i] >> 16)});
    }
    buffer[n] = 0;
    *listed = static_cast<int>(n);
    return REC_SUCCESS;
}

// The user's data folder from the user key, or empty.
std::string userDataFolder(const Recognizer& r) {
    // Each failing step (no key, no value, no expansion, a path over the limit) gives the same
    // empty string, which backupOrRestore refuses as an invalid argument.
    std::unique_ptr<RecognizerKeys> keys =
        RecognizerKeys::open(r.style.name, kRecognizerName, r.user);
    if (!keys) {
        return {};
    }
    const std::optional<std::string> value = keys->readUserValue(r.style.userDataValue);
    if (!value) {
        return {};
    }
    const std::optional<std::string> expanded = keys->expand(*value);
    if (!expanded || expanded->size() > kExpandedMax) {
        return {};
    }
    return toPosixFolder(*expanded);
}

int32_t backupOrRestore(Recognizer& r, uint16_t slot, const char* archive) {
    // Kept in a local because the request holds only a pointer to its characters, which must last
    // through the call.
    const std::string folder = userDataFolder(r);
    if (folder.empty()) {
        return REC_INVALID_ARGUMENT;
    }
    RETrainFileRequest request{sizeof(RETrainFileRequest), folder.c_str(), archive};
    const int32_t status = route(r, r.controller, &request, slot);
    // Backup only reads the user's data, so the open user can stay. After a restore the open user
    // would still be the one from before, hence the reopening.
    if (status != REC_SUCCESS || slot != RE_TRAIN_RESTORE) {
        return status;
    }
    return reopenUser(r);
}

int32_t trainingState(Recognizer& r, RETrainAbilityRequest* request) {
    *request = RETrainAbilityRequest{sizeof(RETrainAbilityRequest), {}};
    return route(r, r.open, request, RE_TRAIN_ABILITY_GET);
}

// Subfunction 1033: runs training passes until done or stopped by the client.
int32_t trainingProcess(Recognizer& r, uint32_t value, TrainingCallback callback) {
    if (callback == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    RETrainAbilityRequest ability{};
    // If the state cannot be read, progress simply starts from 0 rather than failing the request.
    const uint32_t start = trainingState(r, &ability) == REC_SUCCESS ? ability.words[0] : 0;
    std::unique_ptr<RecognizerKeys> keys =
        RecognizerKeys::open(r.style.name, kRecognizerName, r.user);
    if (!keys) {
        return REC_FILE_ERROR;  // without the attributes no pass can find its models
    }
    AttributeSet attributes = keys->readSetupInfo();
    keys.reset();
    RETrainProcessRequest request{};
    request.size = sizeof request;
    request.setup = attributes.setupInfo();
    request.percent = start;
    // Copying one byte less than the field leaves its last byte at the 0 it was initialized with,
    // so the message stays terminated.
    std::strncpy(request.message, kStartedMessage, sizeof request.message - 1);
    // The client is asked before the first pass, so answering 0 here stops the training before any
    // work is done.
    int goOn = callback(value, request.percent, request.message);
    request.message[0] = '\0';
    int32_t status = REC_SUCCESS;
    // Nothing here advances the percentage; the loop relies on the controller updating it in the
    // request. A start of 100 or more runs no pass and goes straight to the reopening.
    while (goOn != 0 && request.percent < 100) {
        status = route(r, r.controller, &request, RE_TRAIN_PROCESS);
        // On success the empty string clears the whole field, since strncpy fills the rest with
        // zeros, so text from an earlier round does not reach the callback.
        std::strncpy(request.message, status != REC_SUCCESS ? kErrorMessage : "",
                     sizeof request.message - 1);
        goOn = callback(value, request.percent, request.message);
        // Tested after the callback so that the client sees the error message first; its answer no
        // longer matters then.
        if (status != REC_SUCCESS) {
            return status;
        }
    }
    // Decided by the percentage, not by the client's answer: a client that says stop on the last
    // pass still gets the user reopened with the finished training.
    if (request.percent >= 100) {
        return reopenUser(r);
    }
    return REC_SUCCESS;  // stopped by the client
}

}  // namespace

uint32_t toControllerSymbols(const SYV* symbols, uint32_t count, uint32_t* out) {
    // Stops at a 0 symbol and skips symbols without a controller form, so the number written can
    // be below count; `out` needs room for count words.
    uint32_t written = 0;
    for (uint32_t i = 0; i < count && symbols[i] != 0; ++i) {
        const SYV s = symbols[i];
        const uint32_t kind = s >> 16;
        const auto value = static_cast<uint16_t>(s & 0xFFFF);
        // The values 1 and 32 are tested first because their upper half is 0, which none of the
        // class tests below would match.
        if (s == 1) {
            out[written++] = controllerSymbol(SYM_KIND_CONTROL, SYM_CODE_UNIDENTIFIED);
        } else if (s == 32) {
            out[written++] = controllerSymbol(SYM_KIND_CONTROL, SYM_CODE_LINE_BREAK);
        } else if (kind == 1) {
            // The reverse of toInterfaceSymbol: 0x10020 becomes the control symbol for a space,
            // 0x10041 the character 0x41.
            out[written++] = value == ' ' ? controllerSymbol(SYM_KIND_CONTROL, SYM_CODE_SPACE)
                                          : controllerSymbol(SYM_KIND_CHAR, value);
        } else if (kind == 5) {
            out[written++] = controllerSymbol(1, value);
        }
    }
    return written;
}

int configTraining(Recognizer& r, std::uint32_t function, std::uintptr_t wParam,
                   std::intptr_t lParam) {
    // The two message arguments change meaning with the subfunction. For 1026, wParam is the
    // buffer's capacity in symbols and lParam its address, and the answer is the number listed.
    switch (function) {
        case 1026: {
            int listed = 0;
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message argument carries a pointer
            const int32_t status = listTrainedSymbols(r, reinterpret_cast<SYV*>(lParam),
                                                      static_cast<uint32_t>(wParam), &listed);
            return configResult(status, listed);
        }
        case 1029:
        case 1030:
            return configResult(
                backupOrRestore(r, function == 1029 ? RE_TRAIN_BACKUP : RE_TRAIN_RESTORE,
                                // NOLINTNEXTLINE(performance-no-int-to-ptr): a pointer argument
                                reinterpret_cast<const char*>(lParam)),
                kOk);
        case 1031: {
            if (wParam != 1 && wParam != 2) {
                return kError;
            }
            // The client's 1 and 2 become the controller's flags 1 and 0; other values were
            // refused above.
            const std::intptr_t value = wParam == 1 ? 1 : 0;
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the flag travels as a pointer
            int32_t status = route(r, r.open, reinterpret_cast<void*>(value), RE_TRAIN_REVERT);
            // The reopening is part of the operation: if it fails, the client gets an error
            // although the revert itself went through.
            if (status == REC_SUCCESS) {
                status = reopenUser(r);
            }
            return configResult(status, kOk);
        }
        case 1032: {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message argument carries a pointer
            auto* out = reinterpret_cast<uint32_t*>(lParam);
            if (out == nullptr) {
                return kError;
            }
            RETrainAbilityRequest ability{};
            const int32_t status = trainingState(r, &ability);
            if (status == REC_SUCCESS) {
                const AbilityWords w(ability.words);  // w[k] is word k of the record
                // The client's order differs from the record's: word 5 comes first, then 1, 6, 7
                // and 8. The client's buffer must hold these five 32-bit words, and it is left
                // untouched on failure.
                const uint32_t words[5] = {w[5], w[1], w[6], w[7], w[8]};
                std::memcpy(out, words, sizeof words);
            }
            return configResult(status, kOk);
        }
        case 1033: {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message argument carries a pointer
            const auto callback = reinterpret_cast<TrainingCallback>(lParam);
            // wParam is not interpreted; it is handed back as the callback's first argument, so a
            // client can use it to recognize its own call.
            return configResult(trainingProcess(r, static_cast<uint32_t>(wParam), callback), kOk);
        }
        default:
            return kError;
    }
}

}  // namespace zoq::rec::vorn

using namespace zoq::rec::vorn;

int TrainHREC(HREC handle, const SYV* symbols, std::uint32_t count, HPENDATA pen,
              std::uint32_t flag) {
    Recognizer* r = handleOf<Recognizer>(handle);
    if (r == nullptr || symbols == nullptr || count == 0) {
        return kError;
    }
    // Missing pen data has its own code, -4, and is tested before the flag, so it is reported even
    // when the flag asks for no training.
    if (pen == 0) {
        return -4;
    }
    if (flag == 0) {
        return kOk;
    }
    const CallScope scope(r->guard);
    std::vector<uint32_t> words;
    try {
        words.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // Declared after the guard's scope, so it is destroyed first and the instance is freed while
    // the recognizer is still marked as in use.
    const Instance instance(*r);
    if (instance.status() != REC_SUCCESS) {
        return mapControllerStatus(instance.status());
    }
    REConfigItem mode{sizeof(REConfigItem), kOperatingModeSetting, 1, nullptr};
    // The status of both settings is ignored: a controller that refuses one still gets the
    // training data.
    route(*r, instance.get(), &mode, RE_CONFIG);
    // In operating mode 1 the controller never completes segments, so in
    // batch mode the strokes would stay in its store: they go to the
    // recognizer as they arrive instead.
    REConfigItem online{sizeof(REConfigItem), RE_CFG_TEMPORAL_SET, 0, nullptr};
    route(*r, instance.get(), &online, RE_CONFIG);
    toControllerSymbols(symbols, count, words.data());
    RETrainDataRequest data{sizeof(RETrainDataRequest), count, words.data(), 0};
    // The expected symbols go in before the strokes, and a refusal here means no strokes are sent.
    // Each later step likewise runs only if the one before it succeeded.
    int32_t status = route(*r, instance.get(), &data, RE_TRAIN_DATA_SET);
    if (status == REC_SUCCESS) {
        status = feedPenData(*r, instance.get(), pen);
    }
    if (status == REC_SUCCESS) {
        status = route(*r, instance.get(), nullptr, RE_DATA_COMPLETE);
    }
    if (status == REC_SUCCESS) {
        // Only the status of the call decides the outcome; the fields the controller may fill in
        // are not read.
        RETrainStatusRequest done{sizeof(RETrainStatusRequest), 0, 0};
        status = route(*r, instance.get(), &done, RE_TRAIN_STATUS_GET);
    }
    return mapControllerStatus(status);
}
