/*
 * Declares the fields of a form and the factories that make them. Field holds the data common to
 * them and drives reading and writing; derived classes supply the class key, a copy, their own
 * trailing data and, where needed, another way to compute or print the value. To load a field, a
 * factory creates it with defaults and readField() then fills it in; setValue() computes its value
 * from ink, and sqlValue() and typeAsString() give the SQL side. The type codes are shared by all
 * fields through one static registry.
 */
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/forms/SQLtypesRegistry.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/recognition/Context.h"

namespace Lumora {

class Scribble;

// A box on a form page filled in by hand; its value is computed from the ink
// in the box and written to a database column named after the field.
class Field : public TakesHandle {
public:
    Field();
    Field(const Field& other);
    Field& operator=(const Field& other);
    ~Field() override = 0;

    // The key of the concrete class, the same string that its factory reports.
    virtual const char* className() const = 0;
    // Copies the object with its concrete type, including the current value, into a new handle.
    virtual Handle<Field> clone() const = 0;
    // Called at the end of readField(); it must consume exactly what writeUserData() of the same
    // class writes, or the next entry is read from the wrong place.
    virtual void readUserData(std::istream& is) = 0;
    // Computes the value from the scribbles that lie in the box.
    virtual void setValue(const InkArray<Scribble>& scribbles);
    // The value as it stands in SQL text.
    virtual std::string sqlValue();
    virtual std::string typeAsString();
    virtual void writeUserData(std::ostream& os) const = 0;

    int type() const { return type_; }
    int page() const { return page_; }
    const BoundingBox& bound() const { return bound_; }
    const std::string& name() const { return name_; }
    const std::string& defaultValue() const { return defaultValue_; }
    const std::string& value() const { return value_; }
    int alphabetContext() const { return alphabetContext_; }
    // The first word, or null when there are none.
    const std::string* wordlistContext() const { return words_.empty() ? nullptr : words_.data(); }
    int wordlistContextLength() const { return static_cast<int>(words_.size()); }

    // Stores the text as it is, with no recognition or check. A derived class that overrides the
    // ink overload needs a using declaration to keep this one visible.
    void setValue(const std::string& value) { value_ = value; }
    void setAlphabetContext(int alphabet);
    void setWordlistContext(const std::vector<std::string>& words);
    void setWordlistContext(const std::string* words, int n);

    void readField(std::istream& is);
    void writeField(std::ostream& os) const;

    static const std::string& getNameOfType(int code);
    static int getNumberOfType(const std::string& name);
    static SQLtypesEnumeration getEnumeration();

    // One registry for all fields; a change to it affects the type names of every field.
    static SQLtypesRegistry _ourTypes;
    static int _registerSQLtypes;

protected:
    void init(int type, int page, const BoundingBox& bound, const std::string& name,
              const std::string& defaultValue);
    std::string allocTypeAsString(int n);
    // The value as an SQL character literal.
    std::string quotedValue() const;

private:
    // Code looked up in _ourTypes whenever the type is printed.
    int type_ = 0;
    int page_ = 0;
    BoundingBox bound_;
    std::string name_;
    std::string defaultValue_;
    // The result of setValue(); it is not part of the template entry.
    std::string value_;
    // Bit set limited by setAlphabetContext(); 0 means no alphabet hint, and only then are words_
    // used.
    int alphabetContext_ = 0;
    std::vector<std::string> words_;
    // Starting point for recognition with hints. setValue() works on a copy of it, so it stays
    // unchanged.
    Context context_;
};

std::ostream& operator<<(std::ostream& os, const Field& field);

class BinaryField : public Field {
public:
    // Offered to callers as a length to pass in; the default constructor does not apply it.
    static constexpr int defLength = 30;
    static const char* const _className;

    BinaryField();
    BinaryField(int type, int page, const BoundingBox& bound, const std::string& name,
                const std::string& defaultValue, int length);

    const char* className() const override { return _className; }
    Handle<Field> clone() const override;
    void readUserData(std::istream& is) override;
    using Field::setValue;
    void setValue(const InkArray<Scribble>& scribbles) override;
    // Adds the length to the type name: type -2 with length 30 gives "BINARY(30)".
    std::string typeAsString() override { return allocTypeAsString(length_); }
    void writeUserData(std::ostream& os) const override;
    int length() const { return length_; }

private:
    // 0 marks a field whose length has not been given yet; both the long constructor and
    // readUserData() insist on at least 1.
    int length_ = 0;
};

class BooleanField : public Field {
public:
    static const char* const _className;

    BooleanField();
    BooleanField(int type, int page, const BoundingBox& bound, const std::string& name,
                 const std::string& defaultValue);

    const char* className() const override { return _className; }
    Handle<Field> clone() const override;
    // Nothing follows the common part of the entry, so there is nothing to consume.
    void readUserData(std::istream&) override {}
    using Field::setValue;
    void setValue(const InkArray<Scribble>& scribbles) override;
    void writeUserData(std::ostream&) const override {}
};

class ExclusiveBooleanField : public BooleanField {
public:
    // The field's place in a group of tick boxes of which at most one is ticked.
    enum Position : int { opensGroup = 0, insideGroup = 1, closesGroup = 2 };
    static const char* const _className;

    ExclusiveBooleanField();
    ExclusiveBooleanField(int type, int page, const BoundingBox& bound, const std::string& name,
                          const std::string& defaultValue, Position position);

    const char* className() const override { return _className; }
    Handle<Field> clone() const override;
    void readUserData(std::istream& is) override;
    void writeUserData(std::ostream& os) const override;

    Position getPosition() const { return position_; }
    void setPosition(Position position) { position_ = position; }
    void resetValue(bool ticked);
    // True once resetValue() has been called on this field or on the one it was copied from.
    bool wasValueReset() const { return valueReset_; }

private:
    Position position_ = opensGroup;
    bool valueReset_ = false;
};

// A field of recognized text with no data of its own beyond the entry.
template <int DefaultType, bool Quoted>
class TextField : public Field {
public:
    // DefaultType is used only here; the other constructor takes its type from the caller.
    TextField() { init(DefaultType, 0, BoundingBox(), "", ""); }
    TextField(int type, int page, const BoundingBox& bound, const std::string& name,
              const std::string& defaultValue) {
        init(type, page, bound, name, defaultValue);
    }
    void readUserData(std::istream&) override {}
    // Quoted is fixed for the class at compile time: the value 42 comes out as 42 when it is false
    // and as '42' when it is true.
    std::string sqlValue() override { return Quoted ? quotedValue() : value(); }
    void writeUserData(std::ostream&) const override {}
};

// Starts as type 605, "CURRENCY", and its value is printed as a quoted literal. The long
// constructor is inherited from the template.
class CurrencyField : public TextField<605, true> {
public:
    static const char* const _className;
    using TextField::TextField;
    const char* className() const override { return _className; }
    Handle<Field> clone() const override;
};

// Starts as type 4, "INTEGER", and is printed without quotes, so the recognized text goes into the
// SQL exactly as it stands.
class NumberField : public TextField<4, false> {
public:
    static const char* const _className;
    using TextField::TextField;
    const char* className() const override { return _className; }
    Handle<Field> clone() const override;
};

// Starts as type 91, "DATE", and is printed in quotes; the text is not checked to be a date.
class StampField : public TextField<91, true> {
public:
    static const char* const _className;
    using TextField::TextField;
    const char* className() const override { return _className; }
    Handle<Field> clone() const override;
};

class StringField : public Field {
public:
    static constexpr int defLength = 30;
    static const char* const _className;

    StringField();
    StringField(int type, int page, const BoundingBox& bound, const std::string& name,
                const std::string& defaultValue, int length);

    const char* className() const override { return _className; }
    Handle<Field> clone() const override;
    void readUserData(std::istream& is) override;
    // Quoted, with quotes inside the text doubled.
    std::string sqlValue() override { return quotedValue(); }
    std::string typeAsString() override { return allocTypeAsString(length_); }
    void writeUserData(std::ostream& os) const override;
    int length() const { return length_; }

private:
    int length_ = 0;
};

// A base for fields an application defines itself; it has no box.
class FormDataField : public Field {
public:
    // The class stays abstract: an application's class still has to supply className(), clone()
    // and a destructor, which may be the implicit one.
    FormDataField();
    FormDataField(int page, const std::string& name, const std::string& defaultValue);
    ~FormDataField() override = 0;

    void readUserData(std::istream&) override {}
    std::string sqlValue() override { return quotedValue(); }
    void writeUserData(std::ostream&) const override {}
};

// Makes fields of one class from its class key.
class FieldFactory {
public:
    // Virtual, so that a factory can be destroyed through a pointer to this base.
    virtual ~FieldFactory();
    virtual const char* className() const = 0;
    virtual Handle<Field> createField() const = 0;
};

// F needs a static _className and a default constructor, and must not be abstract.
template <class F>
class FieldFactoryOf : public FieldFactory {
public:
    const char* className() const override { return F::_className; }
    // The field comes with the defaults of its class; a StringField, for example, has length 0
    // until readField() supplies one.
    Handle<Field> createField() const override { return makeHandle<F>(); }
    // The library's one factory of the class.
    static FieldFactoryOf& instance() {
        // Built on the first call, which C++ guarantees to happen once even with several threads.
        // It can therefore be used during static initialization too.
        static FieldFactoryOf factory;
        return factory;
    }
};

using BinaryFieldFactory = FieldFactoryOf<BinaryField>;
using BooleanFieldFactory = FieldFactoryOf<BooleanField>;
using ExclusiveBooleanFieldFactory = FieldFactoryOf<ExclusiveBooleanField>;
using CurrencyFieldFactory = FieldFactoryOf<CurrencyField>;
using NumberFieldFactory = FieldFactoryOf<NumberField>;
using StampFieldFactory = FieldFactoryOf<StampField>;
using StringFieldFactory = FieldFactoryOf<StringField>;

// Factories of an application's own FormDataField classes derive from this.
class FormDataFieldFactory : public FieldFactory {};

}  // namespace Lumora
