/*
 * These tests drive the PC-side device classes against a notepad simulated in the same process,
 * and check the bytes sent and the failures raised. A SimulatorLink stands in for the connection:
 * it records each message, passes it to the simulator and lets a filter change or drop the answer
 * before the device reads it. The fixtures negotiate first and clear the record, so the counted
 * sends are those of the call under test. Other tests give raw bytes to the simulator. The 16-byte
 * header holds version, session id, type, and action or return code, big-endian.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>

#include "device/lumora/DeviceMessage.h"
#include "device/lumora/DuvAdedoz.h"
#include "device/lumora/FirmwareDevice.h"
#include "device/testsupport/TestNotepad.h"
#include "platform/bytes/ByteOrder.h"

using namespace Lumora;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Failure {
    int code = 0;
    std::string message;
};

// Runs f and turns a DuvAdedozException into a value, so that one expression can check code and
// message. Exceptions of other types pass through and fail the test.
template <typename F>
Failure failureOf(F&& f) {
    try {
        f();
    } catch (const DuvAdedozException& e) {
        return {e.getCode(), e.getMessage()};
    }
    // Code 0 with an empty message means that f returned normally.
    return {};
}

// A DuvAdedoz joined straight to a simulated notepad's core.
class ProtocolTest : public ::testing::Test {
protected:
    // Builds a new device over the same simulator; calling it again replaces the device, which is
    // how a test leaves a connection that is in error. The negotiation runs inside the DuvAdedoz
    // constructor and has to succeed whatever the fault, so faults such as "silence" show only in
    // later calls. The ASSERT leaves connect alone, not the test that called it.
    void connect(kxtest::NotepadFault fault = {}) {
        auto link = std::make_unique<kxtest::SimulatorLink>(simulator_);
        // The device takes ownership of the link, so this plain pointer is kept for setting
        // filters and reading sends. It is valid only until device_ is replaced.
        link_ = link.get();
        link_->filter = kxtest::faultFilter(fault);
        device_ = std::make_unique<DuvAdedoz>(50, std::move(link));
        ASSERT_EQ(device_->getStatus(), 0);
        link_->clearSent();
    }
    // Refers into the link's record, so copy the message if another one will be sent while it is
    // in use. At least one message must have been sent since the last clearSent.
    const Bytes& lastSent() const { return link_->sent().back(); }

    // The declaration order matters: simulator_ works on played_, and the link inside device_
    // works on simulator_. Members are destroyed in reverse, so the device goes first.
    DuvAdedozState played_;
    Simulator simulator_{played_, 0, std::make_unique<kxtest::IdleLink>()};
    kxtest::SimulatorLink* link_ = nullptr;
    std::unique_ptr<DuvAdedoz> device_;
};

}  // namespace

// The simulator answers 3 to types it does not play; these tests read what was sent.
const kxtest::NotepadFault kAcceptAll{kxtest::NotepadFault::RETURN_CODE, 0};

// Calls each verb once and compares the header and the four bytes after it. A plain verb is 20
// bytes: 16 of header, one value byte and three zero bytes. Longer ones add a body, so a menu verb
// is 20 + 4 for the count + 20 slots of 27 bytes = 564.
TEST_F(ProtocolTest, EachVerbHasItsTypeActionValueAndLength) {
    connect(kAcceptAll);
    struct Case {
        const char* name;
        std::function<void(DuvAdedoz&)> call;
        std::uint32_t type, action;
        std::uint8_t value;
        std::size_t length;
    };
    const Case cases[] = {
        {"state", [](DuvAdedoz& d) { d.getDuvAdedozState(); }, 2, 1, 0, 20},
        {"upload", [](DuvAdedoz& d) { d.upload(); }, 2, 2, 0, 20},
        {"clearFlash", [](DuvAdedoz& d) { d.clearFlash(); }, 2, 3, 0, 20},
        {"userName", [](DuvAdedoz& d) { d.setUserName("Ann"); }, 3, 4, 0, 564},
        {"rightMenu", [](DuvAdedoz& d) { d.setMenu(DeviceMenu(2), DuvAdedozState::RIGHT_MENU); }, 3,
         5, 1, 564},
        {"clock", [](DuvAdedoz& d) { d.setClock(); }, 4, 6, 0, 28},
        {"permitClock", [](DuvAdedoz& d) { d.setPermitClock(true); }, 2, 7, 1, 20},
        {"contrast", [](DuvAdedoz& d) { d.setContrast(20); }, 2, 8, 20, 20},
        {"beeper", [](DuvAdedoz& d) { d.setBeeper(false); }, 2, 9, 0, 20},
        {"tablet", [](DuvAdedoz& d) { d.setTabletMode(true); }, 2, 10, 1, 20},
        {"training", [](DuvAdedoz& d) { d.setTrainingMode(true); }, 2, 11, 1, 20},
        {"port", [](DuvAdedoz& d) { d.setPort(3); }, 2, 12, 3, 20},
        {"baud", [](DuvAdedoz& d) { d.setBaudRate(64); }, 2, 13, 64, 20},
        {"incUpload", [](DuvAdedoz& d) { d.incUpload(); }, 2, 15, 0, 20},
        {"uploadType", [](DuvAdedoz& d) { d.setUploadType(5); }, 2, 17, 5, 20},
        {"refreshLCD", [](DuvAdedoz& d) { d.refreshLCD(); }, 2, 18, 0, 20},
        {"changePad", [](DuvAdedoz& d) { d.changePad(); }, 2, 19, 0, 20},
        {"security", [](DuvAdedoz& d) { d.setSecurityState(true); }, 2, 20, 1, 20},
        {"advancePage", [](DuvAdedoz& d) { d.advancePage(); }, 2, 21, 0, 20},
        {"language", [](DuvAdedoz& d) { d.setLanguage(0x0409); }, 9, 25, 0, 24},
        {"priorPage", [](DuvAdedoz& d) { d.priorPage(); }, 2, 26, 0, 20},
        {"inkPresent", [](DuvAdedoz& d) { EXPECT_FALSE(d.isInkPresent()); }, 2, 27, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the size check below would count the sends of the earlier cases as well.
        link_->clearSent();
        c.call(*device_);
        ASSERT_EQ(link_->sent().size(), 1u);
        const Bytes& m = lastSent();
        ASSERT_EQ(m.size(), c.length);
        EXPECT_EQ(zoq::platform::getBe32(m.data()), 1u);
        // The PC sends its own session id. Answers are checked against the negotiated one, as
        // ChecksOfTheResponseInOrder shows.
        EXPECT_EQ(zoq::platform::getBe32(m.data() + 4), ownSessionId());
        EXPECT_EQ(zoq::platform::getBe32(m.data() + 8), c.type);
        EXPECT_EQ(zoq::platform::getBe32(m.data() + 12), c.action);
        EXPECT_EQ(m[16], c.value);
        EXPECT_EQ(Bytes(m.begin() + 17, m.begin() + 20), Bytes(3, 0));
    }
}

// Checks what follows the 20-byte verb part, body by body, for the verbs that carry more than one
// value.
TEST_F(ProtocolTest, VerbBodies) {
    connect(kAcceptAll);
    device_->setUserName("Ann");
    // A copy, because m is read again after later calls have added to the record.
    Bytes m = lastSent();
    EXPECT_EQ(zoq::platform::getBe32(m.data() + 20), 1u);  // one item, big-endian
    // The first slot starts after the 4-byte count, and its name after 9 more bytes. The name
    // takes 16 bytes and is filled with blanks, not zeros.
    EXPECT_EQ(std::string(m.begin() + 20 + 4 + 9, m.begin() + 20 + 4 + 25), "Ann             ");
    EXPECT_EQ(DeviceMenu::fromWire(m.data() + 20).getItem(1), DeviceMenuItem());
    EXPECT_EQ(played_.getUserName().getString(), "Ann");

    device_->setLanguage(0x0409);
    // Two big-endian bytes of language followed by two zero bytes bring the message to 24.
    EXPECT_EQ((Bytes(lastSent().begin() + 20, lastSent().end())), (Bytes{0x04, 0x09, 0, 0}));

    const std::string text = "abcdefghijklmnopqrstuvwxyz0123";  // 30 bytes
    device_->sendLCDmessage(7, text.data(), text.size());
    m = lastSent();
    EXPECT_EQ(m.size(), 48u);
    EXPECT_EQ(zoq::platform::getBe32(m.data() + 20), 0u);
    EXPECT_EQ(std::string(m.begin() + 24, m.begin() + 46), text.substr(0, 22));
    EXPECT_EQ(Bytes(m.begin() + 46, m.end()), Bytes(2, 0));
    device_->sendLCDmessage(2, "Café");
    m = lastSent();
    EXPECT_EQ(zoq::platform::getBe32(m.data() + 20), 2u);
    // The UTF-8 text becomes one byte per character on the wire, so é is 0xE9, and the unused rest
    // of the field starts with a zero.
    EXPECT_EQ((Bytes(m.begin() + 24, m.begin() + 29)), (Bytes{'C', 'a', 'f', 0xE9, 0}));

    Bytes bitmap(256);
    // The bytes 0 to 255 are all different, so a shifted or cut bitmap cannot compare equal.
    std::iota(bitmap.begin(), bitmap.end(), 0);
    // The wire order differs from the argument order: the fifth argument, 6, goes first, and 4, 5
    // and 1 follow the bitmap. The length is 20 + 1 + 8 + 16 + 256 + 3 = 304. Type and name are
    // filled with zeros here, unlike the name in a user name verb.
    device_->setMenuBitmap(BitmapMenuItem("My Item", "Ty", 4, 5, 6, 1, bitmap.data()));
    m = lastSent();
    ASSERT_EQ(m.size(), 304u);
    EXPECT_EQ(m[20], 6);
    EXPECT_EQ((Bytes(m.begin() + 21, m.begin() + 29)), (Bytes{'T', 'y', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(m.begin() + 29, m.begin() + 45),
              std::string("My Item") + std::string(9, '\0'));
    EXPECT_EQ(Bytes(m.begin() + 45, m.begin() + 301), bitmap);
    EXPECT_EQ((Bytes(m.begin() + 301, m.end())), (Bytes{4, 5, 1}));

    device_->setMessageBitmap(BitmapMessageItem(9, 2, 77, bitmap.data()));
    m = lastSent();
    // 20 + 2 leading bytes + 256 of bitmap + the size byte 77 + one last byte = 280.
    ASSERT_EQ(m.size(), 280u);
    EXPECT_EQ(m[20], 9);
    EXPECT_EQ(m[21], 2);
    EXPECT_EQ(Bytes(m.begin() + 22, m.begin() + 278), bitmap);
    EXPECT_EQ(m[278], 77);
}

TEST_F(ProtocolTest, ContrastChangesThePlayedStateAndReadsBack) {
    connect();
    device_->setContrast(20);
    EXPECT_EQ(played_.getContrast(), 20);
    // This read goes through the simulator again, so it shows the new value coming back over the
    // wire and not a copy held by the caller.
    EXPECT_EQ(device_->getDuvAdedozState().getContrast(), 20);
}

TEST_F(ProtocolTest, AStateWithTooManyMenuItemsIsRefused) {
    connect();
    // The offsets of the two menu counts in a state response: the 16-byte header, then 64 or 608
    // bytes into the state. The menus are 608 - 64 = 544 bytes apart, the size of one menu on the
    // wire. One more than the 20 slots must be refused for either menu.
    for (const std::size_t countAt : {16 + 64, 16 + 608}) {
        link_->filter = [countAt](const message::Header&, Bytes& r) {
            zoq::platform::putBe32(r.data() + countAt, 21);
            return true;
        };
        EXPECT_EQ(failureOf([this] { device_->getDuvAdedozState(); }).message,
                  "Attempt to demarshall DeviceMenu with too many items!");
    }
}

// setDuvAdedozState compares the wanted state with the one the device object keeps and sends a
// verb for each difference it handles. A state just read back therefore sends nothing.
TEST_F(ProtocolTest, SetStateSendsOnlyWhatDiffers) {
    connect();
    DuvAdedozState wanted = device_->getDuvAdedozState();
    link_->clearSent();
    device_->setDuvAdedozState(wanted);
    EXPECT_TRUE(link_->sent().empty());

    wanted.setContrast(3);
    wanted.setLanguage(7);  // never sent
    device_->setDuvAdedozState(wanted);
    ASSERT_EQ(link_->sent().size(), 1u);
    EXPECT_EQ(zoq::platform::getBe32(lastSent().data() + 12), 8u);
    EXPECT_EQ(lastSent()[16], 3);

    // The kept state is not changed, so the same call sends again; in order.
    link_->clearSent();
    wanted.setUserName("Bo");
    wanted.setUploadType(9);
    wanted.setMenu(DeviceMenu(1), DuvAdedozState::LEFT_MENU);
    device_->setDuvAdedozState(wanted);
    std::vector<std::uint32_t> actions;
    for (const Bytes& m : link_->sent()) {
        actions.push_back(zoq::platform::getBe32(m.data() + 12));
    }
    // The sends follow a fixed order, not the order of the setters above: menu 5, user name 4,
    // contrast 8, upload type 17. Contrast is there again because the kept state still has the old
    // value, and the changed language is still left out.
    EXPECT_EQ(actions, (std::vector<std::uint32_t>{5, 4, 8, 17}));
}

// Each case names a fault, the call that meets it, and the code, text and number of sends
// expected. Only silence is tried again, for three sends in all; an answer that arrives but is bad
// fails at once.
TEST_F(ProtocolTest, FaultsOfTheNotepad) {
    struct Case {
        const char* fault;
        std::function<void(DuvAdedoz&)> call;
        int code;
        std::string message;
        std::size_t sends;
    };
    const Case cases[] = {
        {"silence", [](DuvAdedoz& d) { d.upload(); }, 10, "Wait for partner's response timed out",
         3},
        {"version:2", [](DuvAdedoz& d) { d.upload(); }, 13, "Unknown software version 2 of partner",
         1},
        {"short:1167", [](DuvAdedoz& d) { d.getDuvAdedozState(); }, 1,
         "Received message length expected to be >= 1168; was 1167", 1},
        {"short:15", [](DuvAdedoz& d) { d.upload(); }, 1,
         "Received message length expected to be >= 16; was 15", 1},
        {"rc:5", [](DuvAdedoz& d) { d.setClock(); }, 16, "Clock setting disabled", 1},
        {"rc:4", [](DuvAdedoz& d) { d.setClock(); }, 15, "Response return code is 4", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        connect(kxtest::parseFault(c.fault));
        const Failure f = failureOf([&] { c.call(*device_); });
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.message, c.message);
        EXPECT_EQ(link_->sent().size(), c.sends);
    }
}

// Damages one header field of the answer at a time, then three together to show which check comes
// first. Only answers are changed, so the simulator still sees correct verbs.
TEST_F(ProtocolTest, ChecksOfTheResponseInOrder) {
    connect();
    const auto respondWith = [this](const std::function<void(Bytes&)>& change) {
        link_->filter = [change](const message::Header&, Bytes& r) {
            change(r);
            return true;
        };
        return failureOf([this] { device_->upload(); });
    };
    EXPECT_EQ(
        respondWith([](Bytes& r) { zoq::platform::putBe32(r.data() + 4, 77); }).message,
        "Incorrect session ID 77 of partner.  Expected " + std::to_string(negotiatedSessionId()));
    EXPECT_EQ(respondWith([](Bytes& r) { zoq::platform::putBe32(r.data() + 8, 2); }).message,
              "Received Message expected to be a Response, but was of type 2");
    // Version before session before type.
    const Failure first = respondWith([](Bytes& r) {
        zoq::platform::putBe32(r.data(), 3);
        zoq::platform::putBe32(r.data() + 4, 77);
        zoq::platform::putBe32(r.data() + 8, 2);
    });
    // All three fields are wrong, and code 13 is the version failure, so the version is checked
    // before the others.
    EXPECT_EQ(first.code, 13);
    // Return code 8: the notepad holds ink.
    link_->filter = kxtest::faultFilter(kxtest::parseFault("rc:8"));
    EXPECT_TRUE(device_->isInkPresent());
}

// A read that fails puts the port in an error state that lasts as long as the device object. A
// time-out does not, so the caller may go on with the same object.
TEST_F(ProtocolTest, AFailedReadOrWriteStopsTheConnection) {
    connect();
    link_->getResult = 1;
    EXPECT_EQ(failureOf([this] { device_->upload(); }).code, 4);
    link_->getResult = 0;
    // The link works again here, yet the call fails with code 2 in place of 4: the error state is
    // kept by the device and not asked of the link.
    const Failure again = failureOf([this] { device_->upload(); });
    EXPECT_EQ(again.code, 2);
    EXPECT_EQ(again.message,
              "Client protocol error:  PortInput::read attempted while object in error state");
    // isInkPresent answers true here and does not throw, so true from a stopped connection does
    // not prove that the notepad holds ink.
    EXPECT_TRUE(device_->isInkPresent());

    // A new device is needed, since the error state of the old one would hide the result 9.
    connect();
    link_->getResult = 9;
    EXPECT_EQ(failureOf([this] { device_->upload(); }).message,
              "Unexpected return code 9 from KxGetFrame");
    // A time-out leaves the connection usable.
    connect(kxtest::parseFault("silence"));
    EXPECT_EQ(failureOf([this] { device_->upload(); }).code, 10);
    // With no filter set the simulator's answers come through unchanged.
    link_->filter = nullptr;
    EXPECT_NO_THROW(device_->upload());
}

// The constructor has two ways to report failure: a failed open or a missing answer is left in
// getStatus, while an answer that is wrong is thrown. Callers have to handle both.
TEST_F(ProtocolTest, NegotiationOutcomes) {
    // A stream that cannot be opened: its result is the status.
    auto closed = std::make_unique<kxtest::SimulatorLink>(simulator_);
    closed->openResult = 2;
    EXPECT_EQ(DuvAdedoz(50, std::move(closed)).getStatus(), 2);
    // No answer: status 101, after three sends.
    auto silent = std::make_unique<kxtest::SimulatorLink>(simulator_);
    // This filter drops the answer to the negotiation too, unlike the "silence" fault that connect
    // can be given.
    silent->filter = [](const message::Header&, Bytes&) { return false; };
    auto* raw = silent.get();
    DuvAdedoz unanswered(50, std::move(silent));
    EXPECT_EQ(unanswered.getStatus(), 101);
    EXPECT_EQ(raw->sent().size(), 3u);
    // A wrong version is raised out of the construction.
    auto wrong = std::make_unique<kxtest::SimulatorLink>(simulator_);
    wrong->filter = [](const message::Header&, Bytes& r) {
        zoq::platform::putBe32(r.data(), 2);
        return true;
    };
    EXPECT_EQ(failureOf([&] { DuvAdedoz(50, std::move(wrong)); }).code, 13);
}

// Gives raw messages to the simulator. Some refusals come back as a return code at offset 12 of
// the answer, others are thrown as exceptions, and the two sets of numbers are separate.
TEST_F(ProtocolTest, SimulatorAnswers) {
    // Needed although device_ is not used below: before a negotiation the simulator answers 2 to a
    // verb.
    connect();
    Bytes verb = message::makeVerb(message::LCD_MESSAGE, 16, 0, 48);
    EXPECT_EQ(zoq::platform::getBe32(simulator_.answer(verb.data(), verb.size()).data() + 12), 3u);
    // A message that is not a verb, or too short.
    Bytes response = message::makeResponse(1, message::RESPONSE, 0, 20);
    EXPECT_EQ(failureOf([&] { simulator_.answer(response.data(), response.size()); }).message,
              "Received Message expected to be a Verb, but was of type 101");
    EXPECT_EQ(failureOf([&] { simulator_.answer(verb.data(), 19); }).code, 1);
    // A menu verb whose count is beyond the 20 slots is refused.
    Bytes menu = message::makeVerb(message::MENU_VERB, 5, 0, 564);
    zoq::platform::putBe32(menu.data() + 20, 21);
    EXPECT_EQ(failureOf([&] { simulator_.answer(menu.data(), menu.size()); }).code, 17);
    // The count is still 21, yet the code is 1 and not 17: the length is checked before the count.
    EXPECT_EQ(failureOf([&] { simulator_.answer(menu.data(), 563); }).code, 1);
    // A verb with another session id.
    zoq::platform::putBe32(verb.data() + 4, ownSessionId() + 1);
    EXPECT_EQ(zoq::platform::getBe32(simulator_.answer(verb.data(), verb.size()).data() + 12), 1u);
}

// By default the simulator refuses some verb types and accepts others without keeping their value;
// with the full set on, it keeps them. The first half pins the default, the second repeats the
// calls after the switch.
TEST_F(ProtocolTest, TheFullVerbSetKeepsWhatTheVerbsCarry) {
    connect();
    EXPECT_EQ(failureOf([&] { device_->setLanguage(7); }).code, 15);  // off: type 9 refused
    const std::uint8_t uploadType = played_.getUploadType();
    const bool security = played_.getSecurityState();
    // No exception here: the verb is answered as a success, but the played state stays as it was.
    device_->setUploadType(uploadType + 1);
    device_->setSecurityState(!security);
    EXPECT_EQ(played_.getUploadType(), uploadType);
    EXPECT_EQ(played_.getSecurityState(), security);

    simulator_.setFullVerbSet(true);
    std::uint8_t picture[256];
    for (int i = 0; i < 256; ++i) {
        picture[i] = static_cast<std::uint8_t>(i);
    }
    const BitmapMenuItem item("Ideas", "NBK", 1, 2, 5, 1, picture);
    device_->setMenuBitmap(item);
    device_->setMessageBitmap(BitmapMessageItem(3, 1, 4, picture));
    device_->sendLCDmessage(2, "Café");
    device_->setLanguage(7);
    device_->setUploadType(uploadType + 1);
    device_->setSecurityState(!security);

    EXPECT_EQ(simulator_.menuBitmap(1, 5), item);
    // Bitmaps are found by both numbers, so the same item number under 0 is empty.
    EXPECT_FALSE(simulator_.menuBitmap(0, 5));
    const auto message = simulator_.messageBitmap(3, 1);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->getSize(), 4);
    EXPECT_EQ(message->getDeviceBitmap(), ByteArray<256>(picture));
    EXPECT_EQ(simulator_.lcdLine(2), "Café");
    EXPECT_EQ(played_.getLanguage(), 7);
    EXPECT_EQ(played_.getUploadType(), uploadType + 1);
    EXPECT_EQ(played_.getSecurityState(), !security);
    // Short verbs of these types are still refused.
    const Bytes shortBitmap = message::makeVerb(message::BITMAP_MENU_ITEM_VERB, 23, 0, 303);
    EXPECT_EQ(failureOf([&] { simulator_.answer(shortBitmap.data(), shortBitmap.size()); }).code,
              1);
}

// The ink the notepad holds answers the ink question and the upload verbs;
// without ink, or after the flash is cleared, there is nothing to send.
TEST_F(ProtocolTest, SimulatorInkAnswersTheInkVerbs) {
    SimulatorInk ink;
    simulator_.setInk(&ink);
    connect();
    EXPECT_FALSE(device_->isInkPresent());
    device_->incUpload();
    EXPECT_FALSE(ink.takeRequest());

    ink.addUpload({1, 2, 3});
    ink.addUpload({4, 5});
    EXPECT_TRUE(device_->isInkPresent());
    device_->incUpload();
    EXPECT_EQ(ink.takeRequest(), 0u);
    // Taking the request has cleared it.
    EXPECT_FALSE(ink.takeRequest());
    ink.received(0);
    device_->incUpload();
    EXPECT_EQ(ink.takeRequest(), 1u);
    ink.received(1);
    device_->incUpload();
    EXPECT_FALSE(ink.takeRequest());
    // A full upload starts again from the first.
    device_->upload();
    EXPECT_EQ(ink.takeRequest(), 0u);
    device_->clearFlash();
    EXPECT_FALSE(device_->isInkPresent());
    EXPECT_FALSE(ink.takeRequest());
    // The ink is a local that dies before the fixture's simulator, so it is detached to leave no
    // dangling pointer.
    simulator_.setInk(nullptr);
}

// Return code 2 refuses a verb sent before any negotiation, and the contrast keeps its default of
// 9 although the verb carries 20.
TEST(SimulatorSessionTest, VerbsBeforeNegotiationAreRefused) {
    DuvAdedozState state;
    Simulator simulator(state, 0, std::make_unique<kxtest::IdleLink>());
    const Bytes verb = message::makeVerb(message::VERB, 8, 20, 20);
    EXPECT_EQ(zoq::platform::getBe32(simulator.answer(verb.data(), verb.size()).data() + 12), 2u);
    EXPECT_EQ(state.getContrast(), 9);
}

namespace {

// Joins a FirmwareDevice to a simulated notepad that accepts firmware. The device negotiates while
// it is constructed, and that send is cleared from the record. notepad_ is declared before device_
// so that it outlives the link using it.
class FirmwareTest : public ::testing::Test {
protected:
    FirmwareTest() {
        auto link = std::make_unique<kxtest::SimulatorLink>(notepad_);
        link_ = link.get();
        device_ = std::make_unique<FirmwareDevice>(50, std::move(link));
        link_->clearSent();
    }
    // The pattern repeats only every 256 bytes, which does not divide 2016, so swapped pieces
    // show: byte 0 is 1, while byte 2016 is 14113 mod 256 = 33.
    static Bytes image(std::size_t size) {
        Bytes b(size);
        for (std::size_t i = 0; i < size; ++i) {
            b[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        return b;
    }
    // The image only points at b, which has to stay alive during the call.
    void download(const Bytes& b) {
        device_->download(0x42, MemoryImage{0, static_cast<std::uint32_t>(b.size()), b.data()});
    }

    FirmwareSimulator notepad_{0, std::make_unique<kxtest::IdleLink>()};
    kxtest::SimulatorLink* link_ = nullptr;
    std::unique_ptr<FirmwareDevice> device_;
};

}  // namespace

// A piece message is always 2048 bytes here: 32 bytes of header and piece fields, and room for
// 2016 of data. So 4033 bytes go out as 2016 + 2016 + 1, and an exact multiple such as 4032 gets
// no empty piece at the end.
TEST_F(FirmwareTest, PiecesOf2016AndTheRest) {
    for (const auto& [size, lengths] :
         {std::pair<std::size_t, std::vector<std::uint32_t>>{4032, {2016, 2016}},
          {4033, {2016, 2016, 1}},
          {5, {5}}}) {
        SCOPED_TRACE(size);
        link_->clearSent();
        const Bytes b = image(size);
        download(b);
        std::vector<std::uint32_t> got;
        for (const Bytes& m : link_->sent()) {
            ASSERT_EQ(m.size(), 2048u);
            EXPECT_EQ(zoq::platform::getBe32(m.data() + 8), 5u);
            EXPECT_EQ(zoq::platform::getBe32(m.data() + 12), 14u);
            EXPECT_EQ(m[16], 0x42);
            // Pieces are numbered from 0, and got holds one entry for each piece already checked.
            EXPECT_EQ(zoq::platform::getBe32(m.data() + 20), got.size());
            EXPECT_EQ(zoq::platform::getBe32(m.data() + 24), lengths.size());
            got.push_back(zoq::platform::getBe32(m.data() + 28));
        }
        EXPECT_EQ(got, lengths);
        ASSERT_GE(notepad_.image().size(), size);
        EXPECT_EQ(Bytes(notepad_.image().begin(), notepad_.image().begin() + size), b);
    }
}

TEST_F(FirmwareTest, SendingStopsAtAFailedPiece) {
    // The filter keeps its own counter, which starts after the negotiation, so the second answer
    // is the one to the second piece. It gets return code 4, and the third piece must not be sent.
    link_->filter = [piece = 0](const message::Header&, Bytes& r) mutable {
        if (++piece == 2) {
            zoq::platform::putBe32(r.data() + 12, 4);
        }
        return true;
    };
    EXPECT_EQ(failureOf([this] { download(image(std::size_t{3} * 2016)); }).code, 15);
    EXPECT_EQ(link_->sent().size(), 2u);
}

// The order of the calls matters, as the simulator remembers the image begun by piece 0 and checks
// later pieces against it. A refusal is return code 4 and leaves that image usable, since the last
// good piece is still accepted.
TEST_F(FirmwareTest, PiecesThatDoNotFitTheImageAreRefused) {
    const auto piece = [](std::uint32_t number, std::uint32_t pieces, std::uint32_t length) {
        Bytes m = message::makeVerb(message::DOWNLOAD_VERB, 14, 0, 2048);
        zoq::platform::putBe32(m.data() + 20, number);
        zoq::platform::putBe32(m.data() + 24, pieces);
        zoq::platform::putBe32(m.data() + 28, length);
        return m;
    };
    const auto code = [this](const Bytes& m) {
        return zoq::platform::getBe32(notepad_.answer(m.data(), m.size()).data() + 12);
    };
    EXPECT_EQ(code(piece(0, 0xFFFFFFFF, 2016)), 4u);  // no huge allocation
    EXPECT_EQ(code(piece(1, 2, 2016)), 4u);           // no image yet
    EXPECT_EQ(code(piece(0, 2, 2016)), 0u);
    // With 2 pieces the numbers are 0 and 1, so 2 is past the end. Next come a length one above
    // 2016 and a piece count that differs from the image's 2.
    EXPECT_EQ(code(piece(2, 2, 2016)), 4u);
    EXPECT_EQ(code(piece(1, 2, 2017)), 4u);
    EXPECT_EQ(code(piece(1, 3, 10)), 4u);
    EXPECT_EQ(code(piece(1, 2, 10)), 0u);
    Bytes other = piece(0, 1, 5);
    // The right message type with action 13 in place of 14 is refused as well.
    zoq::platform::putBe32(other.data() + 12, 13);
    EXPECT_EQ(code(other), 4u);
    EXPECT_EQ(failureOf([&] { notepad_.answer(other.data(), 2047); }).code, 1);
}
