// The recognizer's set-up strings come from the registry: general attributes,
// components with their data folder specifications and their own attribute
// items. Any texts must give values or a status, never a read or write past a
// string or a buffer. Input: lines; the first character of a line says what
// the rest is: 'a' a general attribute, 'c' a new component's name, 'd' its
// data folder specification, 'x' one of its attribute items.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/engine/common/OpenInfo.h"
#include "recognition/runtime/SetupHelpers.h"

namespace {

struct Component {
    std::string name;
    std::string dataDir;
    std::vector<std::string> items;
    std::vector<char*> itemPointers;
    ComponentSpec spec{};
};

// Exactly as long as the text, so that a read past its end is seen.
char* exact(std::vector<std::unique_ptr<char[]>>& keep, const std::string& text) {
    keep.push_back(std::make_unique<char[]>(text.size() + 1));
    text.copy(keep.back().get(), text.size());
    keep.back()[text.size()] = '\0';
    return keep.back().get();
}

void parseSpec(const char* spec, std::size_t sizeHint) {
    // Buffers of every small size, so a field one too long is seen.
    const uint32_t size = static_cast<uint32_t>(sizeHint % 8);
    std::vector<char> first(size), second(size + 1), third(size + 2);
    SUParseDataDirSpec(spec, first.data(), size, second.data(), size + 1, third.data(), size + 2);
    SUParseDataDirSpec(spec, nullptr, 0, second.data(), size + 1, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::unique_ptr<char[]>> keep;
    std::vector<char*> attributes;
    std::vector<std::unique_ptr<Component>> components;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t end = input.find('\n', at);
        if (end == std::string::npos) {
            end = input.size();
        }
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.empty()) {
            continue;
        }
        const std::string text = line.substr(1);
        switch (line[0]) {
            case 'a':
                attributes.push_back(exact(keep, text));
                break;
            case 'c':
                components.push_back(std::make_unique<Component>());
                components.back()->name = text;
                break;
            case 'd':
                if (!components.empty()) {
                    components.back()->dataDir = text;
                }
                break;
            default:
                if (!components.empty()) {
                    components.back()->items.push_back(text);
                }
                break;
        }
    }
    std::vector<ComponentSpec*> specs;
    for (const auto& c : components) {
        for (const std::string& item : c->items) {
            c->itemPointers.push_back(exact(keep, item));
        }
        c->spec.size = sizeof(ComponentSpec);
        c->spec.name = exact(keep, c->name);
        c->spec.dataDirSpec = exact(keep, c->dataDir);
        c->spec.compAttrCount = static_cast<uint32_t>(c->itemPointers.size());
        c->spec.compAttrs = c->itemPointers.data();
        specs.push_back(&c->spec);
        parseSpec(c->spec.dataDirSpec, c->dataDir.size());
        for (char* item : c->itemPointers) {
            uint32_t nameLength = 0;
            uint32_t valuePosition = 0;
            SUGetAttribPos(item, &nameLength, &valuePosition);
        }
    }
    SetupInfo setup{sizeof(SetupInfo), static_cast<uint32_t>(attributes.size()), attributes.data(),
                    static_cast<uint32_t>(specs.size()), specs.data()};
    EngineOpenInfo info{};
    auto model = std::make_unique<char[]>(OPEN_INFO_NAME_SIZE);
    auto user = std::make_unique<char[]>(OPEN_INFO_NAME_SIZE);
    info.modelFolder = model.get();
    info.userFolder = user.get();
    OpenInfoApply(&setup, &info);
    char place = 0;
    AttribCharLookup(&setup, "MarrinMode", &place);
    return 0;
}
