#include "platform/ui/framework/RuntimeClass.h"

#include <map>
#include <string>

namespace zoq::platform::ui {

const RuntimeClass Object::classObject{"Object", nullptr, nullptr};

namespace {
std::map<std::string, const RuntimeClass*, std::less<>>& table() {
    static std::map<std::string, const RuntimeClass*, std::less<>> classes;
    return classes;
}
}  // namespace

bool RuntimeClass::isDerivedFrom(const RuntimeClass& other) const {
    for (const RuntimeClass* cls = this; cls != nullptr; cls = cls->base) {
        if (cls == &other) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<Object> RuntimeClass::createObject() const {
    return factory != nullptr ? factory() : nullptr;
}

void RuntimeClass::registerClass(const RuntimeClass& cls) {
    table()[cls.name] = &cls;
}

const RuntimeClass* RuntimeClass::find(std::string_view name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : it->second;
}

std::unique_ptr<Object> RuntimeClass::createByName(std::string_view name) {
    const RuntimeClass* cls = find(name);
    return cls != nullptr ? cls->createObject() : nullptr;
}

}  // namespace zoq::platform::ui
