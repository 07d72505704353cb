/*
 * Checks that each exception class can be caught through its bases without losing its message. The
 * two templates do the work: expectFamily() builds an exception from both kinds of text, copies it
 * and hands the copy to expectCaughtAs() once for each base and once for std::exception. A class
 * missing a listed base would escape the handler and fail the test. Constructors and assignments
 * of other shapes have a test of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "lumcore/base/Exception.h"

namespace Lumora {
namespace {

// Throws E and checks that a handler for Base catches it with the message.
template <class E, class Base>
void expectCaughtAs(const E& thrown) {
    try {
        throw thrown;
    } catch (const Base& e) {
        EXPECT_EQ(std::string(e.what()), thrown.getMessage());
        // std::exception has no getMessage(), so the call is compiled only for bases from the
        // library's own family.
        if constexpr (std::is_base_of_v<Exception, Base>) {
            EXPECT_EQ(e.getMessage(), thrown.getMessage());
        }
        return;
    }
}

template <class E, class... Bases>
void expectFamily(const char* message) {
    // Each class in the list has to offer both constructors, from a C string and from a
    // std::string, and has to be copyable, since throwing copies it.
    const E fromC(message);
    const E fromString{std::string(message)};
    const E copy(fromC);  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    EXPECT_EQ(copy.getMessage(), message);
    EXPECT_EQ(fromString.getMessage(), message);
    (expectCaughtAs<E, Bases>(copy), ...);
    expectCaughtAs<E, std::exception>(copy);
}

TEST(ExceptionTest, EveryClassIsCaughtByItsBases) {
    expectFamily<Exception, Exception>("plain");
    expectFamily<FieldException, Exception>("field");
    expectFamily<HashTableException, Exception>("table");
    expectFamily<KeyNotFoundException, HashTableException, Exception>("key");
    expectFamily<InkException, Exception>("ink");
    expectFamily<ScribbleAttributeIndexException, InkException, Exception>("index");
    expectFamily<IOException, Exception>("io");
    expectFamily<BitReaderException, IOException, Exception>("bits");
    expectFamily<UnsupportedAccessException, IOException, Exception>("access");
    expectFamily<RecognitionException, Exception>("recognition");
    expectFamily<InternalRecognitionException, RecognitionException, Exception>("internal");
    expectFamily<AttributeCreationException, Exception>("attribute");
    // An empty message stays empty and is not replaced by a default text.
    expectFamily<Exception, Exception>("");
}

TEST(ExceptionTest, SpecialConstructors) {
    // Without an argument this class supplies a message of its own.
    EXPECT_EQ(AttributeCreationException().getMessage(), "unknown");

    const SQLException sql(-1, "no table");
    SQLException copy(sql);
    EXPECT_EQ(copy.getReturnCode(), -1);
    // Assignment has to replace the return code along with the message: -1 becomes 7.
    copy = SQLException(7, std::string("other"));
    EXPECT_EQ(copy.getReturnCode(), 7);
    EXPECT_STREQ(copy.what(), "other");
    try {
        throw sql;
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "no table");
    }

    Exception a("a");
    const Exception b("b");
    a = b;
    Exception& self = a;
    // Self-assignment must keep the text, which is "b" since the assignment before.
    a = self;
    EXPECT_STREQ(a.what(), "b");
}

}  // namespace
}  // namespace Lumora
