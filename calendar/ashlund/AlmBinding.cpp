#include "calendar/ashlund/AlmBinding.h"

#include "platform/plugin/SharedLibrary.h"

namespace ashlund {

namespace {

template <typename Function>
bool bindOrdinal(void* (*procByOrdinal)(int), int ordinal, Function*& out) {
    out = reinterpret_cast<Function*>(procByOrdinal(ordinal));
    return out != nullptr;
}

}  // namespace

std::optional<AlmApi> AlmApi::bind() {
    auto* procByOrdinal =
        reinterpret_cast<void* (*)(int)>(zoq::platform::findGlobalSymbol("AlmAPIProcByOrdinal"));
    if (procByOrdinal == nullptr) {
        return std::nullopt;
    }
    return bind(procByOrdinal);
}

std::optional<AlmApi> AlmApi::bind(void* (*procByOrdinal)(int)) {
    AlmApi api;
    const bool bound = bindOrdinal(procByOrdinal, 101, api.init) &&
                       bindOrdinal(procByOrdinal, 102, api.term) &&
                       bindOrdinal(procByOrdinal, 200, api.fileOpen) &&
                       bindOrdinal(procByOrdinal, 204, api.fileClose) &&
                       bindOrdinal(procByOrdinal, 300, api.sectionOpen) &&
                       bindOrdinal(procByOrdinal, 303, api.sectionClose) &&
                       bindOrdinal(procByOrdinal, 400, api.recordOpen) &&
                       bindOrdinal(procByOrdinal, 403, api.recordClose) &&
                       bindOrdinal(procByOrdinal, 404, api.fieldGet) &&
                       bindOrdinal(procByOrdinal, 493, api.linkGetFirst) &&
                       bindOrdinal(procByOrdinal, 494, api.linkGetNext) &&
                       bindOrdinal(procByOrdinal, 496, api.linkExists) &&
                       bindOrdinal(procByOrdinal, 506, api.plannerInsert) &&
                       bindOrdinal(procByOrdinal, 613, api.createFileLink) &&
                       bindOrdinal(procByOrdinal, 703, api.findFirst) &&
                       bindOrdinal(procByOrdinal, 704, api.findNext) &&
                       bindOrdinal(procByOrdinal, 1605, api.fileRefreshAsk);
    if (!bound) {
        return std::nullopt;
    }
    return api;
}

}  // namespace ashlund
