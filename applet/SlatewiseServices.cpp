/*
 * Builds the callbacks the program runs with and turns failing automation results into ComFailure
 * exceptions. glyphonManager goes through createGlyphon, which asks the glyphon callback anew on
 * each call and caches nothing; both return a usable pointer or throw.
 */
#include "applet/SlatewiseServices.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "device/glyphon/GlyphonLoader.h"
#include "device/kxmouse/KxMouse.h"
#include "platform/com/HResult.h"

SlatewiseServices SlatewiseServices::standard() {
    SlatewiseServices services;
    services.glyphon = [] { return glyphon::loadGlyphonApplication(); };
    services.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    services.now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    services.tabletSettingsChanged = [] { KxTabletSettingsChanged(); };
    return services;
}

ComFailure::ComFailure(glyphon::HRESULT code, const std::string& interfaceName)
    : std::runtime_error(interfaceName + ": " + zoq::platform::com::hresultName(code)),
      code_(code) {}

std::string ComFailure::description() const {
    return zoq::platform::com::hresultMessage(code_);
}

void checkCom(glyphon::HRESULT code, const char* interfaceName) {
    if (glyphon::FAILED(code)) {
        throw ComFailure(code, interfaceName);
    }
}

std::shared_ptr<glyphon::IApplication> createGlyphon(const SlatewiseServices& services) {
    auto application = services.glyphon ? services.glyphon() : nullptr;
    // An unset callback and one that returns null end alike, as a class that is not registered;
    // calling an empty std::function would throw std::bad_function_call instead.
    if (!application) {
        throw ComFailure(glyphon::REGDB_E_CLASSNOTREG, "GLYPHONLib::Application");
    }
    return application;
}

std::shared_ptr<glyphon::IDuvAdedozManager> glyphonManager(const SlatewiseServices& services) {
    std::shared_ptr<glyphon::IDuvAdedozManager> manager;
    // The Application is a temporary, released at the end of this statement; only the manager is
    // handed on.
    const auto hr = createGlyphon(services)->get_DuvAdedozManager(&manager);
    return comObject(hr, manager, "IApplication");
}
