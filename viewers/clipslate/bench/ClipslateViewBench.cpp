// Clipslate's view on a dense page (2,000 strokes, widths 1 to 9): a full
// repaint of the window at zoom levels 5, 8 and 10, and one mouse move while
// dragging a selection of half the ink (the move repaints the whole window).
// Each is reported beside QPainter's anti-aliased polylines of the same
// strokes at the same scale into an image of the window's size (measured
// here), and as a share of the 16 ms frame budget.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/DocTemplate.h"
#include "viewers/clipslate/CChildFrame.h"
#include "viewers/clipslate/CClipslateDoc.h"
#include "viewers/clipslate/CClipslateView.h"
#include "viewers/clipslate/CMainFrame.h"
#include "viewers/clipslate/ClipslateIds.h"
#include "viewers/clipslate/tests/TestInk.h"

namespace {

namespace ui = zoq::platform::ui;
using clipslate::test::Points;

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;
constexpr int kStrokes = 2000;
constexpr double kFrameBudgetMs = 16.0;

// One polyline of the page. The ink file and the QPainter reference are both made from this list,
// so they draw the same strokes.
struct Stroke {
    Points points;  // cm
    int width;
};

// The list is made on the first call and kept. The fixed seed gives the same strokes on each run,
// so timings from different runs can be compared.
const std::vector<Stroke>& strokes() {
    static const std::vector<Stroke> made = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(0.5f, 20.0f), y(0.5f, 27.0f), step(-0.08f, 0.08f);
        std::vector<Stroke> all;
        for (int s = 0; s < kStrokes; ++s) {
            // The widths go round in order: stroke 0 is 1 wide, stroke 8 is 9 wide and stroke 9 is
            // 1 wide again.
            Stroke stroke{{}, 1 + s % 9};
            float px = x(random), py = y(random);
            for (int i = 0; i < 20; ++i) {
                stroke.points.emplace_back(px, py);
                // The offset shifts the x step from -0.08..0.08 to -0.03..0.13 cm, so a stroke
                // drifts to the right like a line of writing, about 1 cm over its 20 points. The y
                // step has no drift.
                px += step(random) + 0.05f;
                py += step(random);
            }
            all.push_back(std::move(stroke));
        }
        return all;
    }();
    return made;
}

QApplication& application() {
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "ClipslateViewBench";
    static char* argv[] = {name, nullptr};
    // The platform must be set before the application below is constructed. The last argument 0
    // keeps a value already in the environment, so a run can still choose another platform.
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    (void)offscreen;
    static QApplication app(argc, argv);
    return app;
}

// The program's window on the dense page, as a test opens it.
class Window {
public:
    // Opens the dense page through a real file and document template. application() comes first in
    // the body because Qt widgets cannot be made without a QApplication. If the document does not
    // open or has no view of the expected type, view_ stays null.
    Window() {
        application();
        clipslate::test::useClipslateResources();
        Lumora::Page page;
        for (const Stroke& s : strokes()) {
            page.addScribble(clipslate::test::scribble(s.points, s.width));
        }
        const auto file = dir_.path() / "dense.ink";
        clipslate::test::writeInkFile(file, {page});
        app_.addDocTemplate(std::make_unique<ui::DocTemplate>(
            IDR_CLIPTYPE, CClipslateDoc::classObject, CChildFrame::classObject,
            CClipslateView::classObject));
        auto frame = std::make_unique<CMainFrame>();
        // app_ takes over the frame on the next line, so a plain pointer is kept for the calls
        // that follow.
        CMainFrame* shown = frame.get();
        app_.setMainWindow(std::move(frame));
        shown->OnCreate(IDR_MAINFRAME);
        shown->show();
        ClipslateSource source;
        source.plainFile = 1;
        source.path = file.string();
        CClipslateDoc::setSource(source);
        ui::Document* doc = app_.firstDocTemplate()->openDocumentFile(source.path);
        if (doc != nullptr && !doc->views().empty()) {
            view_ = dynamic_cast<CClipslateView*>(doc->views().front());
        }
        if (view_ != nullptr) {
            view_->viewport()->resize(kClientWidth, kClientHeight);
            view_->resize(kClientWidth, kClientHeight);
        }
        // Delivers the events queued by showing and resizing now, so that the timed loops do not
        // pay for them.
        QCoreApplication::processEvents();
    }
    // The body runs before any member is destroyed, so the main window goes while app_ and the
    // temporary folders still exist.
    ~Window() { app_.destroyMainWindow(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Null when the page did not open. Callers must check this first, since zoomTo and mouse use
    // the view without a test.
    CClipslateView* view() const { return view_; }
    // Steps one level at a time in either direction. The loops end only when the view reports the
    // wanted level, so it must be one the view can reach.
    void zoomTo(int level) const {
        while (view_->zoomLevel() < level) {
            view_->OnZoomIn();
        }
        while (view_->zoomLevel() > level) {
            view_->OnZoomOut();
        }
    }
    void mouse(QEvent::Type type, QPoint client) const {
        // Follows Qt's rules for mouse events: a release no longer lists its button as held, and a
        // move has no button of its own but lists the held one. A move sent here therefore always
        // counts as a drag with the left button.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(client), view_->viewport()->mapToGlobal(QPointF(client)),
                          button, buttons, Qt::NoModifier);
        // sendEvent returns after the view has handled the event, so the event can live on the
        // stack and its work falls inside the caller's timing.
        QCoreApplication::sendEvent(view_->viewport(), &event);
    }

private:
    // Members are destroyed in reverse order, so app_ goes before the folders declared above it.
    zoq::test::TempHome home_;
    zoq::test::TempDir dir_;
    ui::App app_;
    CClipslateView* view_ = nullptr;
};

// The same strokes as QPainter's anti-aliased polylines at `pixelsPerCm`,
// into an image of the window's size.
double painterMilliseconds(double pixelsPerCm) {
    // The scaled polylines are built before the clock starts, so only the drawing is measured.
    std::vector<QPolygonF> lines;
    for (const Stroke& s : strokes()) {
        QPolygonF line;
        for (const auto& [x, y] : s.points) {
            line << QPointF(x * pixelsPerCm, y * pixelsPerCm);
        }
        lines.push_back(line);
    }
    QImage image(kClientWidth, kClientHeight, QImage::Format_RGB32);
    constexpr int kFrames = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFrames; ++frame) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The painter has no scaling, so the pen width is in pixels: a stroke of width 9 is 9
            // pixels wide at each zoom level, while its points spread with the scale.
            painter.setPen(
                QPen(Qt::black, strokes()[i].width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(lines[i]);
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           kFrames;
}

// Call it after the loop, when iterations() holds the number of frames drawn. With a reference of
// 4 ms, 100 frames in 800 ms give 8 ms a frame, a ratio of 2 and a budget share of 0.5.
void report(benchmark::State& state, std::chrono::steady_clock::time_point start,
            double reference) {
    // The lower bound of 1 avoids a division by zero when no iteration ran.
    const double perFrame =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_frame"] = perFrame;
    state.counters["ratio_to_qpainter"] = perFrame / reference;
    state.counters["share_of_16ms_budget"] = perFrame / kFrameBudgetMs;
}

void BM_ViewRepaint(benchmark::State& state) {
    Window window;
    CClipslateView* view = window.view();
    if (view == nullptr) {
        state.SkipWithError("the ink file did not open");
        return;
    }
    window.zoomTo(static_cast<int>(state.range(0)));
    // The reference is taken after the zoom, so it uses the scale the view now has, and before the
    // clock starts. The factor 100 turns the view's scale into pixels per centimetre.
    const double reference = painterMilliseconds(double(view->scale()) * 100);
    const auto start = std::chrono::steady_clock::now();
    for ([[maybe_unused]] auto _ : state) {
        // repaint() paints before it returns. update() would only queue a paint, and several could
        // merge into one.
        view->viewport()->repaint();
    }
    report(state, start, reference);
}
BENCHMARK(BM_ViewRepaint)->Arg(5)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_DragHalfTheInk(benchmark::State& state) {
    Window window;
    CClipslateView* view = window.view();
    if (view == nullptr) {
        state.SkipWithError("the ink file did not open");
        return;
    }
    // At the starting zoom the window shows the page's upper part; a band
    // over the window's left half holds about half the ink it shows.
    window.mouse(QEvent::MouseButtonPress, {1, 1});
    // The band runs from (1, 1) to (400, 598), just inside the window's edges.
    window.mouse(QEvent::MouseMove, {kClientWidth / 2, kClientHeight - 2});
    window.mouse(QEvent::MouseButtonRelease, {kClientWidth / 2, kClientHeight - 2});
    if (!view->hasSelection()) {
        state.SkipWithError("nothing was selected");
        return;
    }
    // The drag's cost depends on how much ink was caught, so the count is reported with the times.
    state.counters["selected"] = static_cast<double>(view->selectedScribbles().size());
    const double reference = painterMilliseconds(double(view->scale()) * 100);
    // The point (200, 300) is the middle of the band just drawn, so the second press falls within
    // the selected area.
    QPoint at(kClientWidth / 4, kClientHeight / 2);
    window.mouse(QEvent::MouseButtonPress, at);
    int step = 1;
    const auto start = std::chrono::steady_clock::now();
    for ([[maybe_unused]] auto _ : state) {
        // The x position alternates between 201 and 200, so each move is a real change of one
        // pixel and the drag never wanders off.
        at.rx() += step;
        step = -step;  // back and forth, so the ink stays in the window
        window.mouse(QEvent::MouseMove, at);
        // Forces the paint for this move into the same iteration, so moves cannot share one.
        view->viewport()->repaint();
    }
    report(state, start, reference);
    // Ends the drag before the window is destroyed, after the report so that it is not timed.
    window.mouse(QEvent::MouseButtonRelease, at);
}
BENCHMARK(BM_DragHalfTheInk)->Unit(benchmark::kMillisecond);

}  // namespace
