/*
 * Keeps one DisplaySettings object for the whole process and forwards each static operation to it.
 * A change made through any of these functions is therefore seen by every later caller of
 * settings().
 */
#include "export/lumcoreexp/Export.h"

#include <algorithm>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

// The object is built on the first call, so it is ready even when used during another file's
// static initialisation. C++ makes that construction thread-safe, but later calls take no lock, so
// threads that change the settings must coordinate.
DisplaySettings& Export::settings() {
    static DisplaySettings processWide;
    return processWide;
}

Handle<InkDisplayAttribute> Export::getDefaultDisplayAttribute() {
    return settings().getDefaultDisplayAttribute();
}

Handle<InkDisplayAttribute> Export::getDisplayAttribute(const std::string& className) {
    return settings().getDisplayAttribute(className);
}

Handle<InkDisplayAttribute> Export::getDisplayAttribute(const Scribble& scribble) {
    return settings().getDisplayAttribute(scribble);
}

void Export::setDisplayAttribute(const std::string& className,
                                 const Handle<InkDisplayAttribute>& attribute) {
    settings().setDisplayAttribute(className, attribute);
}

void Export::setDisplayAttributes(const HashTable<Handle<InkDisplayAttribute>>& attributes) {
    settings().setDisplayAttributes(attributes);
}

void Export::setDefaultDisplayAttribute(const Handle<InkDisplayAttribute>& attribute) {
    settings().setDefaultDisplayAttribute(attribute);
}

void Export::resetDisplayAttributes() {
    settings().resetDisplayAttributes();
}

}  // namespace Lumora
