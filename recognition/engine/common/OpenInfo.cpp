/*
 * Builds the record of folders, file names and mode values that the engine opens with, in two
 * layers: fixed defaults, then overrides from the set-up information. OpenInfoMake runs them in
 * that order because the second layer writes into name buffers that the first one allocates.
 * Overrides come from attribute strings matched by exact name and from the data directory spec of
 * a controller component; where neither is present, the defaults stand. The record and its buffers
 * are allocated from the caller's heap-id directory, so nothing here frees them.
 */
#include "recognition/engine/common/OpenInfo.h"

#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "platform/paths/Paths.h"
#include "recognition/runtime/SetupHelpers.h"

namespace {

// A Windows default name as a path below the data root, cut to nothing when
// it does not fit the buffer (as a too-long folder from the set-up does).
void storeDefault(char* buffer, uint32_t size, std::string_view windowsPath) {
    buffer[0] = '\0';
    if (windowsPath.substr(0, 2) == ".\\") {
        windowsPath.remove_prefix(2);
    }
    std::string path;
    try {
        const auto resolved = zoq::platform::paths::fromWindowsPath(windowsPath);
        if (!resolved) {
            return;
        }
        path = resolved->string();
    } catch (const std::exception&) {
        return;  // no data root: the name stays empty
    }
    // The size counts the terminator: with 128 bytes, a path of 127 characters is stored whole,
    // while one of 128 leaves the buffer empty. A path cut short would name a different place.
    if (path.size() < size) {
        std::memcpy(buffer, path.c_str(), path.size() + 1);
    }
}

// The value of an attribute whose name is exactly `key`, or null.
const char* attributeValue(const char* attribute, std::string_view key) {
    uint32_t nameLength = 0;
    uint32_t valuePosition = 0;
    // A value position of 0 stands for an attribute without a value. The pointer returned below
    // leads into the attribute string itself, so it is valid only as long as the set-up
    // information is.
    if (attribute == nullptr ||
        SUGetAttribPos(attribute, &nameLength, &valuePosition) != REC_SUCCESS ||
        valuePosition == 0 || std::string_view(attribute, nameLength) != key) {
        return nullptr;
    }
    return attribute + valuePosition;
}

// The first attribute in list order named `key` that has a value.
const char* firstAttributeValue(const SetupInfo& setup, std::string_view key) {
    if (setup.attribs == nullptr) {
        return nullptr;
    }
    // An attribute with the right name but no value does not end the search; a later one of the
    // same name can still supply it.
    for (uint32_t i = 0; i < setup.attribCount; ++i) {
        if (const char* value = attributeValue(setup.attribs[i], key)) {
            return value;
        }
    }
    return nullptr;
}

// Searches from the end so that the last match wins. The test `i-- > 0` compares before it
// decrements, so the unsigned index covers componentCount - 1 down to 0 and the body is skipped
// for a count of 0.
const ComponentSpec* lastController(const SetupInfo& setup) {
    if (setup.components == nullptr) {
        return nullptr;
    }
    for (uint32_t i = setup.componentCount; i-- > 0;) {
        const ComponentSpec* spec = setup.components[i];
        if (spec != nullptr && spec->name != nullptr &&
            std::string_view(spec->name) == "controller") {
            return spec;
        }
    }
    return nullptr;
}

}  // namespace

int32_t OpenInfoDefaults(EngineOpenInfo** info, MemDirectory* heapIdDir) {
    if (info == nullptr || heapIdDir == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *info = nullptr;
    auto* record =
        static_cast<EngineOpenInfo*>(MemSubAllocFromHeapIdDir(heapIdDir, sizeof(EngineOpenInfo)));
    if (record == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    char** names[] = {&record->modelFolder, &record->userFolder, &record->stackFile,
                      &record->nzOutFile,   &record->olInFile,   &record->nnFile,
                      &record->alignOutFile};
    // When one of these allocations fails, *info is still null, since it is set only once the
    // record is filled in. The blocks obtained so far stay with the directory.
    for (char** name : names) {
        *name = static_cast<char*>(MemSubAllocFromHeapIdDir(heapIdDir, OPEN_INFO_NAME_SIZE));
        if (*name == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
    }
    storeDefault(record->modelFolder, OPEN_INFO_NAME_SIZE, "\\proto");
    storeDefault(record->userFolder, OPEN_INFO_NAME_SIZE, ".\\user\\temp");
    storeDefault(record->stackFile, OPEN_INFO_NAME_SIZE, "ksn10.stk");
    storeDefault(record->olInFile, OPEN_INFO_NAME_SIZE, "disc.stk");
    storeDefault(record->defaultWordList, OPEN_INFO_WORD_LIST_SIZE, "\\cdict\\vqincopt");
    record->buildLexeme = 0;
    record->marrinMode = 'd';
    record->decodeStyle = 1;
    record->trainMode = 0;
    record->engineMode = 'e';
    record->engineStyle = '0';
    record->normalizeFlag = 1;
    record->nzOutFlag = 0;
    record->deslopeFlag = 0;
    record->flag = 1;
    record->loadCharNgram = 0;
    record->loadLM = 0;
    record->word = 0;
    *info = record;
    return REC_SUCCESS;
}

int32_t OpenInfoApply(const SetupInfo* setup, EngineOpenInfo* info) {
    if (setup == nullptr || info == nullptr) {
        return REC_SUCCESS;
    }
    AttribCharLookup(setup, "MarrinMode", &info->marrinMode);
    AttribCharLookup(setup, "EngineMode", &info->engineMode);
    AttribCharLookup(setup, "EngineStyle", &info->engineStyle);
    AttribCharLookup(setup, "TrainMode", &info->trainMode);
    // Only the first character counts, turned from a digit into its number: "1" gives '1' - '0' =
    // 1.
    if (const char* value = firstAttributeValue(*setup, "DeslopeFlag")) {
        info->deslopeFlag = static_cast<uint8_t>(*value - '0');
    }
    if (const ComponentSpec* controller = lastController(*setup)) {
        // Empties both folders first, so a field too long for its buffer
        // leaves that folder empty; the status says no more than that.
        SUParseDataDirSpec(controller->dataDirSpec, info->modelFolder, OPEN_INFO_NAME_SIZE,
                           info->userFolder, OPEN_INFO_NAME_SIZE, nullptr, 0);
    }
    return REC_SUCCESS;
}

int32_t AttribCharLookup(const SetupInfo* setup, const char* key, char* place) {
    if (setup == nullptr || key == nullptr || place == nullptr) {
        return REC_SUCCESS;
    }
    if (const char* value = firstAttributeValue(*setup, key)) {
        *place = *value;
    }
    return REC_SUCCESS;
}

int32_t OpenInfoMake(MemDirectory* heapIdDir, EngineOpenInfo** info, const SetupInfo* setup) {
    // A null info is refused by this call, so *info is dereferenced below only after it has been
    // set to a finished record.
    if (const int32_t status = OpenInfoDefaults(info, heapIdDir); status != REC_SUCCESS) {
        return status;
    }
    return OpenInfoApply(setup, *info);
}
