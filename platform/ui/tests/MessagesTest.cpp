/*
 * Checks the message layer on top of Qt: handlers by message id, timers, tool tips, mouse capture,
 * clipboard data, drag and drop, and requests held back during modal loops. Sent messages run
 * their handler at once, while posted ones, timers and held requests need a running event loop, so
 * those tests process events before they look at the result. Exceptions thrown in handlers have to
 * end as a message box, which a UiScript collects. Drops are played by sending hand-made Qt events
 * to the target.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHelpEvent>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWidget>
#include <stdexcept>

#include "platform/testing/EventWait.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/UiScript.h"

namespace ui = zoq::platform::ui;

namespace {

// Reports nothing back, so a caller has to check the condition itself afterwards, in case the time
// ran out.
void processUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    zoq::test::processEventsUntil(done, std::chrono::milliseconds(timeoutMs));
}

TEST(MessagesTest, RegisteredNamesGiveOneIdAndReachTheirHandler) {
    const ui::MessageId mervane = ui::registerMessage("ZOQ Mervane");
    // The same name gives the same id again, which lets separate parts of a program agree on a
    // message by name alone.
    EXPECT_EQ(ui::registerMessage("ZOQ Mervane"), mervane);
    EXPECT_NE(ui::registerMessage("QVSCBPM_ACTIVATE"), mervane);

    QWidget window;
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> seen;
    ui::onMessage(&window, mervane, [&](std::uintptr_t w, std::intptr_t l) {
        seen.emplace_back(w, l);
        return std::intptr_t{1};
    });
    // Sending is synchronous and passes on the handler's result; the next line shows that 0 comes
    // back when there is no handler.
    EXPECT_EQ(ui::sendMessage(&window, mervane, 3, -4), 1);
    EXPECT_EQ(ui::sendMessage(&window, ui::registerMessage("unhandled")), 0);
    ui::postMessage(&window, mervane, 5, 6);
    // Still one entry: posting only queues the message, and the handler runs when events are
    // processed.
    EXPECT_EQ(seen.size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (std::pair<std::uintptr_t, std::intptr_t>{5, 6}));
}

TEST(MessagesTest, FixedNumbersStayApartFromRegisteredNames) {
    // A fixed number is mapped to an id that is stable between calls and differs from those of
    // registered names.
    const ui::MessageId chosen = ui::windowMessage(1125);
    EXPECT_EQ(ui::windowMessage(1125), chosen);
    EXPECT_NE(ui::windowMessage(1126), chosen);
    EXPECT_NE(ui::registerMessage("SECPOPUPCOLORWELL_DESTROY"), chosen);
    QWidget button;
    QColor got;
    ui::onMessage(&button, chosen, [&](std::uintptr_t, std::intptr_t colour) {
        // The colour travels as a packed QRgb in the second argument. fromRgb() ignores the alpha
        // bits, so only red, green and blue count.
        got = QColor::fromRgb(QRgb(colour));
        return std::intptr_t{0};
    });
    ui::sendMessage(&button, chosen, 0, std::intptr_t(qRgb(1, 2, 3)));
    EXPECT_EQ(got, QColor(1, 2, 3));
}

// A window whose own event handler throws: the application object catches it.
// Qt's frames between the handler and the catch do not unwind, so the event
// is a plain one: a mouse event's delivery would leave its copies behind.
class Fragile : public QWidget {
public:
    static QEvent::Type breaking() {
        // registerEventType() hands out a new number on each call; the static keeps the first, so
        // the sender and event() mean the same type.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == breaking()) {
            throw std::runtime_error("handler broke");
        }
        return QWidget::event(event);
    }
};

TEST(MessagesTest, ExceptionFromAnyEventHandlerStopsAtDelivery) {
    ui::UiScript script;
    Fragile window;
    QEvent breaking(Fragile::breaking());
    // Reaching the next line is part of the test: the exception must not pass through sendEvent()
    // to the caller.
    QCoreApplication::sendEvent(&window, &breaking);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_NE(script.messages()[0].find("handler broke"), std::string::npos);
}

TEST(MessagesTest, ThrowingHandlerIsContained) {
    ui::UiScript script;
    QWidget window;
    const ui::MessageId id = ui::registerMessage("test throw");
    ui::onMessage(&window, id, [](std::uintptr_t, std::intptr_t) -> std::intptr_t {
        throw std::runtime_error("bad message");
    });
    // The sender gets 0, the same as for a message without a handler, and the error appears in one
    // message box.
    EXPECT_EQ(ui::sendMessage(&window, id), 0);
    EXPECT_EQ(script.messages().size(), 1u);
}

TEST(MessagesTest, TimersByIdReplaceAndStop) {
    QWidget window;
    std::vector<unsigned> fired;
    ui::setTimer(&window, 50, 5, [&](unsigned id) { fired.push_back(id); });
    // Same window and id, so the first callback must never run: it would record 50, while this one
    // records 1050.
    ui::setTimer(&window, 50, 5, [&](unsigned id) { fired.push_back(id + 1000); });  // replaces
    processUntil([&] { return !fired.empty(); });
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(fired.front(), 1050u);
    EXPECT_TRUE(ui::hasTimer(&window, 50));
    EXPECT_TRUE(ui::killTimer(&window, 50));
    // The second call finds no timer left and says so.
    EXPECT_FALSE(ui::killTimer(&window, 50));
    const std::size_t count = fired.size();
    QElapsedTimer clock;
    clock.start();
    // At an interval of 5 ms, a timer that had survived would have fired several times within
    // these 30 ms.
    while (clock.elapsed() < 30) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(fired.size(), count);
}

TEST(MessagesTest, ToolTipsComeFromTheHitTest) {
    QWidget window;
    window.resize(100, 100);
    // The hit test answers only for the left half; at x = 60 it returns nothing, so there is no
    // tip.
    ui::setToolHitTest(&window, [](QPoint p) -> std::optional<ui::ToolHit> {
        if (p.x() < 50) {
            return ui::ToolHit{1, QRect(0, 0, 50, 100), "left half"};
        }
        return std::nullopt;
    });
    ASSERT_TRUE(ui::toolHitAt(&window, QPoint(10, 10)).has_value());
    EXPECT_EQ(ui::toolHitAt(&window, QPoint(10, 10))->text, "left half");
    EXPECT_FALSE(ui::toolHitAt(&window, QPoint(60, 10)).has_value());
    // A tool tip event as Qt would deliver it. A result of true means it was handled from the hit
    // test, as the widget has no tip text of its own.
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), window.mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(QCoreApplication::sendEvent(&window, &help));
}

TEST(MessagesTest, CaptureFollowsTheLastWindow) {
    QWidget a;
    QWidget b;
    a.show();
    b.show();
    ui::setCapture(&a);
    EXPECT_EQ(ui::capture(), &a);
    ui::setCapture(&b);
    EXPECT_EQ(ui::capture(), &b);
    // Release clears the capture altogether; it does not go back to the first window.
    ui::releaseCapture();
    EXPECT_EQ(ui::capture(), nullptr);
}

TEST(ClipboardTest, NamedFormatsRoundTrip) {
    ui::DataSource source;
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    source.cacheData("QVCF_Scribbles", QByteArray("\x00\x01ink", 5));
    ui::setClipboard(source);
    EXPECT_TRUE(ui::isClipboardFormatAvailable("QVCF_Scribbles"));
    EXPECT_FALSE(ui::isClipboardFormatAvailable("QVCF_PageSet"));
    EXPECT_EQ(ui::clipboardData("QVCF_Scribbles"), QByteArray("\x00\x01ink", 5));
    EXPECT_EQ(ui::clipboardData("QVCF_PageSet"), std::nullopt);
}

TEST(ClipboardTest, AScriptedDragSeesTheOfferedFormatsAndAnswersTheEffect) {
    QWidget source;
    ui::DataSource data;
    data.cacheData("QVCF_PageSet", "pages");
    data.cacheData("QVCF_PadInfo", "pad");
    ui::UiScript script;
    std::vector<std::string> seen;
    // Runs inside doDragDrop() in place of the target, with the data offered and the effects the
    // source allows.
    script.answerDrag([&](const ui::DataObject& offered, int allowed) {
        seen.push_back(offered.data("QVCF_PageSet")->toStdString());
        seen.push_back(offered.isDataAvailable("QVCF_PadInfo") ? "pad" : "-");
        seen.push_back(std::to_string(allowed));
        return ui::DROPEFFECT_MOVE;
    });
    // Kept for the second drag, which allows only a copy; a link is therefore turned into no
    // effect.
    script.answerDrag([](const ui::DataObject&, int) { return ui::DROPEFFECT_LINK; });
    EXPECT_EQ(ui::doDragDrop(&source, data, ui::DROPEFFECT_COPY | ui::DROPEFFECT_MOVE),
              ui::DROPEFFECT_MOVE);
    // The "3" is the copy and move flags combined, handed over unchanged.
    EXPECT_EQ(seen, (std::vector<std::string>{"pages", "pad", "3"}));
    // An effect the drag does not allow, or no answer, ends it with none.
    EXPECT_EQ(ui::doDragDrop(&source, data, ui::DROPEFFECT_COPY), ui::DROPEFFECT_NONE);
    EXPECT_EQ(ui::doDragDrop(&source, data, ui::DROPEFFECT_COPY), ui::DROPEFFECT_NONE);
    // Only the third drag had no answer; the second had one that was not allowed, and that does
    // not count as unanswered.
    EXPECT_EQ(script.unanswered(), std::vector<std::string>{"drag"});
}

TEST(ClipboardTest, DropTargetAnswersWithItsEffect) {
    QWidget target;
    target.resize(100, 100);
    std::vector<std::string> calls;
    // The four callbacks are enter, over, leave and drop, in that order. The effect returned by
    // enter or over decides whether and how the drag is accepted.
    ui::registerDropTarget(
        &target, {
                     [&](const ui::DataObject& data, unsigned, QPoint) {
                         calls.push_back("enter");
                         return data.isDataAvailable("QVCF_PageSet") ? ui::DROPEFFECT_COPY
                                                                     : ui::DROPEFFECT_NONE;
                     },
                     [&](const ui::DataObject&, unsigned keys, QPoint) {
                         calls.push_back("over");
                         return (keys & ui::MK_CONTROL) != 0 ? ui::DROPEFFECT_COPY
                                                             : ui::DROPEFFECT_MOVE;
                     },
                     [&] { calls.push_back("leave"); },
                     [&](const ui::DataObject& data, int, QPoint p) {
                         calls.push_back("drop " + data.data("QVCF_PageSet")->toStdString() + " " +
                                         std::to_string(p.x()));
                         return true;
                     },
                 });
    ui::DataSource source;
    source.cacheData("QVCF_PageSet", "pages");
    // The drag events only point to this data, so it has to outlive them.
    const std::unique_ptr<QMimeData> mime = source.toMimeData();

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &move);
    // No control key is held, so "over" chooses move although "enter" had answered copy: the
    // latest answer counts.
    EXPECT_EQ(move.dropAction(), Qt::MoveAction);
    QDropEvent drop(QPointF(7, 7), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    // A drop ends the drag without a "leave", so cleanup done there has to be done on a drop as
    // well.
    EXPECT_EQ(calls, (std::vector<std::string>{"enter", "over", "drop pages 7"}));

    ui::DataSource other;
    other.cacheData("text/plain", "x");
    const std::unique_ptr<QMimeData> otherMime = other.toMimeData();
    // This data lacks the wanted format, "enter" answers with no effect, and the event must end up
    // not accepted.
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, otherMime.get(), Qt::LeftButton,
                            Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(MessagesTest, RequestsWaitForModalLoopsToEnd) {
    QObject context;
    std::vector<std::string> order;
    QEventLoop outer;  // stands for the program's own event loop
    // Starts the modal loop from inside the outer one, nested as it would be when a dialog opens
    // in a running program.
    QTimer::singleShot(0, &context, [&] {
        QEventLoop modal;
        // Posted while the modal loop is about to run; it may be carried out only after that loop
        // has returned.
        ui::postOutsideModalLoops(&context, [&] {
            order.push_back("request");
            outer.quit();
        });
        // The 120 ms leave an early request time to run, which would put it first in the list and
        // fail the test.
        QTimer::singleShot(120, &modal, [&] {
            order.push_back("modal loop ends");
            modal.quit();
        });
        modal.exec();
    });
    // If the request never comes, this ends the outer loop after three seconds and the order check
    // fails instead of the test hanging.
    QTimer::singleShot(3000, &outer, &QEventLoop::quit);
    outer.exec();
    EXPECT_EQ(order, (std::vector<std::string>{"modal loop ends", "request"}));
}

}  // namespace
