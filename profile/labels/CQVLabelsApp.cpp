/*
 * Exports the C entry points through which a host lists the plug-in's labels and makes ink
 * attributes, and implements the application object behind them. The label entry points go through
 * InitInstance first and answer 0 or null when the resource library cannot be loaded. The two
 * attribute entry points skip that step, because they only match a class name and build an object.
 * The string and picture loaders also start with InitInstance, so they may be called in any order.
 */
#include "profile/labels/CQVLabelsApp.h"

#include <strings.h>
#include <QString>
#include <cstddef>

#include "lumcore/attributes/AppointmentAttribute.h"
#include "lumcore/attributes/EmailAttribute.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/PhoneMsgAttribute.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "platform/resources/ResourceLibrary.h"
#include "profile/labels/CQVLabel.h"
#include "profile/labels/CQVLumoraLabel.h"

using Lumora::AggregatableAttribute;
using Lumora::Handle;
using Lumora::makeHandle;

// Constructor and destructor are defined here, where ResourceLibrary is a complete type; the
// header only forward-declares it, and unique_ptr cannot delete an incomplete type.
CQVLabelsApp::CQVLabelsApp() = default;
CQVLabelsApp::~CQVLabelsApp() = default;

bool CQVLabelsApp::InitInstance() {
    // The flag is set before the load, so a failed load is not repeated and the user is not
    // prompted again.
    if (!tried_) {
        tried_ = true;
        resources_ = zoq::platform::ResourceLibrary::loadOrPrompt(resourceLibraryName);
    }
    return resources_ != nullptr;
}

std::optional<std::string> CQVLabelsApp::LoadString(unsigned id) {
    if (!InitInstance()) {
        return std::nullopt;
    }
    const auto text = resources_->findString(id);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

QImage CQVLabelsApp::LoadIcon(unsigned id, int size) {
    if (!InitInstance()) {
        return {};
    }
    // The icon's file name carries both numbers: id 8 at size 32 gives ":/QVLabels/icon/8-32.png".
    // A path that does not exist yields a null QImage, which callers test with isNull.
    return QImage(QStringLiteral("%1/icon/%2-%3.png").arg(resourceRoot).arg(id).arg(size));
}

QImage CQVLabelsApp::LoadBitmap(unsigned id) {
    if (!InitInstance()) {
        return {};
    }
    return QImage(QStringLiteral("%1/bitmap/%2.png").arg(resourceRoot).arg(id));
}

CQVLabelsApp& theApp() {
    static CQVLabelsApp app;
    return app;
}

namespace {

// Ignores case. A null name matches nothing, so a null class name falls through every test in the
// functions below to their empty result.
bool sameName(const char* a, const char* b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

}  // namespace

// Valid indexes for GetLabel run from 0 to this count minus one. A count of 0 means the resources
// are unavailable.
extern "C" int GetLabelCount() {
    return theApp().InitInstance() ? CQVMyLabel::typeCount : 0;
}

extern "C" CQVLabel* GetLabel(unsigned index) {
    if (!theApp().InitInstance()) {
        return nullptr;
    }
    return CQVMyLabel::create(index);
}

// The null test is needed here because createOfType passes the name straight to strcasecmp.
extern "C" CQVLabel* GetLabelOfType(const char* attributeClassName) {
    if (attributeClassName == nullptr || !theApp().InitInstance()) {
        return nullptr;
    }
    return CQVMyLabel::createOfType(attributeClassName);
}

extern "C" Handle<AggregatableAttribute> CreateLumoraAttribute(const char* attributeClassName,
                                                               const char* text) {
    // A null text is treated as empty, since a std::string must not be built from a null pointer.
    const std::string value = text != nullptr ? text : "";
    if (sameName(attributeClassName, Lumora::TextNoteAttribute::className)) {
        return makeHandle<Lumora::TextNoteAttribute>(value);
    }
    if (sameName(attributeClassName, Lumora::KeywordAttribute::className)) {
        return makeHandle<Lumora::KeywordAttribute>(value);
    }
    if (sameName(attributeClassName, Lumora::ToDoAttribute::className)) {
        return makeHandle<Lumora::ToDoAttribute>(std::string(), 0);
    }
    if (sameName(attributeClassName, Lumora::PhoneMsgAttribute::className)) {
        return makeHandle<Lumora::PhoneMsgAttribute>(std::string(), 0);
    }
    if (sameName(attributeClassName, Lumora::AppointmentAttribute::className)) {
        return makeHandle<Lumora::AppointmentAttribute>();
    }
    if (sameName(attributeClassName, Lumora::EmailAttribute::className)) {
        return makeHandle<Lumora::EmailAttribute>();
    }
    return {};
}

extern "C" Handle<AggregatableAttribute> CreateLumoraAttributeFromEntry(
    const char* attributeClassName, const Handle<Lumora::ScribbleAttributeIndexEntry>& entry) {
    if (sameName(attributeClassName, Lumora::TextNoteAttribute::className)) {
        return makeHandle<Lumora::TextNoteAttribute>();
    }
    if (sameName(attributeClassName, Lumora::KeywordAttribute::className)) {
        // The ink library's factory gives a default label for a foreign
        // entry; this entry point answers nothing for one.
        if (!Handle<Lumora::KeywordAttributeIndexEntry>(entry)) {
            return {};
        }
        return Lumora::KeywordAttribute::factory.createAttributeFromEntry(entry);
    }
    if (sameName(attributeClassName, Lumora::ToDoAttribute::className)) {
        return Lumora::ToDoAttribute::factory.createAttributeFromEntry(entry);
    }
    if (sameName(attributeClassName, Lumora::PhoneMsgAttribute::className)) {
        return Lumora::PhoneMsgAttribute::factory.createAttributeFromEntry(entry);
    }
    if (sameName(attributeClassName, Lumora::AppointmentAttribute::className)) {
        return makeHandle<Lumora::AppointmentAttribute>();
    }
    if (sameName(attributeClassName, Lumora::EmailAttribute::className)) {
        return makeHandle<Lumora::EmailAttribute>();
    }
    return {};
}
