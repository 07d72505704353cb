#pragma once

#include <cstdint>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"

namespace Lumora {

class Page;
class PageSet;
class Scribble;

// A typed piece of data attached to a scribble, a page or a page set. Its
// class is its class key: two attributes are of one class when their keys
// are equal byte for byte.
class Attribute : public TakesHandle {
public:
    ~Attribute() override;

    // A new attribute with the same values; parts that are shared objects
    // may stay shared (each class says).
    virtual Handle<Attribute> clone() = 0;
    // A new attribute sharing nothing with this one.
    virtual Handle<Attribute> deepclone() = 0;
    virtual const char* getAttributeName() const = 0;
    // Whether a set may hold at most one attribute of this class.
    virtual bool mustBeUnique() const { return true; }

protected:
    Attribute() = default;
    Attribute(const Attribute&) = default;
    Attribute& operator=(const Attribute&) = default;
};

// An attribute that the attribute marshaller can write into ink files and
// read back. A class does the work in the overloads of the holders it is
// attached to; for the others marshall gives empty Bytes and demarshall does
// nothing.
class AggregatableAttribute : public Attribute {
public:
    ~AggregatableAttribute() override;

    // The payload version, stored once per class and handed back on reading.
    virtual std::int32_t version() const = 0;
    virtual Bytes marshall(const Scribble& scribble) = 0;
    virtual Bytes marshall(const Page& page) = 0;
    virtual Bytes marshall(const PageSet& pageSet) = 0;
    // Data written once after the page records.
    virtual Bytes marshallTail() = 0;
    virtual void demarshall(const Bytes& payload, std::int32_t version, Scribble& scribble) = 0;
    virtual void demarshall(const Bytes& payload, std::int32_t version, Page& page) = 0;
    virtual void demarshall(const Bytes& payload, std::int32_t version, PageSet& pageSet) = 0;
    // A payload of a class the reader did not know when it was written.
    virtual void demarshallUnknown(const Bytes& payload, std::int32_t version, PageSet& pageSet) {
        demarshall(payload, version, pageSet);
    }
    virtual void interpretTail(const Bytes& tail, std::int32_t version) = 0;

protected:
    AggregatableAttribute() = default;
    AggregatableAttribute(const AggregatableAttribute&) = default;
    AggregatableAttribute& operator=(const AggregatableAttribute&) = default;
};

// An attribute that only scribbles carry: for a page or a page set there is
// nothing to write, and nothing is read.
template <class Base = AggregatableAttribute>
class ScribbleOnlyAttribute : public Base {
public:
    using Base::demarshall;
    using Base::marshall;
    Bytes marshall(const Page&) override { return Bytes(); }
    Bytes marshall(const PageSet&) override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Page&) override {}
    void demarshall(const Bytes&, std::int32_t, PageSet&) override {}

protected:
    using Base::Base;
};

// Makes attributes of one class in their default state, by class key.
class AggregatableAttributeFactory {
public:
    virtual ~AggregatableAttributeFactory();

    // The same static string as the attributes' own getAttributeName.
    virtual const char* getAttributeName() const = 0;
    virtual Handle<AggregatableAttribute> createAttribute() = 0;

protected:
    AggregatableAttributeFactory() = default;
    AggregatableAttributeFactory(const AggregatableAttributeFactory&) = default;
    AggregatableAttributeFactory& operator=(const AggregatableAttributeFactory&) = default;
};

// The factory of an attribute class with a default constructor and a static
// className.
template <class T>
class AttributeFactoryOf : public AggregatableAttributeFactory {
public:
    constexpr AttributeFactoryOf() = default;
    const char* getAttributeName() const override { return T::className; }
    Handle<AggregatableAttribute> createAttribute() override { return makeHandle<T>(); }
};

}  // namespace Lumora
