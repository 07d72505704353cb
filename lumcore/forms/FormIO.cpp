/*
 * Reads and writes form templates, using a table of field factories keyed by class name. readForm
 * takes the count and then has readEntry find the factory for each quoted key, create the field
 * and let it read its own entry. An entry that fails is reported and skipped, while a missing
 * count ends the whole read with an exception. writeForm produces the same layout.
 */
#include "lumcore/forms/FormIO.h"

#include <istream>
#include <ostream>

#include "lumcore/base/Exception.h"
#include "lumcore/forms/Field.h"

namespace Lumora {

HashTable<FieldFactory*>& FormIO::knownFields() {
    // Built on first use, so a factory can be registered during static initialisation without
    // depending on the order of source files.
    static HashTable<FieldFactory*> known = [] {
        HashTable<FieldFactory*> table(17);
        FieldFactory* const builtIn[] = {
            &BinaryFieldFactory::instance(),  &BooleanFieldFactory::instance(),
            &NumberFieldFactory::instance(),  &StampFieldFactory::instance(),
            &StringFieldFactory::instance(),  &ExclusiveBooleanFieldFactory::instance(),
            &CurrencyFieldFactory::instance()};
        for (FieldFactory* factory : builtIn) {
            table.put(factory->className(), factory);
        }
        return table;
    }();
    return known;
}

void FormIO::registerField(FieldFactory& factory) {
    knownFields().put(factory.className(), &factory);
}

HashTable<FieldFactory*>::Enumeration FormIO::getEnumeration() {
    return knownFields().getEnumeration();
}

void FormIO::showFields(std::ostream& os) {
    for (auto e = getEnumeration(); e.hasMore(); e.advance()) {
        os << e.key() << std::endl;
    }
}

int FormIO::readInt(std::istream& is) {
    int value = 0;
    is >> value;
    // A number that ends the stream is accepted, since that sets only the end-of-file bit. One too
    // large for int sets the fail bit and throws.
    if (is.fail()) {
        throw IOException("integer number expected, not found");
    }
    return value;
}

float FormIO::readFloat(std::istream& is) {
    float value = 0;
    is >> value;
    if (is.fail()) {
        throw IOException("float number expected, not found");
    }
    return value;
}

std::string FormIO::readString(std::istream& is) {
    char c = 0;
    // Skips whatever stands before the opening quote, not just white space.
    while (is.get(c) && c != '"') {
    }
    if (!is) {
        throw IOException("string expected, not found");
    }
    std::string text;
    while (is.get(c) && c != '"') {
        text += c;
    }
    // An empty pair of quotes is valid, as the stream is still good then. Text cut off by the end
    // of the stream is returned, but the stream stays failed for the next read.
    if (!is && text.empty()) {
        throw IOException("string expected, not found");
    }
    return text;
}

namespace {

Handle<Field> readEntry(std::istream& is) {
    const std::string key = FormIO::readString(is);
    FieldFactory* const* factory = nullptr;
    for (auto e = FormIO::getEnumeration(); e.hasMore(); e.advance()) {
        if (e.key() == key) {
            factory = &e.value();
            break;
        }
    }
    if (!factory) {
        // The rest of the entry stays unread, and the next readEntry looks for a quote from this
        // point on.
        throw IOException("unknown field class " + key);
    }
    Handle<Field> field = (*factory)->createField();
    if (!field) {
        throw IOException("unable to create field: " + key);
    }
    field->readField(is);
    return field;
}

}  // namespace

HandleVector<Field> FormIO::readForm(std::istream& is, std::ostream& errors) {
    int n = 0;
    is >> n;
    if (is.fail()) {
        throw IOException("Number of fields expected, not found");
    }
    HandleVector<Field> fields;
    for (int i = 0; i < n; ++i) {
        // A stream that had failed before the entry cannot move any more:
        // the rest of the count would only repeat the same report. (Read only
        // after a throw, which the analyzer does not follow.)
        const bool stuck = is.fail();  // NOLINT(clang-analyzer-deadcode.DeadStores)
        try {
            // The field is added only once its whole entry has been read, so the result can be
            // shorter than the count.
            fields.add(readEntry(is));
            continue;
        } catch (const IOException& e) {
            errors << "Unable to read class name and create Field " << i << "\n\tbecause "
                   << e.getMessage() << std::endl;
        } catch (const Exception& e) {
            errors << "Unable to create Field " << i << ", because " << e.getMessage() << std::endl;
        }
        // With n = 5 and a stream that had failed before entry 2, Field 2 is reported above,
        // Fields 3 to 4 here, and the loop ends.
        if (stuck && i + 1 < n) {
            errors << "Unable to read Fields " << i + 1 << " to " << n - 1
                   << "\n\tbecause the template cannot be read any further" << std::endl;
            break;
        }
    }
    return fields;
}

void FormIO::writeForm(const HandleVector<Field>& fields, std::ostream& os) {
    os << fields.size() << std::endl;
    for (std::int32_t i = 0; i < fields.size(); ++i) {
        const Handle<Field> field = fields.at(i);
        // readForm looks this key up among the registered factories, so it has to equal the class
        // name one of them was registered under.
        os << " \"" << field->className() << "\" ";
        field->writeField(os);
        os << std::endl;
    }
}

}  // namespace Lumora
