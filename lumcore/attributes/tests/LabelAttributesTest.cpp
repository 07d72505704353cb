/*
 * Checks label attributes from their byte payloads up to their behaviour on a page. Payloads are
 * spelled as hex strings, written from attributes built in the test or read into existing ones, so
 * a change in field order or width shows up as a byte difference. Index entries come from the
 * registered factories, are filled from attributes, and are turned back into attributes by the
 * class factories. The page tests put labels on ink scribbles through the static add, edit and
 * remove helpers, then look at the page, the label and the notices a listener recorded.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "lumcore/attributes/AppointmentAttribute.h"
#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/EmailAttribute.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/PhoneMsgAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/attributes/tests/HexBytes.h"
#include "lumcore/attributes/tests/InkScribble.h"
#include "lumcore/base/Exception.h"
#include "lumcore/base/Listener.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

using test::hex;
using test::hexOf;
using test::inkScribble;

// Big-endian 64-bit 1000 (0x03E8). Tests pair it with a date of 1, because dates are held in
// seconds but stored in milliseconds.
constexpr const char* oneSecond = "00 00 00 00 00 00 03 E8";

// What a read throws, as "<kind>: <message>".
std::string kindAndMessageOf(const std::function<void()>& read) {
    // The prefix records which handler ran, so a test can tell a wrapped error from a plain
    // IOException although both messages may end in the same words. An exception of another type
    // passes through and fails the calling test.
    try {
        read();
    } catch (const AttributeCreationException& e) {
        return "creation: " + e.getMessage();
    } catch (const IOException& e) {
        return "io: " + e.getMessage();
    }
    return "nothing thrown";
}

// The scribble is a blank one made for this call, so the bytes compared come from the attribute
// and not from ink or other labels.
Bytes payloadOf(AggregatableAttribute& attribute) {
    Scribble scribble;
    return attribute.marshall(scribble);
}

// Reads from offset 0 into an attribute that already exists. A test can therefore pass one with
// old values and see whether the read replaces them.
void readInto(AggregatableAttribute& attribute, const std::string& bytes) {
    Scribble scribble;
    attribute.demarshall(hex(bytes), 0, scribble);
}

struct PayloadCase {
    const char* name;
    std::function<Handle<AggregatableAttribute>()> make;
    std::string bytes;
};

// Text is stored as a two-byte length and its bytes, a date as eight bytes, priority and done as
// one byte each. The to-do row shows it: 00 01 61 is "a", then the date, then 03 for the priority
// and 01 for done. A display mode follows at the end, 01 for scribble or 02 for text, and is left
// out when it is the default; keywords differ.
TEST(LabelPayload, WrittenBytes) {
    const std::vector<PayloadCase> cases = {
        {"default appointment has no mode byte",
         [] { return makeHandle<AppointmentAttribute>("", 1); }, std::string("00 00 ") + oneSecond},
        {"appointment shown as text",
         [] {
             auto a = makeHandle<AppointmentAttribute>("a", 1);
             a->setTextDisplayMode();
             return Handle<AggregatableAttribute>(a);
         },
         std::string("00 01 61 ") + oneSecond + " 02"},
        {"to-do", [] { return makeHandle<ToDoAttribute>("a", 1, 3, true); },
         std::string("00 01 61 ") + oneSecond + " 03 01"},
        {"phone message shown as scribble",
         [] {
             // A priority of -1 takes a single byte and so appears as FF, followed by 00 for not
             // done and 01 for the scribble mode.
             auto m = makeHandle<PhoneMsgAttribute>("a", 1, -1, false);
             m->setScribbleDisplayMode();
             return Handle<AggregatableAttribute>(m);
         },
         std::string("00 01 61 ") + oneSecond + " FF 00 01"},
        {"e-mail",
         [] {
             // The body comes first (74 is "t"), then the subject (73 is "s"), then a four-byte
             // recipient count of 2 and the recipients with their own two-byte lengths. The two
             // addresses differ in length, so a wrong length would shift the bytes after it.
             InkArray<std::string> to;
             to.add("x");
             to.add("yz");
             return makeHandle<EmailAttribute>(to, "s", "t");
         },
         "00 01 74 00 01 73 00 00 00 02 00 01 78 00 02 79 7A"},
        {"default e-mail", [] { return makeHandle<EmailAttribute>(); },
         "00 00 00 0A 4E 6F 20 53 75 62 6A 65 63 74 00 00 00 00"},
        {"keyword always writes its mode", [] { return makeHandle<KeywordAttribute>("k"); },
         "00 01 6B 00 00"},
        {"verified keyword shown as text",
         [] {
             // A keyword's mode byte stands before its verified flag, here 02 and then 01. It is
             // written even when it is the default 00, since a reader takes the first byte after
             // the text as the mode and would otherwise mistake the flag for it.
             auto k = makeHandle<KeywordAttribute>("k", true);
             k->setTextDisplayMode();
             return Handle<AggregatableAttribute>(k);
         },
         "00 01 6B 02 01"},
    };
    for (const auto& c : cases) {
        // The handle that make returns lives until the whole expression ends, so the reference
        // passed to payloadOf stays valid while the bytes are produced.
        EXPECT_EQ(hexOf(payloadOf(*c.make())), c.bytes) << c.name;
    }
}

TEST(LabelPayload, ReadBack) {
    AppointmentAttribute appointment;
    // A payload that ends right after the date is complete: the missing mode byte means the
    // default mode, matching what the writer leaves out. The second read, into the same object,
    // adds 01 and switches it to scribble.
    readInto(appointment, std::string("00 01 61 ") + oneSecond);
    EXPECT_EQ(appointment.getText(), "a");
    EXPECT_EQ(appointment.getDate(), 1);
    EXPECT_TRUE(appointment.isShowingDefault());
    readInto(appointment, std::string("00 01 61 ") + oneSecond + " 01");
    EXPECT_TRUE(appointment.isShowingScribble());

    PhoneMsgAttribute message;
    // After an empty text and the date come priority 05, done 01 and mode 02.
    readInto(message, std::string("00 00 ") + oneSecond + " 05 01 02");
    EXPECT_EQ(message.getPriority(), 5);
    EXPECT_TRUE(message.isDone());
    EXPECT_TRUE(message.isShowingText());

    // Starts with old values in its fields so that the empty subject below proves the read
    // overwrote them, rather than leaving a field that was blank from the start.
    EmailAttribute email("old", "old", "old");
    readInto(email, "00 01 74 00 00 00 00 00 02 00 01 78 00 02 79 7A 01");
    EXPECT_EQ(email.getSubject(), "");
    ASSERT_EQ(email.getRecipients().size(), 2);
    EXPECT_EQ(email.getRecipients().at(1), "yz");
    EXPECT_TRUE(email.isShowingScribble());
    // The count FF FF FF FF is -1 as a signed number. It is read as no recipients, and the two
    // left by the previous read are gone.
    readInto(email, "00 00 00 01 73 FF FF FF FF");
    EXPECT_EQ(email.getRecipients().size(), 0);

    struct KeywordCase {
        const char* bytes;
        bool verified;
        LabelAttribute::DisplayMode mode;
    };
    // Both bytes after a keyword's text may be missing. Without the flag the keyword counts as
    // verified, with or without a mode byte; an explicit 00 in second place, as in 01 00, makes it
    // unverified.
    for (const KeywordCase& c :
         {KeywordCase{"00 01 6B", true, LabelAttribute::defaultMode},
          KeywordCase{"00 01 6B 02", true, LabelAttribute::textMode},
          KeywordCase{"00 01 6B 01 00", false, LabelAttribute::scribbleMode},
          KeywordCase{"00 01 6B 00 01", true, LabelAttribute::defaultMode}}) {
        KeywordAttribute keyword;
        readInto(keyword, c.bytes);
        EXPECT_EQ(keyword.getText(), "k") << c.bytes;
        EXPECT_EQ(keyword.isVerified(), c.verified) << c.bytes;
        EXPECT_EQ(keyword.getDisplayMode(), c.mode) << c.bytes;
    }
}

// To-do and e-mail reads let the IOException out as it is, while appointment and keyword reads
// wrap it in an AttributeCreationException that names the class. Whole messages are compared, so
// even the spelling counts: "demarshaling" for the appointment, "demarshalling" for the keyword.
TEST(LabelPayload, DamagedPayloadsGiveTheDocumentedErrors) {
    ToDoAttribute toDo;
    // The priority 03 is there but the done byte is not. Unlike the mode, the done flag of a to-do
    // may not be left out.
    EXPECT_EQ(
        kindAndMessageOf([&] { readInto(toDo, std::string("00 01 61 ") + oneSecond + " 03"); }),
        "io: end of file");
    AppointmentAttribute appointment;
    // Stops after three of the eight date bytes.
    EXPECT_EQ(kindAndMessageOf([&] { readInto(appointment, "00 01 61 00 00 00"); }),
              "creation: Error in demarshaling lumora.util.AppointmentAttribute: end of file");
    KeywordAttribute keyword;
    // One byte is half of the two-byte text length, so the read fails before any text.
    EXPECT_EQ(kindAndMessageOf([&] { readInto(keyword, "00"); }),
              "creation: Error in demarshalling lumora.util.KeywordAttribute: end of file");
    // A count far beyond the payload stops at its end instead of reserving.
    EmailAttribute email;
    // The count is 2,147,483,647, the largest a signed 32-bit number holds, yet a single
    // recipient, "x", follows it.
    EXPECT_EQ(kindAndMessageOf([&] { readInto(email, "00 00 00 00 7F FF FF FF 00 01 78"); }),
              "io: end of file");
    // The body is empty, and the subject promises one byte that is not there.
    EXPECT_EQ(kindAndMessageOf([&] { readInto(email, "00 00 00 01"); }), "io: end of file");
}

TEST(LabelDefaults, ConstructorsAndClones) {
    // Taken before the to-do is built, so its date can be equal or later but not earlier. Testing
    // for equality would fail whenever the clock moved to the next second in between.
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    ToDoAttribute toDo;
    EXPECT_EQ(toDo.getPriority(), 2);
    EXPECT_FALSE(toDo.isDone());
    EXPECT_GE(toDo.getDate(), now);
    EXPECT_EQ(PhoneMsgAttribute("m", 4).getPriority(), 2);
    EXPECT_EQ(EmailAttribute().getSubject(), "No Subject");
    EXPECT_EQ(EmailAttribute("to", "", "t").getRecipients().size(), 1);
    // A keyword built from its text alone is unverified, the opposite of one read from a payload
    // without the flag.
    EXPECT_FALSE(KeywordAttribute("k").isVerified());

    // The values 9 and 7 differ from the defaults, so a clone that built a fresh to-do would be
    // noticed. The text mode is set to show what is not copied: the clone returns to the default
    // mode.
    ToDoAttribute shown("t", 9, 7, true);
    shown.setTextDisplayMode();
    const Handle<ToDoAttribute> copy(shown.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getDate(), 9);
    EXPECT_EQ(copy->getPriority(), 7);
    EXPECT_TRUE(copy->isDone());
    EXPECT_TRUE(copy->isShowingDefault());
    KeywordAttribute keyword("k", true);
    keyword.setScribbleDisplayMode();
    // The deep clone follows the same rule: the verified flag is carried over, the display mode is
    // not.
    const Handle<KeywordAttribute> keywordCopy(keyword.deepclone());
    EXPECT_TRUE(keywordCopy->isVerified());
    EXPECT_TRUE(keywordCopy->isShowingDefault());
    // Wrapped in a std::string so that the characters are compared; two const char* operands would
    // be compared as addresses.
    EXPECT_EQ(std::string(PhoneMsgAttribute().clone()->getAttributeName()),
              PhoneMsgAttribute::className);
}

// There are two lookups by class name, one for the factory that makes attributes and one for the
// factory that makes index entries. The name reported by the result is compared with the key as
// well, so a class registered under another class's name also fails.
TEST(LabelRegistration, EveryLabelClassHasBothFactories) {
    for (const char* key :
         {AppointmentAttribute::className, ToDoAttribute::className, PhoneMsgAttribute::className,
          EmailAttribute::className, KeywordAttribute::className}) {
        AggregatableAttributeFactory* factory = AttributesAggregator::findFactory(key);
        ASSERT_NE(factory, nullptr) << key;
        EXPECT_STREQ(factory->createAttribute()->getAttributeName(), key);
        ScribbleAttributeIndexEntryFactory* entries =
            ScribbleAttributeIndexValue::findIndexEntry(key);
        ASSERT_NE(entries, nullptr) << key;
        EXPECT_STREQ(entries->getAttributeName(), key);
    }
}

// ---- index entries ----

template <class Entry>
Handle<Entry> entryOf(const char* key) {
    // The key must already be registered, because the lookup result is used at once. The
    // conversion gives an empty handle when the factory makes an entry of another type, which
    // callers can test for.
    return Handle<Entry>(
        ScribbleAttributeIndexValue::findIndexEntry(key)->createEntry(0, key, 1, 2, 3, ""));
}

TEST(LabelIndexEntry, PayloadsAndFields) {
    const PageSet none;
    auto toDo = entryOf<ToDoAttributeIndexEntry>(ToDoAttribute::className);
    ASSERT_TRUE(toDo);
    // A new entry starts at priority 0, not at the 2 a new to-do attribute gets, until it is
    // initialised or read.
    EXPECT_EQ(toDo->getPriority(), 0);
    EXPECT_FALSE(toDo->isDone());
    // A to-do entry also accepts a phone message and takes its text, date, priority and done flag.
    // The payload holds the date and the two bytes but no text.
    toDo->initializeEntry(makeHandle<PhoneMsgAttribute>("call", 1, 4, true), none);
    EXPECT_EQ(toDo->getText(), "call");
    EXPECT_EQ(hexOf(toDo->marshallEntry(none)), std::string(oneSecond) + " 04 01");
    // 07 D0 is 2000 milliseconds, read as a date of 2 seconds.
    toDo->demarshallEntry(hex("00 00 00 00 00 00 07 D0 09 00"), none);
    EXPECT_EQ(toDo->getDate(), 2);
    EXPECT_EQ(toDo->getPriority(), 9);
    EXPECT_FALSE(toDo->isDone());
    // Eight date bytes alone are too short, since the priority and done bytes must follow.
    EXPECT_EQ(kindAndMessageOf([&] { toDo->demarshallEntry(hex(oneSecond), none); }),
              "io: end of file");

    auto keyword = entryOf<KeywordAttributeIndexEntry>(KeywordAttribute::className);
    keyword->initializeEntry(makeHandle<KeywordAttribute>("k", false), none);
    EXPECT_EQ(keyword->getText(), "k");
    EXPECT_EQ(hexOf(keyword->marshallEntry(none)), "00");
    // An empty payload sets the flag to verified, as for a keyword attribute without its flag
    // byte. The entry was unverified until then, so the change comes from the read.
    keyword->demarshallEntry(Bytes(), none);
    EXPECT_TRUE(keyword->isVerified());
    keyword->demarshallEntry(hex("00"), none);
    EXPECT_FALSE(keyword->isVerified());

    auto email = entryOf<EmailAttributeIndexEntry>(EmailAttribute::className);
    email->initializeEntry(makeHandle<EmailAttribute>("x", "s", "body"), none);
    EXPECT_EQ(email->getText(), "body");
    // The body serves as the entry's text, and nothing else is stored: subject and recipients have
    // to be taken from the attribute itself.
    EXPECT_EQ(email->marshallEntry(none).length(), 0U);

    auto appointment = entryOf<AppointmentAttributeIndexEntry>(AppointmentAttribute::className);
    appointment->initializeEntry(makeHandle<AppointmentAttribute>("meet", 1), none);
    EXPECT_EQ(hexOf(appointment->marshallEntry(none)), oneSecond);

    EXPECT_TRUE(entryOf<PhoneMsgAttributeIndexEntry>(PhoneMsgAttribute::className));
}

TEST(LabelIndexEntry, CreateAttributeFromEntry) {
    const PageSet none;
    auto toDoEntry = entryOf<ToDoAttributeIndexEntry>(ToDoAttribute::className);
    // The entries get different dates and priorities (5 and 6, 7 and 8), so a value taken from the
    // wrong entry is visible in the table below.
    toDoEntry->initializeEntry(makeHandle<ToDoAttribute>("t", 5, 6, true), none);
    auto messageEntry = entryOf<PhoneMsgAttributeIndexEntry>(PhoneMsgAttribute::className);
    messageEntry->initializeEntry(makeHandle<PhoneMsgAttribute>("m", 7, 8, false), none);
    auto keywordEntry = entryOf<KeywordAttributeIndexEntry>(KeywordAttribute::className);
    keywordEntry->initializeEntry(makeHandle<KeywordAttribute>("k", true), none);

    struct Case {
        IndexedAggregatableAttributeFactory& factory;
        Handle<ScribbleAttributeIndexEntry> entry;
        const char* className;
        std::string text;
        std::int64_t date;  // -1: not dated or not checked
        // -1 in the keyword rows, where the conversion to a to-do handle is expected to give
        // nothing to compare.
        int priority;
    };
    // Pairs factories with matching, foreign and empty entries. An entry the factory cannot use
    // still yields an attribute of the factory's class, with empty text and, for the to-do
    // classes, priority 2. The relation runs one way: the to-do factory reads a phone-message
    // entry, but the phone-message factory treats a plain to-do entry as foreign.
    const std::vector<Case> cases = {
        {ToDoAttribute::factory, toDoEntry, ToDoAttribute::className, "t", 5, 6},
        // A phone-message entry is a to-do entry.
        {ToDoAttribute::factory, messageEntry, ToDoAttribute::className, "m", 7, 8},
        {PhoneMsgAttribute::factory, messageEntry, PhoneMsgAttribute::className, "m", 7, 8},
        {PhoneMsgAttribute::factory, toDoEntry, PhoneMsgAttribute::className, "", -1, 2},
        {KeywordAttribute::factory, keywordEntry, KeywordAttribute::className, "k", -1, -1},
        {KeywordAttribute::factory, toDoEntry, KeywordAttribute::className, "", -1, -1},
        {ToDoAttribute::factory, Handle<ScribbleAttributeIndexEntry>(), ToDoAttribute::className,
         "", -1, 2},
    };
    for (const Case& c : cases) {
        const Handle<AggregatableAttribute> made = c.factory.createAttributeFromEntry(c.entry);
        ASSERT_TRUE(made);
        EXPECT_STREQ(made->getAttributeName(), c.className);
        EXPECT_EQ(Handle<TextAttribute>(made)->getText(), c.text) << c.className;
        if (const Handle<ToDoAttribute> toDo(made); toDo) {
            // A to-do built with defaults is dated from the clock, so there is no fixed number to
            // expect in those rows.
            if (c.date >= 0) {
                EXPECT_EQ(toDo->getDate(), c.date);
            }
            EXPECT_EQ(toDo->getPriority(), c.priority);
        }
    }
    // The verified flag has no column in the table. It must come through from a keyword entry and
    // be false when the entry is foreign.
    EXPECT_TRUE(
        Handle<KeywordAttribute>(KeywordAttribute::factory.createAttributeFromEntry(keywordEntry))
            ->isVerified());
    EXPECT_FALSE(
        Handle<KeywordAttribute>(KeywordAttribute::factory.createAttributeFromEntry(toDoEntry))
            ->isVerified());
}

// ---- helpers on pages ----

class RecordingPageListener : public PageListener {
public:
    // The callbacks append to one shared vector, so it keeps the order of notices across kinds.
    // Tests clear it to look at a single step.
    void updateAttributeChanged(const Page&) override { notices.push_back("attributes"); }
    void updateScribbleAdded(const Page&, const Scribble&) override { notices.push_back("added"); }
    void updateScribbleDeleted(const Page&, const Scribble&, std::int32_t index) override {
        notices.push_back("deleted " + std::to_string(index));
    }
    void updateScribbleAttributeChanged(const Page&, const Scribble&) override {
        notices.push_back("changed");
    }
    std::vector<std::string> notices;
};

// A page with one ink scribble, and that scribble in an array of its own.
struct OneScribblePage {
    explicit OneScribblePage(std::int64_t time);
    Page page;
    InkArray<Scribble> group;
};

// The same scribble goes into both the group and the page, because the add helpers are given
// scribbles that already stand on the page.
OneScribblePage::OneScribblePage(std::int64_t time) {
    group.add(inkScribble(time));
    page.addScribble(group.at(0));
}

struct PageFixture : ::testing::Test {
    // The listener joins after the two scribbles, so the setup leaves no notices behind. As a
    // member with an initialiser it already exists when this body runs.
    PageFixture() {
        page.addScribble(inkScribble(1));
        page.addScribble(inkScribble(2));
        page.addListener(listener);
    }
    InkArray<Scribble> all() const { return page.scribbles(); }

    Page page;
    Handle<RecordingPageListener> listener = makeHandle<RecordingPageListener>();
};

TEST_F(PageFixture, AddEditRemoveToDo) {
    // Labelling a group puts one labelled scribble in place of its members, so the count falls
    // from 2 to 1. The returned scribble equals the one now on the page.
    const Scribble labelled = ToDoAttribute::addAttributeTo(page, all(), "call", 100, 3, false);
    ASSERT_EQ(page.scribbleCount(), 1);
    EXPECT_EQ(page.scribbleAt(0), labelled);
    listener->notices.clear();

    // For a to-do, date 0 and keepPriority mean "leave as it is": 100 and 3 stay, while text and
    // done change. The edit is reported as one change, with no deletion or addition.
    ToDoAttribute::editAttributeOn(page, labelled, "call back", 0, ToDoAttribute::keepPriority,
                                   true);
    Handle<ToDoAttribute> toDo = ToDoAttribute::getToDoAttribute(labelled);
    EXPECT_EQ(toDo->getText(), "call back");
    EXPECT_EQ(toDo->getDate(), 100);
    EXPECT_EQ(toDo->getPriority(), 3);
    EXPECT_TRUE(toDo->isDone());
    EXPECT_EQ(listener->notices, std::vector<std::string>{"changed"});

    // Another class's edit, and a removal of a label the scribble lacks, do nothing.
    listener->notices.clear();
    PhoneMsgAttribute::editAttributeOn(page, labelled, "x", 1, 1, true);
    EXPECT_EQ(PhoneMsgAttribute::removeAttributeFrom(page, labelled).size(), 0);
    EXPECT_TRUE(listener->notices.empty());
    EXPECT_EQ(page.scribbleCount(), 1);

    // Removing the label brings the two original scribbles back to the page and returns them; the
    // labelled scribble no longer yields a to-do.
    const InkArray<Scribble> restored = ToDoAttribute::removeAttributeFrom(page, labelled);
    EXPECT_EQ(restored.size(), 2);
    EXPECT_EQ(page.scribbleCount(), 2);
    EXPECT_FALSE(ToDoAttribute::getToDoAttribute(labelled));
}

TEST_F(PageFixture, EditRulesPerClass) {
    const Scribble message = PhoneMsgAttribute::addAttributeTo(page, all(), "m", 100, 3, false);
    auto old = PhoneMsgAttribute::getPhoneMsgAttribute(message);
    old->setTextDisplayMode();
    // A phone message takes the values literally: date 0 is stored as 0, where a to-do would keep
    // its old date. The edit also drops the text mode set just before.
    PhoneMsgAttribute::editAttributeOn(page, message, "n", 0, 127, true);
    auto edited = PhoneMsgAttribute::getPhoneMsgAttribute(message);
    EXPECT_EQ(edited->getDate(), 0);
    EXPECT_EQ(edited->getPriority(), 127);
    EXPECT_TRUE(edited->isShowingDefault());
    // Lookups are exact: a phone message is no to-do.
    EXPECT_FALSE(ToDoAttribute::getToDoAttribute(message));

    OneScribblePage second(3);
    Page& other = second.page;
    const Scribble keyword = KeywordAttribute::addAttributeTo(other, second.group, "k");
    // Set first so that the false below is a result of the edit: new text makes the keyword
    // unverified again.
    KeywordAttribute::getKeywordAttribute(keyword)->setVerified(true);
    KeywordAttribute::editAttributeOn(other, keyword, "q");
    EXPECT_EQ(KeywordAttribute::getKeywordAttribute(keyword)->getText(), "q");
    EXPECT_FALSE(KeywordAttribute::getKeywordAttribute(keyword)->isVerified());

    OneScribblePage thirdPage(4);
    Page& third = thirdPage.page;
    const Scribble appointment =
        AppointmentAttribute::addAttributeTo(third, thirdPage.group, "a", 50);
    // Appointments treat date 0 as "keep", so 50 stays until the second edit passes 60.
    AppointmentAttribute::editAttributeOn(third, appointment, "b", 0);
    EXPECT_EQ(AppointmentAttribute::getAppointmentAttribute(appointment)->getDate(), 50);
    AppointmentAttribute::editAttributeOn(third, appointment, "b", 60);
    EXPECT_EQ(AppointmentAttribute::getAppointmentAttribute(appointment)->getDate(), 60);

    OneScribblePage fourthPage(5);
    Page& fourth = fourthPage.page;
    InkArray<std::string> to;
    to.add("x");
    const Scribble email =
        EmailAttribute::addAttributeTo(fourth, fourthPage.group, to, "s", "body");
    // An empty recipient list is taken as the new value and clears the old one, unlike a zero date
    // for an appointment.
    EmailAttribute::editAttributeOn(fourth, email, InkArray<std::string>(), "t", "b2");
    EXPECT_EQ(EmailAttribute::getEmailAttribute(email)->getRecipients().size(), 0);
    EXPECT_EQ(EmailAttribute::getEmailAttribute(email)->getSubject(), "t");
    // The label was put on a group of one, so removing it gives one scribble back.
    EXPECT_EQ(EmailAttribute::removeAttributeFrom(fourth, email).size(), 1);
}

}  // namespace
}  // namespace Lumora
