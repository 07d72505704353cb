/*
 * Implements form fields: it turns the ink in a field's box into a text value, renders value and
 * type for SQL, and reads and writes the field's entry in a form template. readField() and
 * writeField() handle the part common to the fields in one fixed order and leave the tail to the
 * virtual readUserData() and writeUserData(), so the two sides have to change together. Type codes
 * are translated through one static registry, filled before its count is taken. Recognition
 * failures are reported and leave the value as it was, while bad template data mostly ends in a
 * FieldException.
 */
#include "lumcore/forms/Field.h"

#include <iostream>

#include "lumcore/base/Exception.h"
#include "lumcore/forms/FormIO.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/recognition/VornRecognizer.h"
#include "platform/log/Log.h"

namespace Lumora {

namespace {

// The category under which the warnings of this file are logged.
constexpr zoq::platform::log::Category kLog{"zoq.lumcore.forms"};

SQLtypesRegistry registeredTypes() {
    static const std::pair<int, const char*> types[] = {
        {-7, "BIT"},       {-6, "TINYINT"}, {-5, "BIGINT"},      {-4, "LONGVARBINARY"},
        {-3, "VARBINARY"}, {-2, "BINARY"},  {-1, "LONGVARCHAR"}, {0, "NULL"},
        {1, "CHAR"},       {2, "NUMERIC"},  {3, "DECIMAL"},      {4, "INTEGER"},
        {5, "SMALLINT"},   {6, "FLOAT"},    {7, "REAL"},         {8, "DOUBLE"},
        {12, "VARCHAR"},   {91, "DATE"},    {92, "TIME"},        {93, "TIMESTAMP"},
        {605, "CURRENCY"}, {1111, "OTHER"}};
    SQLtypesRegistry registry;
    for (const auto& [code, name] : types) {
        registry.add(code, name);
    }
    return registry;
}

// Accepted alphabet bits: 0 to 5, 8 and 10.
constexpr int alphabetMask = 0x53F;
constexpr int wordlistCoercion = 2;

// The smallest length accepted is 1.
void checkLength(int length, const char* message) {
    if (length <= 0) {
        throw FieldException(message);
    }
}

// Reads the length at the end of an entry; an unreadable one is reported and
// the old length kept, a bad one is refused.
void readLength(std::istream& is, int& length, const char* unreadable, const char* invalid) {
    try {
        // When readInt() throws, the assignment does not take place: a field that had length 30
        // keeps 30. One made by its default constructor still has 0, so it gets the warning and is
        // then refused by checkLength().
        length = FormIO::readInt(is);
    } catch (const IOException&) {
        zoq::platform::log::warning(kLog, unreadable);
    }
    checkLength(length, invalid);
}

}  // namespace

// Must stay above _registerSQLtypes: statics of one source file are initialized in the order of
// their definitions, and the count is taken from the filled registry.
SQLtypesRegistry Field::_ourTypes = registeredTypes();
int Field::_registerSQLtypes = Field::_ourTypes.count();

Field::Field() = default;
Field::Field(const Field& other) = default;
Field& Field::operator=(const Field& other) = default;
// Pure virtual in the class, but the destructors of derived classes call it, so it needs a body.
Field::~Field() = default;

// Sets only the part given by a template entry; the value, the alphabet and the word list stay as
// they are. It is not virtual, so the constructors can call it.
void Field::init(int type, int page, const BoundingBox& bound, const std::string& name,
                 const std::string& defaultValue) {
    type_ = type;
    page_ = page;
    bound_ = bound;
    name_ = name;
    defaultValue_ = defaultValue;
}

void Field::setValue(const InkArray<Scribble>& scribbles) {
    // An empty box is not an error: the field takes its default value, and the recognizer is not
    // called.
    if (scribbles.size() == 0) {
        value_ = defaultValue_;
        return;
    }
    // The hints go into a copy, so that repeated recognition does not pile up
    // words in the field's own context.
    Context context = context_;
    // An alphabet takes precedence: when one is set, the word list is not passed on.
    if (alphabetContext_ != 0) {
        context.setAlphabet(Context::Alphabet(alphabetContext_));
    } else if (!words_.empty()) {
        for (const std::string& word : words_) {
            context.getWordlist().addWord(word);
        }
        context.setWordlistCoercion(Context::Coercion(wordlistCoercion));
    }
    try {
        // Without a hint the scribbles are recognized without a context.
        if (alphabetContext_ != 0 || !words_.empty()) {
            value_ = Recognition::recognize(context, scribbles);
        } else {
            value_ = Recognition::recognize(scribbles);
        }
    } catch (const RecognitionException& e) {
        // value_ is assigned only after recognize() has returned, so a failure leaves the previous
        // value in place.
        zoq::platform::log::warning(kLog, e.what());
    }
}

std::string Field::sqlValue() {
    return value_;
}

std::string Field::typeAsString() {
    return getNameOfType(type_);
}

std::string Field::allocTypeAsString(int n) {
    // The call is qualified to bypass virtual dispatch: the overrides in BinaryField and
    // StringField call this function, and a virtual call would recurse without end. Type 1 with n
    // = 30 gives "CHAR(30)".
    return Field::typeAsString() + "(" + std::to_string(n) + ")";
}

std::string Field::quotedValue() const {
    std::string quoted = "'";
    for (char c : value_) {
        quoted += c;
        // A quote inside the value is doubled, as SQL requires: it's becomes 'it''s'. An empty
        // value gives just the two outer quotes.
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

void Field::setAlphabetContext(int alphabet) {
    // Any bit outside the mask is refused and the old setting kept: 0x101 passes, 64 (bit 6) and
    // negative numbers do not. 0 passes and switches the alphabet hint off.
    if ((alphabet & ~alphabetMask) != 0) {
        throw FieldException("alphabet " + std::to_string(alphabet) +
                             " invalid in Field::setAlphabetContext()");
    }
    alphabetContext_ = alphabet;
}

void Field::setWordlistContext(const std::vector<std::string>& words) {
    words_ = words;
}

void Field::setWordlistContext(const std::string* words, int n) {
    // Null or a count below 1 clears the list. Otherwise words must point to at least n strings
    // outside this field's own list, because assign() replaces that list while reading them.
    if (!words || n <= 0) {
        words_.clear();
        return;
    }
    words_.assign(words, words + n);
}

void Field::readField(std::istream& is) {
    // Each item is read in a statement of its own because the order in which function arguments
    // are evaluated is not fixed. Until init() runs, a failed read leaves the field untouched;
    // after it, the field may be partly updated.
    const int type = FormIO::readInt(is);
    const int page = FormIO::readInt(is);
    const float lx = FormIO::readFloat(is);
    const float ly = FormIO::readFloat(is);
    const float ux = FormIO::readFloat(is);
    const float uy = FormIO::readFloat(is);
    const std::string name = FormIO::readString(is);
    const std::string defaultValue = FormIO::readString(is);
    init(type, page, BoundingBox(lx, ly, ux, uy), name, defaultValue);
    setAlphabetContext(FormIO::readInt(is));
    const int count = FormIO::readInt(is);
    if (count < 0) {
        throw FieldException("Field::readField() wordlistContextlength < 0");
    }
    // The count is not trusted for an allocation: words come as the text has them.
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) {
        // NOLINTNEXTLINE(performance-inefficient-vector-operation): see above
        words.push_back(FormIO::readString(is));
    }
    setWordlistContext(words);
    // Virtual and last: the class of the object decides what follows the words, such as a length
    // or a position.
    readUserData(is);
}

void Field::writeField(std::ostream& os) const {
    // The order must match readField(). A string field of type 1 on page 0 with box 0 0 10 5, name
    // city, no hints and length 30 gives: 1 0 0 0 10 5 "city"  "" 0 0 30. Neither the value nor
    // the class key is written, so a reader has to create the right class first.
    os << type_ << ' ' << page_ << ' ' << bound_.lx() << ' ' << bound_.ly() << ' ' << bound_.ux()
       << ' ' << bound_.uy();
    os << " \"" << name_ << "\"  \"" << defaultValue_ << "\" ";
    os << alphabetContext_ << ' ' << words_.size() << ' ';
    for (const std::string& word : words_) {
        os << " \"" << word << "\" ";
    }
    writeUserData(os);
    os << std::endl;
}

std::ostream& operator<<(std::ostream& os, const Field& field) {
    field.writeField(os);
    return os;
}

const std::string& Field::getNameOfType(int code) {
    return _ourTypes.nameOfRegisteredType(code);
}

int Field::getNumberOfType(const std::string& name) {
    return _ourTypes.numberOfRegisteredType(name);
}

SQLtypesEnumeration Field::getEnumeration() {
    // The registry is a public static and can be changed from outside, hence the check at each
    // call.
    if (_ourTypes.count() == 0) {
        throw FieldException("Field::getEnumeration(): registry is empty!");
    }
    return SQLtypesEnumeration(_ourTypes);
}

// The class keys that the field factories report. They are constant-initialized, so static
// initializers in other source files can already use them.
const char* const BinaryField::_className = "lumora.forms.BinaryField";
const char* const BooleanField::_className = "lumora.forms.BooleanField";
const char* const ExclusiveBooleanField::_className = "lumora.forms.ExclusiveBooleanField";
const char* const CurrencyField::_className = "lumora.forms.CurrencyField";
const char* const NumberField::_className = "lumora.forms.NumberField";
const char* const StampField::_className = "lumora.forms.StampField";
const char* const StringField::_className = "lumora.forms.StringField";

BinaryField::BinaryField() {
    init(-2, 0, BoundingBox(), "", "");
}

BinaryField::BinaryField(int type, int page, const BoundingBox& bound, const std::string& name,
                         const std::string& defaultValue, int length)
    : length_(length) {
    init(type, page, bound, name, defaultValue);
    // Throwing here ends the construction, so this constructor yields no field without a usable
    // length.
    checkLength(length_, "BinaryField:: length <= 0");
}

Handle<Field> BinaryField::clone() const {
    return makeHandle<BinaryField>(*this);
}

void BinaryField::readUserData(std::istream& is) {
    readLength(is, length_, "Unable to read length of binary field ", "BinaryField:: length <= 0");
}

void BinaryField::setValue(const InkArray<Scribble>& scribbles) {
    // Unlike Field::setValue(), this uses neither the default value for an empty box nor the
    // alphabet and word hints. A failed recognition leaves the value unchanged.
    try {
        setValue(Recognition::recognize(scribbles));
    } catch (const RecognitionException& e) {
        std::cout << e.what();
    }
}

void BinaryField::writeUserData(std::ostream& os) const {
    os << length_;
}

BooleanField::BooleanField() {
    init(-7, 0, BoundingBox(), "", "");
}

BooleanField::BooleanField(int type, int page, const BoundingBox& bound, const std::string& name,
                           const std::string& defaultValue) {
    init(type, page, bound, name, defaultValue);
}

Handle<Field> BooleanField::clone() const {
    return makeHandle<BooleanField>(*this);
}

void BooleanField::setValue(const InkArray<Scribble>& scribbles) {
    // Ink is only counted, not recognized: one scribble is enough for "1". An empty box gives "0",
    // whatever the default value is.
    setValue(std::string(scribbles.size() > 0 ? "1" : "0"));
}

ExclusiveBooleanField::ExclusiveBooleanField() = default;

ExclusiveBooleanField::ExclusiveBooleanField(int type, int page, const BoundingBox& bound,
                                             const std::string& name,
                                             const std::string& defaultValue, Position position)
    : BooleanField(type, page, bound, name, defaultValue), position_(position) {}

Handle<Field> ExclusiveBooleanField::clone() const {
    return makeHandle<ExclusiveBooleanField>(*this);
}

void ExclusiveBooleanField::readUserData(std::istream& is) {
    // A position that cannot be read, or one outside 0 to 2, costs a warning and becomes 0,
    // opensGroup. No exception is thrown, unlike with a bad length.
    int position = 0;
    try {
        position = FormIO::readInt(is);
    } catch (const IOException&) {
        zoq::platform::log::warning(kLog, "Unable to read Position of ExclusiveBooleanField");
    }
    if (position < 0 || position > 2) {
        zoq::platform::log::warning(kLog,
                                    "Invalid Position in form template for ExclusiveBooleanField");
        position = 0;
    }
    position_ = Position(position);
}

void ExclusiveBooleanField::writeUserData(std::ostream& os) const {
    os << static_cast<int>(position_);
}

void ExclusiveBooleanField::resetValue(bool ticked) {
    setValue(std::string(ticked ? "1" : "0"));
    // Marks the value as set afterwards and not taken from the ink; a plain setValue() does not
    // touch the mark, and a clone carries it along.
    valueReset_ = true;
}

Handle<Field> CurrencyField::clone() const {
    return makeHandle<CurrencyField>(*this);
}

Handle<Field> NumberField::clone() const {
    return makeHandle<NumberField>(*this);
}

Handle<Field> StampField::clone() const {
    return makeHandle<StampField>(*this);
}

StringField::StringField() {
    init(1, 0, BoundingBox(), "", "");
}

StringField::StringField(int type, int page, const BoundingBox& bound, const std::string& name,
                         const std::string& defaultValue, int length)
    : length_(length) {
    init(type, page, bound, name, defaultValue);
    checkLength(length_, "StringField:: length <= 0");
}

Handle<Field> StringField::clone() const {
    return makeHandle<StringField>(*this);
}

void StringField::readUserData(std::istream& is) {
    readLength(is, length_, "Unable to read length of string field ", "StringField:: length <= 0");
}

void StringField::writeUserData(std::ostream& os) const {
    os << length_;
}

FormDataField::FormDataField() = default;

FormDataField::FormDataField(int page, const std::string& name, const std::string& defaultValue) {
    // Type 0 is registered as "NULL", and the box is a default one, since such a field is not tied
    // to ink on the page.
    init(0, page, BoundingBox(), name, defaultValue);
}

FormDataField::~FormDataField() = default;

FieldFactory::~FieldFactory() = default;

}  // namespace Lumora
