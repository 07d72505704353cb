#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/attributes/IndexedAggregatableAttributeFactory.h"
#include "lumcore/base/HashTable.h"
#include "platform/plugin/SharedLibrary.h"

class CQVLabel;

// Makes the attributes of one plug-in label type: through the plug-in's own
// entry points when it offers them, else as the generic CQVLabelAttribute.
// It keeps its own load of the plug-in library for as long as it lives.
class CQVLabelAttributeFactory : public Lumora::IndexedAggregatableAttributeFactory {
public:
    // Loads the library at `path` again and takes the type name and device
    // name from `label`. Throws zoq::platform::PluginError when it cannot.
    CQVLabelAttributeFactory(const std::filesystem::path& path, CQVLabel& label);
    ~CQVLabelAttributeFactory() override;
    CQVLabelAttributeFactory(const CQVLabelAttributeFactory&) = delete;
    CQVLabelAttributeFactory& operator=(const CQVLabelAttributeFactory&) = delete;

    const char* getAttributeName() const override { return typeName_.c_str(); }
    Lumora::Handle<Lumora::AggregatableAttribute> createAttribute() override;
    Lumora::Handle<Lumora::AggregatableAttribute> createAttributeFromEntry(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) override;

    // The name the device reports the label by; empty when it has none.
    const std::string& deviceName() const { return deviceName_; }
    const std::filesystem::path& libraryPath() const { return library_.path(); }
    // A new label object of the type from the library (count 1), or null.
    CQVLabel* CreateLabel() const;

private:
    zoq::platform::SharedLibrary library_;
    std::string typeName_;
    std::string deviceName_;
};

// The label object a library gives for a type, for the windows that draw,
// edit and search labels. The library stays the factory's.
class CQVLabelProxyHolder {
public:
    explicit CQVLabelProxyHolder(CQVLabel* label) : label_(label) {}
    virtual ~CQVLabelProxyHolder();
    CQVLabelProxyHolder(const CQVLabelProxyHolder&) = delete;
    CQVLabelProxyHolder& operator=(const CQVLabelProxyHolder&) = delete;

    CQVLabel* GetLabel() const { return label_; }

private:
    CQVLabel* label_;
};

// The host of the label-type plug-ins: scans the installation's plug-in folder
// once, registers one attribute factory per label type with the ink library
// and its device label name with the pad reader, and hands out label objects.
// Only shared objects of that folder are ever loaded.
class CQVLabelAttributeManager {
public:
    // The process-wide host, scanning the plug-in folder on the first call.
    static CQVLabelAttributeManager& GetInstance();

    // A host over `folder` (tests build their own; one at a time, since the
    // registrations it makes are process-wide).
    explicit CQVLabelAttributeManager(const std::filesystem::path& folder);
    // Takes every registration out again, then frees the factories (and so
    // the libraries) in registration order.
    virtual ~CQVLabelAttributeManager();
    CQVLabelAttributeManager(const CQVLabelAttributeManager&) = delete;
    CQVLabelAttributeManager& operator=(const CQVLabelAttributeManager&) = delete;

    // The factory of a type name (exact comparison), or null.
    CQVLabelAttributeFactory* FindFactory(const char* typeName) const;
    // A new holder of the type's label object; null for an unknown type or
    // when the library gives none. Give it back with ReleaseLabelProxy.
    CQVLabelProxyHolder* CreateLabelProxy(const char* typeName) const;
    static void ReleaseLabelProxy(CQVLabelProxyHolder* holder);

    // The registered types in registration order.
    std::vector<std::string> typeNames() const;
    std::int32_t typeCount() const { return types_.count(); }

private:
    void scan(const std::filesystem::path& folder);
    void scanLibrary(const std::filesystem::path& path);
    void registerType(const std::filesystem::path& path, CQVLabel& label);
    // Takes a factory's registrations out where they still point at it.
    void withdraw(const CQVLabelAttributeFactory& factory) const;

    Lumora::HashTable<CQVLabelAttributeFactory*> types_;  // owned
    // The ink library's own factories that plug-in types stand in for, put
    // back when the host goes.
    std::map<std::string, Lumora::AggregatableAttributeFactory*> replaced_;
};

// One holder per registered type, in registration order.
class CQVLabelProxyArray {
public:
    explicit CQVLabelProxyArray(
        const CQVLabelAttributeManager& host = CQVLabelAttributeManager::GetInstance());
    ~CQVLabelProxyArray();
    CQVLabelProxyArray(const CQVLabelProxyArray&) = delete;
    CQVLabelProxyArray& operator=(const CQVLabelProxyArray&) = delete;

    int GetSize() const { return static_cast<int>(holders_.size()); }
    // The holder's label object; null when that holder is absent.
    CQVLabel* GetLabel(int index) const;

private:
    std::vector<CQVLabelProxyHolder*> holders_;
};
