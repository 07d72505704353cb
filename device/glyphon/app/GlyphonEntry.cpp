// The C entry points through which programs bind Glyphon at run time.
#include <exception>
#include <functional>
#include <map>
#include <string_view>

#include "device/glyphon/GlyphonClient.h"
#include "device/glyphon/app/Application.h"
#include "device/glyphon/inktypes/InkTypes.h"
#include "device/glyphon/manager/DuvAdedoz.h"
#include "device/glyphon/manager/DuvAdedozManager.h"
#include "device/glyphon/menus/DuvAdedozBitmapMenuItem.h"
#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/menus/DuvAdedozMenuItem.h"
#include "device/glyphon/pendown/PenDown.h"
#include "device/glyphon/settings/DuvAdedozSettings.h"
#include "device/glyphon/state/DuvAdedozState.h"

// C linkage keeps the names unmangled, as the loader looks them up by the plain strings
// kCreateEntry and kCreateObjectEntry; default visibility keeps them exported even in a build that
// hides symbols.
#define GLYPHON_EXPORT extern "C" __attribute__((visibility("default")))

namespace glyphon {
namespace {

using Maker = std::function<std::shared_ptr<Object>()>;

// Gives a factory that default-constructs a new T on each call and returns it as an Object.
template <typename T>
Maker maker() {
    return [] { return std::make_shared<T>(); };
}

// Built on the first call and then shared. The keys view string literals, so they stay valid; the
// lookup is exact, and "glyphon.pendown" would not find "Glyphon.PenDown".
const std::map<std::string_view, Maker>& creatableClasses() {
    static const std::map<std::string_view, Maker> classes = {
        {"Glyphon.Application", [] { return CApplication::create(); }},
        {"Glyphon.DuvAdedozManager", maker<CDuvAdedozManager>()},
        // Made by its class it has no device: its verbs fail.
        {"Glyphon.DuvAdedoz", maker<CDuvAdedoz>()},
        {"Glyphon.DuvAdedozState", maker<CDuvAdedozState>()},
        {"Glyphon.DuvAdedozMenu", maker<CDuvAdedozMenu>()},
        {"Glyphon.DuvAdedozMenuItem", maker<CDuvAdedozMenuItem>()},
        {"Glyphon.DuvAdedozBitmapMenuItem", maker<CDuvAdedozBitmapMenuItem>()},
        {"Glyphon.DuvAdedozSettings", maker<CDuvAdedozSettings>()},
        {"Glyphon.PenDown", maker<CPenDown>()},
        {"Glyphon.InkTypes", [] { return CInkTypes::load(); }},
    };
    return classes;
}

}  // namespace
}  // namespace glyphon

// A standard exception becomes a result code here instead of crossing the C entry point. The
// assignment comes after the creation, so a failure leaves `*application` as it was.
GLYPHON_EXPORT glyphon::HRESULT GlyphonCreateApplication(
    std::shared_ptr<glyphon::IApplication>* application) {
    if (application == nullptr) {
        return glyphon::E_POINTER;
    }
    try {
        *application = glyphon::CApplication::create();
        return glyphon::S_OK;
    } catch (const std::exception&) {
        return zoq::platform::com::E_OUTOFMEMORY;
    }
}

// The out pointer is checked first: with both arguments null the answer is E_POINTER. An unknown
// or null name leaves `*object` unchanged, and each successful call runs the class's factory
// again.
GLYPHON_EXPORT glyphon::HRESULT GlyphonCreateObject(const char* progId,
                                                    std::shared_ptr<glyphon::Object>* object) {
    if (object == nullptr) {
        return glyphon::E_POINTER;
    }
    if (progId == nullptr) {
        return glyphon::REGDB_E_CLASSNOTREG;
    }
    const auto& classes = glyphon::creatableClasses();
    // Building the view measures the string's length, so a null `progId` must have been turned
    // away before this.
    const auto found = classes.find(std::string_view(progId));
    if (found == classes.end()) {
        return glyphon::REGDB_E_CLASSNOTREG;
    }
    try {
        *object = found->second();
        return glyphon::S_OK;
    } catch (const std::exception&) {
        return zoq::platform::com::E_OUTOFMEMORY;
    }
}
