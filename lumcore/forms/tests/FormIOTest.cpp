/*
 * Checks FormIO's text handling: the registry of field factories, the template format and the
 * reports on broken entries. The tests go through FormIO's static calls and so share one registry,
 * which means a replaced factory has to be put back. The readForm helper here reduces a read to
 * field names and error text for comparison with literal strings. An unreadable field count
 * throws, while a broken entry is reported and its field left out.
 */
#include "lumcore/forms/FormIO.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lumcore/base/Exception.h"
#include "lumcore/forms/Field.h"
#include "lumcore/forms/tests/StreamCapture.h"
#include "platform/log/Log.h"

namespace Lumora {
namespace {

// The order counts as well as the names: the whole listing is compared, and it is not
// alphabetical.
const char* const builtInKeys =
    "lumora.forms.BinaryField\nlumora.forms.BooleanField\nlumora.forms.NumberField\n"
    "lumora.forms.StampField\nlumora.forms.StringField\nlumora.forms.ExclusiveBooleanField\n"
    "lumora.forms.CurrencyField\n";

struct Read {
    std::vector<std::string> names;
    std::string errors;
};

// Copies names and messages out before the fields go. An unreadable count still leaves here as an
// exception.
Read readForm(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream errors;
    const zoq::platform::log::Capture quiet;  // the fields' own complaints
    const HandleVector<Field> fields = FormIO::readForm(in, errors);
    Read read{{}, errors.str()};
    for (std::int32_t i = 0; i < fields.size(); ++i) {
        read.names.push_back(fields.at(i)->name());
    }
    return read;
}

TEST(FormIOTest, RegistryKeepsItsOrder) {
    std::ostringstream keys;
    FormIO::showFields(keys);
    EXPECT_EQ(keys.str(), builtInKeys);

    // Reports the built-in class name, so className() cannot tell it from a StringField; the
    // dynamic_cast below can.
    struct UpperString : StringField {
        const char* className() const override { return "lumora.forms.StringField"; }
    };
    struct Replacement : FieldFactory {
        const char* className() const override { return "lumora.forms.StringField"; }
        Handle<Field> createField() const override { return makeHandle<UpperString>(); }
    } replacement;
    // The key is already registered. The new factory must take over its place, neither adding a
    // line nor moving the name.
    FormIO::registerField(replacement);
    std::ostringstream after;
    FormIO::showFields(after);
    EXPECT_EQ(after.str(), builtInKeys);
    std::istringstream entry("1 \"lumora.forms.StringField\" 1 0 0 0 1 1 \"S\" \"\" 0 0 5");
    std::ostringstream errors;
    const HandleVector<Field> fields = FormIO::readForm(entry, errors);
    ASSERT_EQ(fields.size(), 1);
    EXPECT_NE(dynamic_cast<UpperString*>(fields.at(0).get()), nullptr);
    // Other tests read this key too, and replacement is a local object, so the built-in factory
    // returns here.
    FormIO::registerField(StringFieldFactory::instance());
}

TEST(FormIOTest, TemplatesRoundTrip) {
    std::ostringstream empty;
    FormIO::writeForm(HandleVector<Field>(), empty);
    EXPECT_EQ(empty.str(), "0\n");
    EXPECT_TRUE(readForm(empty.str()).names.empty());

    HandleVector<Field> fields;
    fields.add(makeHandle<StringField>(12, 0, BoundingBox(0, 0, 5, 1), "Name", "", 30));
    fields.add(makeHandle<ExclusiveBooleanField>(-7, 1, BoundingBox(0, 2, 1, 3), "Yes", "0",
                                                 ExclusiveBooleanField::opensGroup));
    std::ostringstream text;
    FormIO::writeForm(fields, text);
    // The exact spacing is checked too: two spaces after the name and an empty line behind each
    // entry.
    EXPECT_EQ(text.str(),
              "2\n \"lumora.forms.StringField\" 12 0 0 0 5 1 \"Name\"  \"\" 0 0 30\n\n"
              " \"lumora.forms.ExclusiveBooleanField\" -7 1 0 2 1 3 \"Yes\"  \"0\" 0 0 0\n\n");
    const Read read = readForm(text.str());
    EXPECT_EQ(read.names, (std::vector<std::string>{"Name", "Yes"}));
    EXPECT_EQ(read.errors, "");

    // Without a count no field can be numbered, so the read throws instead of reporting per field.
    std::istringstream word("fields 1");
    std::ostringstream errors;
    try {
        FormIO::readForm(word, errors);
        FAIL() << "read";
    } catch (const IOException& e) {
        EXPECT_STREQ(e.what(), "Number of fields expected, not found");
    }
}

TEST(FormIOTest, BrokenEntriesAreReportedAndLeftOut) {
    // An entry that was consumed whole, like those with -1 or with y-values 2 and 1, leaves the
    // stream at the next class name, so B is still read. In the fourth case reading stops at x:
    // field 0 lacks an integer, field 1 finds no class name, and the rest is given up although B's
    // text follows. The last case claims 2147483647 fields; numbering starts at 0, so the skipped
    // range ends at 2147483646.
    const struct {
        const char* text;
        std::vector<std::string> names;
        const char* errors;
    } cases[] = {
        {"2 \"lumora.forms.Unknown\" \"lumora.forms.NumberField\" 4 0 0 0 1 1 \"N\" \"\" 0 0",
         {"N"},
         "Unable to read class name and create Field 0\n\tbecause unknown field class "
         "lumora.forms.Unknown\n"},
        {"2 \"lumora.forms.NumberField\" 4 0 0 0 1 1 \"A\" \"\" 0 -1 "
         "\"lumora.forms.NumberField\" 4 0 0 0 1 1 \"B\" \"\" 0 0",
         {"B"},
         "Unable to create Field 0, because Field::readField() wordlistContextlength < 0\n"},
        {"2 \"lumora.forms.NumberField\" 4 0 0 2 1 1 \"A\" \"\" 0 0 "
         "\"lumora.forms.NumberField\" 4 0 0 0 1 1 \"B\" \"\" 0 0",
         {"B"},
         "Unable to create Field 0, because BoundingBox in invalid state (y-values)\n"},
        {"3 \"lumora.forms.NumberField\" 4 x 0 0 1 1 \"A\" \"\" 0 0 "
         "\"lumora.forms.NumberField\" 4 0 0 0 1 1 \"B\" \"\" 0 0",
         {},
         "Unable to read class name and create Field 0\n\tbecause integer number expected, not "
         "found\n"
         "Unable to read class name and create Field 1\n\tbecause string expected, not found\n"
         "Unable to read Fields 2 to 2\n\tbecause the template cannot be read any further\n"},
        {"2147483647\n \"lumora.forms.StringField\" 12 0 1 x",
         {},
         "Unable to read class name and create Field 0\n\tbecause float number expected, not "
         "found\n"
         "Unable to read class name and create Field 1\n\tbecause string expected, not found\n"
         "Unable to read Fields 2 to 2147483646\n\tbecause the template cannot be read any "
         "further\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Read read = readForm(c.text);
        EXPECT_EQ(read.names, c.names);
        EXPECT_EQ(read.errors, c.errors);
    }
}

}  // namespace
}  // namespace Lumora
