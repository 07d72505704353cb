#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/lumora/ByteArray.h"
#include "platform/resources/ResourceLibrary.h"

namespace glyphon {

// The named entries of the language resource library.
using GetLanguageFn = std::uint16_t();
using GetMessageCountFn = std::int32_t();
using GetMessageIDFn = std::int32_t(std::uint32_t index, std::uint32_t variant);

// Glyphon's language resource library (GlyphonRes): the unfiled folder's
// name, the LCD message pictures and the table that places them. Glyphon
// keeps its own instance and leaves the program's current resources alone.
class LanguageResources {
public:
    static constexpr std::string_view kLibraryName = "GlyphonRes";

    // The process's library, bound at first use, once; null when it did not
    // load (the module then has neither the strings nor the pictures).
    static std::shared_ptr<const LanguageResources> current();
    // Loads `name` from the installation's library folder; null when it
    // cannot be loaded.
    static std::shared_ptr<const LanguageResources> load(std::string_view name);
    // Puts `resources` in place of the bound library (null: none), for tests.
    static void replaceCurrent(std::shared_ptr<const LanguageResources> resources);

    explicit LanguageResources(zoq::platform::ResourceLibrary library);

    std::optional<std::string> string(unsigned id) const;
    // The device bitmap of message picture `id`; nullopt when the picture is
    // missing or not a 64 × 32 one-bit image.
    std::optional<Lumora::ByteArray<256>> messageBitmap(unsigned id) const;

    // Each may be null: an entry the library does not export.
    GetLanguageFn* getLanguage() const { return getLanguage_; }
    GetMessageCountFn* getMessageCount() const { return getMessageCount_; }
    GetMessageIDFn* getMessageID() const { return getMessageID_; }

private:
    zoq::platform::ResourceLibrary library_;
    GetLanguageFn* getLanguage_ = nullptr;
    GetMessageCountFn* getMessageCount_ = nullptr;
    GetMessageIDFn* getMessageID_ = nullptr;
};

// String `id` of the language resources into `text`; true when it is not
// empty.
bool LoadResourceString(unsigned id, std::string& text);

}  // namespace glyphon
