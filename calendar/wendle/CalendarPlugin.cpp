/*
 * Binds one calendar plug-in at run time and gives it back. load() works on local variables and
 * stores library, release function and object only after Initialize succeeds, so a failed step
 * leaves the members untouched. unload() and message() use app_ as the sign that there is
 * something to work on.
 */
#include "calendar/wendle/CalendarPlugin.h"

#include <array>

bool CalendarPlugin::load(const Texts& texts) {
    if (app_ != nullptr) {
        return true;
    }
    zoq::platform::SharedLibrary library;
    try {
        library = zoq::platform::SharedLibrary::load(names_.library);
    } catch (const zoq::platform::PluginError&) {
        return false;
    }
    auto* factory = reinterpret_cast<CalendarFactoryFunction*>(library.findSymbol(names_.factory));
    auto* release = reinterpret_cast<CalendarReleaseFunction*>(library.findSymbol(names_.release));
    if (factory == nullptr || release == nullptr) {
        return false;
    }
    CCalendarApp* app = nullptr;
    if (factory(&app) == 0 || app == nullptr) {
        return false;
    }
    const char* calendarFile = texts.calendarFile ? texts.calendarFile->c_str() : nullptr;
    if (app->Initialize(texts.title.c_str(), texts.linkLabel.c_str(), texts.marker.c_str(), nullptr,
                        nullptr, nullptr, calendarFile) == 0) {
        // A refused Initialize is still followed by Terminate and release, while the local library
        // holds their code.
        app->Terminate();
        release(app);
        return false;
    }
    library_ = std::move(library);
    release_ = release;
    app_ = app;
    return true;
}

void CalendarPlugin::unload() {
    if (app_ == nullptr) {
        return;
    }
    // Both calls run code inside the library, so they must come before library_ is replaced.
    app_->Terminate();
    release_(app_);
    library_ = zoq::platform::SharedLibrary();
    release_ = nullptr;
    app_ = nullptr;
}

std::string CalendarPlugin::message(unsigned long code) const {
    std::array<char, 512> text{};
    if (app_ != nullptr) {
        app_->GetMessageA(code, text.data(), text.size());
    }
    // A text that fills the buffer is cut to 511 characters instead of being read past its end.
    text.back() = '\0';
    return text.data();
}
