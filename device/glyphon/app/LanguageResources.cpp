/*
 * Wraps a loaded resource library as strings, device bitmaps and three optional function entries,
 * and keeps one instance for the whole process. The first call of current() loads it, and
 * replaceCurrent() swaps it. Both work on shared pointers under one mutex, so a caller that
 * already holds the old instance keeps it alive after a swap.
 */
#include "device/glyphon/app/LanguageResources.h"

#include <mutex>

#include "device/glyphon/app/MessageBitmap.h"
#include "platform/plugin/SharedLibrary.h"

namespace glyphon {
namespace {

struct Binding {
    std::once_flag once;
    std::mutex mutex;
    std::shared_ptr<const LanguageResources> resources;
};

Binding& binding() {
    static Binding b;
    return b;
}

template <typename Function>
Function* entry(const zoq::platform::ResourceLibrary& library, const char* name) {
    // The cast checks nothing, so the function type asked for must match the export's real
    // signature.
    return reinterpret_cast<Function*>(library.findSymbol(name));
}

}  // namespace

// library_ is declared before the three pointers and so is moved in first; the lookups read the
// member, not the moved-from parameter.
LanguageResources::LanguageResources(zoq::platform::ResourceLibrary library)
    : library_(std::move(library)),
      getLanguage_(entry<GetLanguageFn>(library_, "GetLanguage")),
      getMessageCount_(entry<GetMessageCountFn>(library_, "GetMessageCount")),
      getMessageID_(entry<GetMessageIDFn>(library_, "GetMessageID")) {}

std::shared_ptr<const LanguageResources> LanguageResources::load(std::string_view name) {
    try {
        return std::make_shared<const LanguageResources>(
            zoq::platform::ResourceLibrary::load(name));
    } catch (const zoq::platform::PluginError&) {
        return nullptr;
    }
}

std::shared_ptr<const LanguageResources> LanguageResources::current() {
    Binding& b = binding();
    // A load that gives null still completes the call, so a missing library is not tried again.
    std::call_once(b.once, [&] {
        auto loaded = load(kLibraryName);
        // The once flag alone is not enough, because replaceCurrent() can write the pointer at a
        // later time.
        const std::lock_guard lock(b.mutex);
        b.resources = std::move(loaded);
    });
    const std::lock_guard lock(b.mutex);
    return b.resources;
}

void LanguageResources::replaceCurrent(std::shared_ptr<const LanguageResources> resources) {
    Binding& b = binding();
    // Uses up the once flag with an empty call; otherwise a later first current() would load the
    // library over the replacement.
    std::call_once(b.once, [] {});
    const std::lock_guard lock(b.mutex);
    b.resources = std::move(resources);
}

std::optional<std::string> LanguageResources::string(unsigned id) const {
    const auto text = library_.findString(id);
    if (!text) {
        return std::nullopt;
    }
    return std::string(*text);
}

std::optional<Lumora::ByteArray<256>> LanguageResources::messageBitmap(unsigned id) const {
    const auto picture = library_.picture(id);
    const auto rows = readMessageBmp(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size()));
    if (!rows) {
        return std::nullopt;
    }
    return deviceBitmapFromRows(*rows);
}

bool LoadResourceString(unsigned id, std::string& text) {
    const auto resources = LanguageResources::current();
    // A missing library, a missing string and an empty one all leave `text` empty, whatever it
    // held before.
    text = resources ? resources->string(id).value_or(std::string()) : std::string();
    return !text.empty();
}

}  // namespace glyphon
