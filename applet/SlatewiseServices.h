#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "device/glyphon/GlyphonClient.h"

// What the notepad properties program reaches outside itself, built once at
// start-up and handed to the sheet and its pages, so that tests put fakes in
// their place.
struct SlatewiseServices {
    // A new device automation Application for one operation; null when the
    // server cannot be created.
    std::function<std::shared_ptr<glyphon::IApplication>()> glyphon;
    // Waits while a message is shown (3000 ms).
    std::function<void(int milliseconds)> sleep;
    // Seconds since 1970.
    std::function<std::int64_t()> now;
    // Tells the pen-as-mouse library that its settings changed.
    std::function<void()> tabletSettingsChanged;

    // The real ones: Glyphon through the shared loader, the system clock and
    // sleep, the pen-as-mouse library.
    static SlatewiseServices standard();
};

// A failing automation call: the code and the interface that answered it.
class ComFailure : public std::runtime_error {
public:
    ComFailure(glyphon::HRESULT code, const std::string& interfaceName);
    glyphon::HRESULT code() const { return code_; }
    // The system's text for the code.
    std::string description() const;

private:
    glyphon::HRESULT code_;
};

// Throws ComFailure for a failing code.
void checkCom(glyphon::HRESULT code, const char* interfaceName);

// `object` after a call that answered `code`; a failing code or a null object
// (which the caller could not use) throws ComFailure. `object` is taken by
// reference, so that it is read after the call that fills it, whichever
// argument is evaluated first.
template <class T>
std::shared_ptr<T> comObject(glyphon::HRESULT code, const std::shared_ptr<T>& object,
                             const char* interfaceName) {
    checkCom(code, interfaceName);
    if (!object) {
        throw ComFailure(glyphon::E_POINTER, interfaceName);
    }
    return object;
}

// A getter of a state or menu item; a failing one gives `fallback`, so a page
// shows what it could read.
template <class T, class Object>
T readOr(Object& object, glyphon::HRESULT (Object::*getter)(T*), T fallback) {
    T value = fallback;
    if (glyphon::FAILED((object.*getter)(&value))) {
        return fallback;
    }
    return value;
}

// A new Glyphon Application, or ComFailure when none can be created.
std::shared_ptr<glyphon::IApplication> createGlyphon(const SlatewiseServices& services);
// Application, its device manager. Callers keep the manager while they use
// what it hands out: a device object does not keep its manager alive.
std::shared_ptr<glyphon::IDuvAdedozManager> glyphonManager(const SlatewiseServices& services);
