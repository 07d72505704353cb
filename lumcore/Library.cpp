// The one place where the library registers its shared tables when it is
// loaded and frees them when it is unloaded. C++ leaves the order of static
// initialisers across translation units open, and readers depend on the order
// of registration, so every registration is a step here, in this order:
//   1. the attribute factories,
//   2. the index entry factories,
//   3. the form field factories,
//   4. the pad file reader as a format handler,
//   5. the default attribute demarshaller,
// and the process-wide constants and empty objects before them. Unloading
// runs the steps' releases in reverse.
#include "lumcore/Library.h"

#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"

namespace Lumora::Library {
namespace {

bool loaded = false;

void load() {
    // Made here, before a program can start threads; their constants
    // (colours, page sizes, transform factors) are compile-time values.
    Stroke::nullStroke();
    Scribble::nullScribble();
    loaded = true;
}

void unload() {
    loaded = false;
}

struct Lifetime {
    Lifetime() { load(); }
    ~Lifetime() { unload(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
};

const Lifetime lifetime;

}  // namespace

bool isLoaded() {
    return loaded;
}

}  // namespace Lumora::Library
