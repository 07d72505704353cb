#pragma once

#include <iosfwd>
#include <string>

#include "lumcore/base/HandleVector.h"
#include "lumcore/base/HashTable.h"

namespace Lumora {

class Field;
class FieldFactory;

// Reads and writes form templates: a field count, then per field its class
// key in double quotes and its field entry.
class FormIO {
public:
    FormIO() = delete;

    // Registers under the factory's class key; a factory of a known key
    // replaces the old one in its place. The factory must outlive its use.
    static void registerField(FieldFactory& factory);
    static HashTable<FieldFactory*>::Enumeration getEnumeration();
    static void showFields(std::ostream& os);

    // Reads a template; entries that cannot be read are reported on `errors`
    // and left out.
    static HandleVector<Field> readForm(std::istream& is, std::ostream& errors);
    static void writeForm(const HandleVector<Field>& fields, std::ostream& os);

    static int readInt(std::istream& is);
    static float readFloat(std::istream& is);
    // The text between the next two double quotes.
    static std::string readString(std::istream& is);

private:
    static HashTable<FieldFactory*>& knownFields();
};

}  // namespace Lumora
