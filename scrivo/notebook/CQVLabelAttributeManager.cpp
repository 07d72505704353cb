/*
 * Finds label plug-ins in a folder and makes their types usable by the rest of the program. A
 * library is probed for its entry points, and each label type it offers gets a factory owned by
 * types_, entered with the ink library under its type name and with the pad reader under its
 * device name. Attributes and label proxies are then made through that factory, which keeps its
 * library loaded. replaced_ remembers what a type name meant before, so that it can be restored.
 * Registrations have to come out before the factories they point at are deleted.
 */
#include "scrivo/notebook/CQVLabelAttributeManager.h"

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/pad/ScrivelloPadAttributeHandler.h"
#include "profile/QVProfile.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/CQVExportFormatManager.h"
#include "scrivo/notebook/CQVLabelAttribute.h"

using Lumora::AggregatableAttribute;
using Lumora::AttributesAggregator;
using Lumora::Handle;
using Lumora::ScrivelloPadAttributeHandler;
using zoq::platform::SharedLibrary;

CQVLabelAttributeFactory::CQVLabelAttributeFactory(const std::filesystem::path& path,
                                                   CQVLabel& label)
    : library_(SharedLibrary::load(path.string())) {
    // Both names are copied into strings because scanLibrary releases the label soon after; a null
    // name becomes the empty string.
    const char* typeName = label.GetAttributeClassName();
    const char* deviceName = label.GetDeviceName();
    typeName_ = typeName != nullptr ? typeName : "";
    deviceName_ = deviceName != nullptr ? deviceName : "";
}

CQVLabelAttributeFactory::~CQVLabelAttributeFactory() = default;

CQVLabel* CQVLabelAttributeFactory::CreateLabel() const {
    // The entry point is looked up by the type name kept here, so the label that the factory was
    // built from is no longer needed.
    auto* getLabelOfType =
        reinterpret_cast<GetLabelOfTypeFunction*>(library_.findSymbol("GetLabelOfType"));
    return getLabelOfType != nullptr ? getLabelOfType(typeName_.c_str()) : nullptr;
}

Handle<AggregatableAttribute> CQVLabelAttributeFactory::createAttribute() {
    // The plug-in's maker is optional and may also decline by returning an empty handle; both
    // cases fall through to the generic attribute.
    if (auto* create = reinterpret_cast<CreateLumoraAttributeFunction*>(
            library_.findSymbol("CreateLumoraAttribute"))) {
        if (Handle<AggregatableAttribute> made = create(typeName_.c_str(), nullptr)) {
            return made;
        }
    }
    return Handle<AggregatableAttribute>(new CQVLabelAttribute(*this));
}

Handle<AggregatableAttribute> CQVLabelAttributeFactory::createAttributeFromEntry(
    const Handle<Lumora::ScribbleAttributeIndexEntry>& entry) {
    if (auto* create = reinterpret_cast<CreateLumoraAttributeFromEntryFunction*>(
            library_.findSymbol("CreateLumoraAttributeFromEntry"))) {
        if (Handle<AggregatableAttribute> made = create(typeName_.c_str(), entry)) {
            return made;
        }
    }
    return Handle<AggregatableAttribute>(new CQVLabelAttribute(*this));
}

CQVLabelProxyHolder::~CQVLabelProxyHolder() {
    if (label_ != nullptr) {
        label_->Release();
    }
}

CQVLabelAttributeManager& CQVLabelAttributeManager::GetInstance() {
    static CQVLabelAttributeManager instance(CQVProfile::GetLabelsDriverPath());
    return instance;
}

CQVLabelAttributeManager::CQVLabelAttributeManager(const std::filesystem::path& folder) {
    scan(folder);
}

CQVLabelAttributeManager::~CQVLabelAttributeManager() {
    // Taking the registrations out only looks names up and walking the table
    // cannot run past its end; neither may stop the host from going.
    try {
        // All registrations come out first, while every factory is still alive, because withdraw
        // reads a factory's names and compares its address with what is registered.
        for (auto e = types_.getEnumeration(); e.hasMore(); e.advance()) {
            withdraw(*e.value());
        }
    } catch (...) {
    }
    try {
        for (auto e = types_.getEnumeration(); e.hasMore(); e.advance()) {
            delete e.value();
        }
    } catch (...) {
    }
    types_.removeAll();
}

void CQVLabelAttributeManager::scan(const std::filesystem::path& folder) {
    // Only the installation's plug-in folder is scanned, never the current or
    // a user's folder: every library found is loaded and runs code.
    for (const std::filesystem::path& path : zoq::platform::scanSharedLibraries(folder)) {
        scanLibrary(path);
    }
}

void CQVLabelAttributeManager::scanLibrary(const std::filesystem::path& path) {
    // This load lasts only for the probe. Each factory loads the library again for itself, and the
    // labels taken in the loop below are released before this load goes.
    SharedLibrary library;
    try {
        library = SharedLibrary::load(path.string());
    } catch (const zoq::platform::PluginError&) {
        return;
    }
    auto* count = reinterpret_cast<GetLabelCountFunction*>(library.findSymbol("GetLabelCount"));
    auto* getLabel = reinterpret_cast<GetLabelFunction*>(library.findSymbol("GetLabel"));
    auto* getLabelOfType =
        reinterpret_cast<GetLabelOfTypeFunction*>(library.findSymbol("GetLabelOfType"));
    CQVExportFormatManager::GetInstance();
    // Two of the entry points list the labels here; the third is not called in this method, but
    // CreateLabel depends on it later, so a library without it is passed over.
    if (count == nullptr || getLabel == nullptr || getLabelOfType == nullptr) {
        return;
    }
    const int n = count();
    for (int i = 0; i < n; ++i) {
        CQVLabel* label = getLabel(static_cast<unsigned>(i));
        if (label == nullptr) {
            continue;
        }
        // When a type's factory cannot load the library, only that type is skipped: the error
        // stops here, the label is still released below and the loop goes on.
        try {
            registerType(path, *label);
        } catch (const zoq::platform::PluginError&) {
        }
        label->Release();
    }
}

void CQVLabelAttributeManager::registerType(const std::filesystem::path& path, CQVLabel& label) {
    auto factory = std::make_unique<CQVLabelAttributeFactory>(path, label);
    const std::string name = factory->getAttributeName();
    // Holds a displaced factory until this method returns, so that it is freed only after its
    // registrations are out and the new factory has taken its place.
    std::unique_ptr<CQVLabelAttributeFactory> old;
    if (CQVLabelAttributeFactory** found = types_.find(name)) {
        old.reset(*found);
        types_.remove(name);
        // The pad reader may still hold the old factory under its own device
        // name: take that out before the old factory (and its library) goes.
        withdraw(*old);
    } else if (replaced_.find(name) == replaced_.end()) {
        // Noted before the plug-in's factory goes in, and only the first time a name is taken, so
        // this is the factory from outside the host, or null when the name was free.
        replaced_[name] = AttributesAggregator::findFactory(name);
    }
    CQVLabelAttributeFactory* registered = factory.release();  // the table owns it now
    types_.put(name, registered);
    AttributesAggregator::registerAttribute(*registered);
    ScrivelloPadAttributeHandler::registerLabel(registered->deviceName(), *registered, true);
}

void CQVLabelAttributeManager::withdraw(const CQVLabelAttributeFactory& factory) const {
    const auto* registered = ScrivelloPadAttributeHandler::registeredLabel(factory.deviceName());
    // The same device name may by now belong to another type's factory, whose entry has to stay;
    // comparing addresses tells the two apart.
    if (registered != nullptr && registered->factory == &factory) {
        ScrivelloPadAttributeHandler::deregisterLabel(factory.deviceName());
    }
    const std::string name = factory.getAttributeName();
    // The type name may have been registered again by someone else, in which case there is nothing
    // of this factory's to take out.
    if (AttributesAggregator::findFactory(name) != &factory) {
        return;
    }
    const auto previous = replaced_.find(name);
    // A name the ink library already knew gets its earlier factory back. For a name that came with
    // the plug-in, replaced_ holds null and the entry is removed altogether.
    if (previous != replaced_.end() && previous->second != nullptr) {
        AttributesAggregator::registerAttribute(*previous->second);
    } else {
        AttributesAggregator::deregisterAttribute(factory);
    }
}

CQVLabelAttributeFactory* CQVLabelAttributeManager::FindFactory(const char* typeName) const {
    if (typeName == nullptr) {
        return nullptr;
    }
    CQVLabelAttributeFactory* const* found = types_.find(typeName);
    return found != nullptr ? *found : nullptr;
}

CQVLabelProxyHolder* CQVLabelAttributeManager::CreateLabelProxy(const char* typeName) const {
    const CQVLabelAttributeFactory* factory = FindFactory(typeName);
    if (factory == nullptr) {
        return nullptr;
    }
    CQVLabel* label = factory->CreateLabel();
    // The holder takes over the reference that CreateLabel returns and releases it in its
    // destructor; without a label no holder is made.
    return label != nullptr ? new CQVLabelProxyHolder(label) : nullptr;
}

void CQVLabelAttributeManager::ReleaseLabelProxy(CQVLabelProxyHolder* holder) {
    delete holder;
}

std::vector<std::string> CQVLabelAttributeManager::typeNames() const {
    std::vector<std::string> names;
    for (auto e = types_.getEnumeration(); e.hasMore(); e.advance()) {
        names.push_back(e.key());
    }
    return names;
}

CQVLabelProxyArray::CQVLabelProxyArray(const CQVLabelAttributeManager& host) {
    for (const std::string& name : host.typeNames()) {
        // A null holder is stored too, so that an index here matches the same index in
        // typeNames(). GetLabel answers null for it, and deleting it in the destructor does
        // nothing.
        holders_.push_back(host.CreateLabelProxy(name.c_str()));
    }
}

CQVLabelProxyArray::~CQVLabelProxyArray() {
    for (CQVLabelProxyHolder* holder : holders_) {
        CQVLabelAttributeManager::ReleaseLabelProxy(holder);
    }
}

CQVLabel* CQVLabelProxyArray::GetLabel(int index) const {
    if (index < 0 || index >= GetSize() || holders_[static_cast<std::size_t>(index)] == nullptr) {
        return nullptr;
    }
    return holders_[static_cast<std::size_t>(index)]->GetLabel();
}
