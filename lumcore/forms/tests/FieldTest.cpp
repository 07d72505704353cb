/*
 * These tests drive the form field classes from outside: the registry of SQL type codes, the SQL
 * text a value turns into, the one-line text entry a field is written to and read from, and the
 * values recognised from ink. Entry tests feed string streams and compare either the result or the
 * exact failure message, so the wording of messages is part of what is checked. The ink tests at
 * the end run against a fake recogniser install whose call log shows which hints a field passed
 * on. Recognition state is shared by the process, so those tests clean it up when they finish.
 */
#include "lumcore/forms/Field.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lumcore/base/Exception.h"
#include "lumcore/forms/FormIO.h"
#include "lumcore/forms/tests/StreamCapture.h"
#include "lumcore/recognition/VornRecognizer.h"
#include "lumcore/recognition/tests/VornTestSupport.h"
#include "platform/log/Log.h"

namespace Lumora {
namespace {

using test::StreamCapture;

// Returns the message, so a missing exception shows up as a readable mismatch against "no
// exception". An exception not derived from Exception is not caught here and goes on to the test
// framework.
template <class Operation>
std::string failureOf(Operation&& operation) {
    try {
        operation();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "no exception";
}

TEST(FieldTest, TypeRegistry) {
    // The 22 matches the number of codes in the list compared further down: sixteen from -7 to 8,
    // then 12, 91, 92, 93, 605 and 1111.
    EXPECT_EQ(Field::_registerSQLtypes, 22);
    EXPECT_EQ(Field::getNumberOfType("VARCHAR"), 12);
    EXPECT_EQ(Field::getNameOfType(605), "CURRENCY");
    EXPECT_EQ(failureOf([] { Field::getNameOfType(9); }),
              "SQLtypesRegistry::nameOfRegisteredType() unregistered SQLtype");
    // Type names are matched with their case: "VARCHAR" gives 12, "varchar" is refused.
    EXPECT_EQ(failureOf([] { Field::getNumberOfType("varchar"); }),
              "SQLtypesRegistry::numberOfRegisteredType() unregistered SQLtype");

    SQLtypesEnumeration types = Field::getEnumeration();
    std::vector<int> codes;
    for (; types.hasMore(); types.advance()) {
        codes.push_back(types.getItem());
    }
    EXPECT_EQ(codes, (std::vector<int>{-7, -6, -5, -4, -3, -2, -1, 0,  1,  2,   3,
                                       4,  5,  6,  7,  8,  12, 91, 92, 93, 605, 1111}));
    // The loop left the enumeration past its last item. Reading there must throw for the code and
    // for the name, and restart() must make it usable again.
    EXPECT_EQ(failureOf([&] { types.getItem(); }),
              "SQLtypesRegistry::typeAt() unregistered SQLtype");
    EXPECT_EQ(failureOf([&] { types.getNameOfItem(); }),
              "SQLtypesRegistry::nameOfTypeAt() unregistered SQLtype");
    types.restart();
    EXPECT_EQ(types.getItem(), -7);
    EXPECT_EQ(types.getNameOfItem(), "BIT");
}

TEST(FieldTest, TypeTextAndSqlValues) {
    StringField text(12, 0, BoundingBox(0, 0, 1, 1), "Name", "", 40);
    EXPECT_EQ(text.typeAsString(), "VARCHAR(40)");
    // In order: type, a second number, four box corners, name, default value, alphabet, word
    // count, and last the length that a string field adds. Reading replaces both type and length,
    // so VARCHAR(40) becomes LONGVARCHAR(200).
    std::istringstream entry("-1 0 0 0 1 1 \"Name\" \"\" 0 0 200");
    text.readField(entry);
    EXPECT_EQ(text.typeAsString(), "LONGVARCHAR(200)");

    // A quote inside a quoted SQL value is doubled, or it would end the literal early.
    text.setValue(std::string("O'Neil"));
    EXPECT_EQ(text.sqlValue(), "'O''Neil'");
    text.setValue(std::string("Smith"));
    EXPECT_EQ(text.sqlValue(), "'Smith'");

    // The same value v'1 goes through each class. Currency, stamp and string fields quote it and
    // double the inner quote, while binary, boolean and number fields hand it out as it stands.
    const struct {
        Handle<Field> field;
        const char* type;
        const char* sql;
    } cases[] = {
        {makeHandle<BinaryField>(), "BINARY(0)", "v'1"},
        {makeHandle<BooleanField>(), "BIT", "v'1"},
        {makeHandle<ExclusiveBooleanField>(), "BIT", "v'1"},
        {makeHandle<CurrencyField>(), "CURRENCY", "'v''1'"},
        {makeHandle<NumberField>(), "INTEGER", "v'1"},
        {makeHandle<StampField>(), "DATE", "'v''1'"},
        {makeHandle<StringField>(), "CHAR(0)", "'v''1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->className());
        c.field->setValue(std::string("v'1"));
        EXPECT_EQ(c.field->typeAsString(), c.type);
        EXPECT_EQ(c.field->sqlValue(), c.sql);
    }
}

TEST(FieldTest, LengthsAndAlphabetsAreChecked) {
    // Lengths are checked at construction, and zero is refused just like a negative length.
    EXPECT_EQ(failureOf([] { StringField(12, 0, BoundingBox(), "n", "", 0); }),
              "StringField:: length <= 0");
    EXPECT_EQ(failureOf([] { BinaryField(-2, 0, BoundingBox(), "n", "", -1); }),
              "BinaryField:: length <= 0");
    NumberField number;
    // 0x53F has bits 0 to 5, 8 and 10 set. 0x40 is bit 6, which lies outside that set, and the
    // refused call must leave the earlier context in place.
    number.setAlphabetContext(0x53F);
    EXPECT_EQ(failureOf([&] { number.setAlphabetContext(0x40); }),
              "alphabet 64 invalid in Field::setAlphabetContext()");
    EXPECT_EQ(number.alphabetContext(), 0x53F);

    const std::string words[] = {"a", "b", "c"};
    number.setWordlistContext(words, 3);
    EXPECT_EQ(number.wordlistContext()[2], "c");
    // A count of zero drops the list, even with a non-null array, and the pointer becomes null
    // rather than pointing at an empty list.
    number.setWordlistContext(words, 0);
    EXPECT_EQ(number.wordlistContext(), nullptr);
    std::ostringstream out;
    // 1343 is 0x53F in decimal, followed by a word count of 0 and a trailing space before the line
    // end.
    out << number;
    EXPECT_EQ(out.str(), "4 0 0 0 0 0 \"\"  \"\" 1343 0 \n");
}

TEST(FieldTest, EntriesRoundTrip) {
    // An empty word and a word with a space can only come back intact because words are written in
    // quotes.
    const std::vector<std::string> words = {"red", "", "two words"};
    // The exact text is given for the classes that add a number of their own at the end: a length
    // of 30 or 8, or the group position, where closesGroup is written as 2. A null text means that
    // just the round trip is checked.
    const struct {
        Handle<Field> field;
        const char* text;
    } cases[] = {
        {makeHandle<StringField>(12, 1, BoundingBox(1.5f, 2, 3, 4.25f), "Name", "", 30),
         "12 1 1.5 2 3 4.25 \"Name\"  \"\" 3 3  \"red\"  \"\"  \"two words\" 30\n"},
        {makeHandle<BinaryField>(-3, 0, BoundingBox(0, 0, 1, 1), "Sig", "none", 8),
         "-3 0 0 0 1 1 \"Sig\"  \"none\" 3 3  \"red\"  \"\"  \"two words\" 8\n"},
        {makeHandle<ExclusiveBooleanField>(-7, 2, BoundingBox(0, 0, 1, 1), "Yes", "0",
                                           ExclusiveBooleanField::closesGroup),
         "-7 2 0 0 1 1 \"Yes\"  \"0\" 3 3  \"red\"  \"\"  \"two words\" 2\n"},
        {makeHandle<BooleanField>(-7, 0, BoundingBox(0, 0, 1, 1), "Tick", "0"), nullptr},
        {makeHandle<CurrencyField>(605, 0, BoundingBox(0, 0, 1, 1), "Amount", "0"), nullptr},
        {makeHandle<NumberField>(5, 0, BoundingBox(0, 0, 1, 1), "Count", "1"), nullptr},
        {makeHandle<StampField>(93, 0, BoundingBox(0, 0, 1, 1), "When", ""), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->className());
        c.field->setAlphabetContext(3);
        c.field->setWordlistContext(words);
        std::ostringstream out;
        c.field->writeField(out);
        if (c.text) {
            EXPECT_EQ(out.str(), c.text);
        }
        // Starts with the first registered class so that the handle is never null. The loop then
        // swaps in a field of the class whose key equals className().
        Handle<Field> read = FormIO::getEnumeration().value()->createField();
        for (auto e = FormIO::getEnumeration(); e.hasMore(); e.advance()) {
            if (e.key() == c.field->className()) {
                read = e.value()->createField();
            }
        }
        // Writing the field that was read must give the same text again, which covers each written
        // part without comparing members one by one.
        std::istringstream in(out.str());
        read->readField(in);
        std::ostringstream again;
        read->writeField(again);
        EXPECT_EQ(again.str(), out.str());
        EXPECT_EQ(read->typeAsString(), c.field->typeAsString());
        EXPECT_EQ(read->defaultValue(), c.field->defaultValue());
        EXPECT_EQ(read->wordlistContextLength(), 3);
    }
}

TEST(FieldTest, ReadingEntries) {
    // A string starts at the first quote, whatever stands before it, and runs to the next quote or
    // the end of input, line breaks included. A missing closing quote is accepted if something
    // follows the opening one, but a quote as the very last character is a failure.
    const struct {
        const char* input;
        const char* result;  // the string, or the failure
    } strings[] = {
        {"  \"\" rest", ""},
        {"junk \"a\nb\" rest", "a\nb"},
        {"\"unterminated", "unterminated"},
        {"no quote at all", "string expected, not found"},
        {"ends after \"", "string expected, not found"},
    };
    for (const auto& s : strings) {
        std::istringstream in(s.input);
        std::string result;
        try {
            result = FormIO::readString(in);
        } catch (const IOException& e) {
            result = e.getMessage();
        }
        EXPECT_EQ(result, s.result) << s.input;
    }

    std::istringstream word("abc");
    EXPECT_EQ(failureOf([&] { FormIO::readInt(word); }), "integer number expected, not found");
    EXPECT_EQ(failureOf([&] { FormIO::readFloat(word); }), "float number expected, not found");

    NumberField number;
    // Here the alphabet is 2 and the word count -1. Members are stored as they are read, so after
    // the exception the field already holds the new name and alphabet.
    std::istringstream negative("4 0 0 0 1 1 \"N\" \"d\" 2 -1");
    EXPECT_EQ(failureOf([&] { number.readField(negative); }),
              "Field::readField() wordlistContextlength < 0");
    EXPECT_EQ(number.name(), "N");
    EXPECT_EQ(number.alphabetContext(), 2);

    const struct {
        const char* input;
        const char* errors;
    } positions[] = {
        {"-7 0 0 0 1 1 \"E\" \"\" 0 0 5",
         "Invalid Position in form template for ExclusiveBooleanField\n"},
        {"-7 0 0 0 1 1 \"E\" \"\" 0 0", "Unable to read Position of ExclusiveBooleanField\n"},
        {"-7 0 0 0 1 1 \"E\" \"\" 0 0 1", ""},
    };
    for (const auto& p : positions) {
        ExclusiveBooleanField exclusive;
        // Begins at closesGroup (2), so the check below can tell a position set by reading from
        // one left over.
        exclusive.setPosition(ExclusiveBooleanField::closesGroup);
        std::istringstream in(p.input);
        const zoq::platform::log::Capture errors;
        exclusive.readField(in);
        EXPECT_EQ(errors.text(), p.errors);
        // A bad or missing position is logged, not thrown, and sets the position to 0. An empty
        // expected log means that the 1 in the entry was taken.
        EXPECT_EQ(exclusive.getPosition(), p.errors[0] ? 0 : 1);
    }

    StringField text(12, 0, BoundingBox(), "n", "", 30);
    // An unreadable length is also just logged, but unlike the position it keeps its earlier
    // value, here the 30 from the constructor.
    std::istringstream noLength("12 0 0 0 1 1 \"S\" \"\" 0 0 x");
    const zoq::platform::log::Capture errors;
    text.readField(noLength);
    EXPECT_EQ(errors.text(), "Unable to read length of string field \n");
    EXPECT_EQ(text.length(), 30);
}

class FieldRecognitionTest : public ::testing::Test {
protected:
    // This body runs before the member vorn is destroyed, so recognition is shut down while the
    // fake install still exists.
    ~FieldRecognitionTest() override { Recognition::cleanUp(); }

    test::FakeVornInstall vorn{FAKE_VORN};
};

TEST_F(FieldRecognitionTest, ValuesFromInk) {
    InkArray<Scribble> none;
    NumberField number(4, 0, BoundingBox(), "N", "7");
    // Without ink a number field falls back to its default value "7" and a tick box to "0". A
    // binary field still asks the recogniser and takes its answer.
    number.setValue(none);
    EXPECT_EQ(number.value(), "7");
    BooleanField tick;
    tick.setValue(none);
    EXPECT_EQ(tick.value(), "0");
    vorn.results({"bin"});
    BinaryField binary;
    binary.setValue(none);
    EXPECT_EQ(binary.value(), "bin");

    InkArray<Scribble> ink;
    ink.add(test::scribbleThrough({{1, 1}}));
    tick.setValue(ink);
    EXPECT_EQ(tick.value(), "1");

    const std::vector<std::string> words = {"a", "b", "c"};
    // An alphabet takes precedence: with 4 set, the word list is not passed on. With alphabet 0
    // the words go into a list of their own, and with neither hint no such call is made.
    const struct {
        int alphabet;
        bool words;
        const char* calls;
    } cases[] = {
        {4, true, "SetAlphabetHRC 100 4\nEnableSystemDictionaryHRC 100 1\n"},
        {0, true,
         "EnableSystemDictionaryHRC 100 1\nCreateHWL 2 -> 101\nAddWordsHWL 101 a\n"
         "AddWordsHWL 101 b\nAddWordsHWL 101 c\nSetWordlistHRC 100 101\n"
         "SetWordlistCoercionHRC 100 2\n"},
        {0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        // Twice: the hints do not pile up.
        for (int round = 0; round < 2; ++round) {
            StringField text(12, 0, BoundingBox(), "S", "", 30);
            vorn.reset();
            vorn.results({"ok"});
            text.setAlphabetContext(c.alphabet);
            if (c.words) {
                text.setWordlistContext(words);
            }
            text.setValue(ink);
            EXPECT_EQ(text.value(), "ok");
            std::string calls;
            std::istringstream log(vorn.log());
            for (std::string line; std::getline(log, line);) {
                // "SetWordlistCoercionHRC" contains none of the three searched words, hence the
                // extra test for the beginning of the line.
                if (line.find("Alphabet") != std::string::npos ||
                    line.find("Dictionary") != std::string::npos ||
                    line.find("HWL") != std::string::npos || line.rfind("SetWordlist", 0) == 0) {
                    // Detaching and destroying a list is clean-up, not a hint, so those lines are
                    // left out. "SetWordlistHRC 100 101" stays, because its last number does not
                    // begin with 0.
                    if (line.rfind("SetWordlistHRC 100 0", 0) != 0 &&
                        line.rfind("DestroyHWL", 0) != 0) {
                        calls += line + "\n";
                    }
                }
            }
            EXPECT_EQ(calls, c.calls);
        }
    }
}

TEST(FieldRecognitionFailureTest, FailuresAreReportedAndTheValueStays) {
    zoq::test::TempDir emptyRoot;
    zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", emptyRoot.path().string());
    // Drops any recogniser set up by an earlier test; otherwise the empty install root might never
    // be looked at.
    Recognition::cleanUp();
    InkArray<Scribble> ink;
    ink.add(test::scribbleThrough({{1, 1}}));
    StringField text(12, 0, BoundingBox(), "S", "", 30);
    text.setValue(std::string("before"));
    {
        const zoq::platform::log::Capture errors;
        text.setValue(ink);
        EXPECT_EQ(errors.text(), "VORN: initialization failed\n");
    }
    EXPECT_EQ(text.value(), "before");
    BinaryField binary;
    binary.setValue(std::string("kept"));
    {
        // The binary field reports the same failure on std::cout and without a line end, whereas
        // the string field above goes through the log.
        const StreamCapture out(std::cout);
        binary.setValue(ink);
        EXPECT_EQ(out.text(), "VORN: initialization failed");
    }
    EXPECT_EQ(binary.value(), "kept");
    Recognition::cleanUp();
}

}  // namespace
}  // namespace Lumora
