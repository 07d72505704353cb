#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumcore/attributes/AttributeDemarshaller.h"
#include "lumcore/attributes/AttributeMarshaller.h"
#include "lumcore/base/HashTable.h"

namespace Lumora {

class AggregatableAttributeFactory;

// Writes and reads the attribute records of one ink file at a time, numbering
// the classes of the file from 1 in order of first use, and makes attributes
// from class keys through the process-wide factory registry.
class AttributesAggregator : public AttributeMarshaller, public AttributeDemarshaller {
public:
    static constexpr const char* _tagHeader = "ZozOriva2";

    // Keeps records of unregistered classes as UnknownAttribute.
    AttributesAggregator() : AttributesAggregator(true) {}
    explicit AttributesAggregator(bool keepUnknown);
    AttributesAggregator(const AttributesAggregator&) = delete;
    AttributesAggregator& operator=(const AttributesAggregator&) = delete;
    ~AttributesAggregator() override;

    // Enters the factory under its class key; the last registration of a key
    // wins. The factory is not owned and must outlive its registration.
    static void registerAttribute(AggregatableAttributeFactory& factory);
    // Takes the factory's class key out when it is registered under it, for
    // factories whose code is unloaded with a plug-in.
    static void deregisterAttribute(const AggregatableAttributeFactory& factory);
    // The factory registered under the key, or null.
    static AggregatableAttributeFactory* findFactory(const std::string& className);
    // Empties the registry (at library unload).
    static void releaseRegistry();
    // A new default aggregator; the caller owns it.
    static AttributeDemarshaller* createDemarshaller();

    // The aggregator format version: 1, or the one read from the last tag.
    std::int32_t version() const { return formatVersion_; }

    void resetMarshaller() override;
    Bytes attributeTag() override;
    Bytes marshallPageSetAttribute(const Handle<Attribute>& attribute,
                                   const PageSet& pageSet) override;
    Bytes marshallPageAttribute(const Handle<Attribute>& attribute, const Page& page) override;
    Bytes marshallScribbleAttribute(const Handle<Attribute>& attribute,
                                    const Scribble& scribble) override;
    Bytes marshallTail() override;
    Bytes marshallRandomAccessData() override;

    void resetDemarshaller() override;
    bool verifyAttributeTag(const Bytes& tag) override;
    Handle<Attribute> demarshallPageSetAttribute(const Bytes& record, PageSet& pageSet) override;
    Handle<Attribute> demarshallPageAttribute(const Bytes& record, Page& page) override;
    Handle<Attribute> demarshallScribbleAttribute(const Bytes& record, Scribble& scribble) override;
    void interpretTail(const Bytes& tail) override;
    void interpretRandomAccessData(const Bytes& data) override;

private:
    // A class introduced in the file being read. The key is kept so that an
    // attribute of an unregistered class can be written back under it.
    struct DemarshInfo {
        AggregatableAttributeFactory* factory;
        std::int32_t version;
        std::string className;
    };

    class RecordReader;
    template <class Holder>
    Bytes marshallRecord(const Handle<Attribute>& attribute, const Holder& holder,
                         bool pageSetRecord);
    template <class Holder>
    Handle<Attribute> demarshallRecord(const Bytes& record, Holder& holder, bool pageSetRecord,
                                       const char* failure);
    // The entry for a class introduced in a record, or null.
    const DemarshInfo* introduce(const std::string& className, std::int32_t version);
    DemarshInfo makeInfo(const std::string& className, std::int32_t version) const;

    bool keepUnknown_;
    bool randomAccess_ = false;
    std::int32_t formatVersion_ = 1;
    std::vector<DemarshInfo> demarshInfos_;
    HashTable<std::uint16_t> ids_;
};

}  // namespace Lumora
