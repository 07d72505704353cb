/*
 * Writes labelled notebooks with WriterV10, reads them back, and compares what the labels and
 * their index say before and after. Index entries are turned into one-line descriptions, so a
 * whole index can be compared as a list of strings, order included. Writing and reading use
 * separate aggregators, so the reader cannot lean on anything the writer kept. The second half
 * covers the size limit of a label's text, on both sides of it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/attributes/AppointmentAttribute.h"
#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/EmailAttribute.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/PhoneMsgAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/files/tests/InkFileFixtures.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"

namespace Lumora {
namespace {

// Everything an entry says, its own payload fields included.
std::string describe(const Handle<ScribbleAttributeIndexEntry>& entry) {
    std::string text = std::string(entry->getAttributeName()) + " p" +
                       std::to_string(entry->getPageNumber()) + " s" +
                       std::to_string(entry->getScribbleNumber()) + " t" +
                       std::to_string(entry->getTimestamp()) + " '" + entry->getText() + "'";
    // The to-do type is tried first so that priority and done are printed too; 'taxes' ends in
    // "d2000 pr5 done". A phone-message entry takes this branch as well, while an appointment
    // falls to the one that prints the date alone.
    if (const Handle<ToDoAttributeIndexEntry> toDo(entry); toDo) {
        text += " d" + std::to_string(toDo->getDate()) + " pr" +
                std::to_string(toDo->getPriority()) + (toDo->isDone() ? " done" : "");
    } else if (const Handle<DatedLabelAttributeIndexEntry> dated(entry); dated) {
        text += " d" + std::to_string(dated->getDate());
    }
    if (const Handle<KeywordAttributeIndexEntry> keyword(entry); keyword) {
        text += keyword->isVerified() ? " verified" : " unverified";
    }
    return text;
}

std::vector<std::string> describeAll(const ScribbleAttributeIndex& index) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(index.size()));
    for (std::int32_t i = 0; i < index.size(); ++i) {
        out.push_back(describe(index.getEntryAt(i)));
    }
    return out;
}

TEST(LabelFileRoundTrip, NotebookIndexSurvivesAVersion11File) {
    InkArray<std::string> to;
    to.add("ann@example.org");
    // Timestamps run on from page to page while scribble numbers start again, so the first label
    // of the second page is expected as p1 s0 t3.
    PageSet notebook = test::labelledPageSet(
        "Notebook", {{makeHandle<AppointmentAttribute>("dentist", 1000),
                      makeHandle<ToDoAttribute>("taxes", 2000, 5, true)},
                     {makeHandle<PhoneMsgAttribute>("call Ann", 3000, 1, false),
                      makeHandle<EmailAttribute>(to, "hello", "see you"),
                      makeHandle<KeywordAttribute>("zoq", true)}});
    const ScribbleAttributeIndex index(notebook);
    const std::vector<std::string> expected = {
        "lumora.util.AppointmentAttribute p0 s0 t1 'dentist' d1000",
        "lumora.util.ToDoAttribute p0 s1 t2 'taxes' d2000 pr5 done",
        "lumora.util.PhoneMsgAttribute p1 s0 t3 'call Ann' d3000 pr1",
        "lumora.util.EmailAttribute p1 s1 t4 'see you'",
        "lumora.util.KeywordAttribute p1 s2 t5 'zoq' verified",
    };
    // Checked before anything is written, so that a later mismatch points to the file and not to
    // how the index was built.
    ASSERT_EQ(describeAll(index), expected);

    AttributesAggregator marshaller;
    const std::string file = test::write<WriterV10>(notebook, &marshaller);
    AttributesAggregator demarshaller;
    PageSet reopened = test::read(file, &demarshaller);
    ASSERT_EQ(reopened.pageCount(), 2);
    // Built anew from the pages that were read, so its entries are not the ones described above.
    const ScribbleAttributeIndex back(reopened);
    EXPECT_EQ(describeAll(back), expected);

    // The labels themselves came back through their factories.
    const Scribble email = reopened.pageAt(1).scribbleAt(1);
    const Handle<EmailAttribute> mail = EmailAttribute::getEmailAttribute(email);
    ASSERT_TRUE(mail);
    // Subject and recipients do not appear in the entry descriptions, so they are checked on the
    // label itself.
    EXPECT_EQ(mail->getSubject(), "hello");
    EXPECT_EQ(mail->getRecipients().at(0), "ann@example.org");
    EXPECT_TRUE(
        KeywordAttribute::getKeywordAttribute(reopened.pageAt(1).scribbleAt(2))->isVerified());
}

// A label whose text no stored string can hold fails the write with the
// reason, rather than leave a page that can no longer be read back; the
// longest text that fits reads back whole.
TEST(LabelFileRoundTrip, TextTooLongForTheFileFailsTheWrite) {
    // 65,535 is the largest length a two-byte count can express.
    const std::string longest(65535, 'a');
    // 64,000 bytes of UTF-8, but 96,000 stored: a character beyond 16 bits
    // is stored as a pair of 3-byte codes.
    std::string over;
    // 16,000 characters of four bytes make 64,000, which is below 65,535. A check on the plain
    // byte length would let this text through; the stored 6 bytes a character do not fit.
    for (int i = 0; i < 16000; ++i) {
        over += "\xF0\x9F\x98\x80";
    }
    // The first label is too long only once encoded, the second already is with 70,000 plain
    // bytes. They also belong to different classes, so the limit is not tied to one of them.
    for (const auto& label : std::vector<Handle<Attribute>>{
             makeHandle<KeywordAttribute>(over, true),
             makeHandle<ToDoAttribute>(std::string(70000, 'x'), 2000, 5, true)}) {
        SCOPED_TRACE(label->getAttributeName());
        const PageSet notebook = test::labelledPageSet("Notebook", {{label}});
        AttributesAggregator marshaller;
        // A try block rather than EXPECT_THROW, because the message is checked too. The failure
        // line is reached only when the write returns normally.
        try {
            test::write<WriterV10>(notebook, &marshaller);
            ADD_FAILURE() << "written";
        } catch (const TextTooLongException& e) {
            EXPECT_NE(std::string(e.what()).find("A label's text cannot be saved"),
                      std::string::npos)
                << e.what();
        }
    }
    const PageSet fits =
        test::labelledPageSet("Notebook", {{makeHandle<KeywordAttribute>(longest, true)}});
    AttributesAggregator marshaller;
    AttributesAggregator demarshaller;
    const PageSet back = test::read(test::write<WriterV10>(fits, &marshaller), &demarshaller);
    // Stops the test here if the page is missing, before pageAt(0) is used.
    ASSERT_EQ(back.pageCount(), 1);
    EXPECT_EQ(KeywordAttribute::getKeywordAttribute(back.pageAt(0).scribbleAt(0))->getText(),
              longest);
}

}  // namespace
}  // namespace Lumora
