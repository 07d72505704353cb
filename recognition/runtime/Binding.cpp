#include "recognition/runtime/Binding.h"

#include <cstring>
#include <memory>
#include <optional>

#include "platform/plugin/SharedLibrary.h"

using zoq::platform::SharedLibrary;

namespace {

const ComponentSpec* findComponent(const SetupInfo& setup, const char* name) {
    if (setup.components == nullptr || name == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < setup.componentCount; ++i) {
        const ComponentSpec* spec = setup.components[i];
        if (spec == nullptr) {
            return nullptr;  // an empty slot ends the list
        }
        if (spec->name != nullptr && std::strcmp(spec->name, name) == 0) {
            return spec;
        }
    }
    return nullptr;
}

// The module comes from the configuration: an absolute path is loaded as is,
// a bare name only from the installation's library folders, never from the
// current or a data folder. Loaded with RTLD_NOW | RTLD_LOCAL.
std::optional<SharedLibrary> loadModule(const char* module) {
    if (module == nullptr || *module == '\0') {
        return std::nullopt;
    }
    try {
        return SharedLibrary::load(module);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What entry 0 holds while a component is bound.
struct BoundModule {
    SharedLibrary library;
    uint16_t entryCount;
};

}  // namespace

int32_t SvcInit(void* handle, RequestBlock* request, ComponentEntry** boundTable, uint16_t initSlot,
                uint16_t entryCount, ComponentEntry* table) {
    if (request == nullptr || request->input == nullptr || table == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const auto& setup = *static_cast<const SetupInfo*>(request->input);
    if (setup.componentCount == 0) {
        return REC_INVALID_ARGUMENT;
    }
    const ComponentSpec* spec = findComponent(setup, table[0].name);
    if (spec == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    std::optional<SharedLibrary> library = loadModule(spec->module);
    if (!library) {
        return REC_INVALID_ARGUMENT;
    }
    auto module = std::make_unique<BoundModule>(BoundModule{std::move(*library), entryCount});
    for (uint16_t slot = 1; slot < entryCount; ++slot) {
        table[slot].function =
            table[slot].name != nullptr ? module->library.findSymbol(table[slot].name) : nullptr;
    }
    table[0].function = module.release();  // SvcTerm takes it back
    if (boundTable != nullptr) {
        *boundTable = table;
    }
    if (initSlot == 0) {
        return REC_SUCCESS;
    }
    return SvcRoute(handle, request, table, initSlot);
}

// Every entry a table binds is defined with exactly the ComponentFunction
// type: a call through another function type is undefined, whatever the
// calling convention would make of it.
int32_t SvcRoute(void* handle, void* request, ComponentEntry* table, uint16_t slot) {
    if (table == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (table[slot].function == nullptr) {
        return REC_NOT_BOUND;
    }
    return reinterpret_cast<ComponentFunction>(table[slot].function)(handle, request, table);
}

int32_t SvcTerm(void* handle, void* request, ComponentEntry* table, uint16_t termSlot) {
    if (handle == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (table == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (termSlot != 0 && table[termSlot].function != nullptr) {
        if (const int32_t status = SvcRoute(handle, request, table, termSlot);
            status != REC_SUCCESS) {
            return status;
        }
    }
    // Unbind every slot, so that a late route answers 1 instead of calling
    // into the unloaded module; deleting the loader object unloads it.
    std::unique_ptr<BoundModule> module(static_cast<BoundModule*>(table[0].function));
    table[0].function = nullptr;
    if (module) {
        for (uint16_t slot = 1; slot < module->entryCount; ++slot) {
            table[slot].function = nullptr;
        }
    }
    return REC_SUCCESS;
}
