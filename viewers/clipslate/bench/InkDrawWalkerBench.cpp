// A full repaint of a dense page (2,000 strokes, widths 1 to 9) through the
// walker into the off-screen image at the starting zoom, beside QPainter's
// anti-aliased polylines of the same strokes (a reference measured here).
// The frame budget is 16 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Stroke.h"
#include "viewers/clipslate/InkDrawWalker.h"

namespace {

constexpr int kWidth = 816;  // a letter page at 96 dots to the inch
constexpr int kHeight = 1056;

// The coordinates are in two parallel arrays because the ink library's stroke takes them that way;
// both must have the same length.
struct Stroke {
    std::vector<float> xs, ys;  // cm
    int width;
};

// Made once from a fixed seed, so the walker and the QPainter reference draw the same strokes and
// repeated runs have the same load.
const std::vector<Stroke>& strokes() {
    static const std::vector<Stroke> made = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(0.5f, 21.0f), y(0.5f, 27.5f), step(-0.08f, 0.08f);
        std::vector<Stroke> all;
        for (int s = 0; s < 2000; ++s) {
            // The remainder spreads the widths evenly: strokes 0 to 8 get 1 to 9, then stroke 9
            // starts again at 1.
            Stroke stroke{{}, {}, 1 + s % 9};
            float px = x(random), py = y(random);
            for (int i = 0; i < 20; ++i) {
                stroke.xs.push_back(px);
                stroke.ys.push_back(py);
                // With the offset the x step lies between -0.03 and 0.13 cm, so each stroke moves
                // mostly to the right; y wavers around its start.
                px += step(random) + 0.05f;
                py += step(random);
            }
            all.push_back(std::move(stroke));
        }
        return all;
    }();
    return made;
}

// Turns the shared strokes into ink. The three zeros make each stroke black, like the reference's
// pen, and the width goes along as the attribute's last value.
Lumora::Page densePage() {
    Lumora::Page page;
    for (const Stroke& s : strokes()) {
        Lumora::Scribble scribble(
            Lumora::Stroke(s.xs.data(), s.ys.data(), static_cast<std::int32_t>(s.xs.size())));
        Lumora::AttributeSet set;
        set.addAttribute(Lumora::makeHandle<Lumora::InkDisplayAttribute>(0, 0, 0, s.width));
        scribble.setAttributes(set);
        page.addScribble(scribble);
    }
    return page;
}

QGuiApplication& application() {
    // QGuiApplication refers to argc and argv for its whole life, so they are static as well.
    static int argc = 1;
    static char name[] = "InkDrawWalkerBench";
    static char* argv[] = {name, nullptr};
    // Must run before the application is constructed, which picks the platform. The 0 leaves a
    // platform set by the caller in place.
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    (void)offscreen;
    static QGuiApplication app(argc, argv);
    return app;
}

// The same strokes as QPainter's anti-aliased polylines, for reference.
class PainterReference {
public:
    PainterReference() : image_(kWidth, kHeight, QImage::Format_RGB32) {
        // The walker's starting scale times 100 is the number of pixels per centimetre, so both
        // drawings have the same size.
        const float scale = InkDrawWalker::kScale100 * 100;
        for (const Stroke& s : strokes()) {
            QPolygonF line;
            for (std::size_t i = 0; i < s.xs.size(); ++i) {
                line << QPointF(s.xs[i] * scale, s.ys[i] * scale);
            }
            lines_.push_back(line);
        }
    }
    void draw() {
        image_.fill(Qt::white);
        QPainter painter(&image_);
        painter.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            // The width is used as pixels without scaling. The pen is set for each stroke because
            // the widths change from one to the next.
            painter.setPen(
                QPen(Qt::black, strokes()[i].width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(lines_[i]);
        }
    }
    // Milliseconds per frame over a few frames.
    double millisecondsPerFrame() {
        // Averages five frames to even out a single slow one. The polylines were made in the
        // constructor and are not part of the time.
        constexpr int kFrames = 5;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            draw();
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count() /
               kFrames;
    }

private:
    QImage image_;
    std::vector<QPolygonF> lines_;
};

void BM_WalkerRepaint(benchmark::State& state) {
    application();
    Lumora::Page page = densePage();
    InkDrawWalker walker;
    walker.Attach(nullptr);
    walker.SetSize(kWidth, kHeight);
    walker.SetClip({0, 0, kWidth, kHeight});
    // The reference is measured before the clock below starts, so its frames do not count as the
    // walker's.
    const double reference = PainterReference().millisecondsPerFrame();
    const auto start = std::chrono::steady_clock::now();
    for ([[maybe_unused]] auto _ : state) {
        // Each pass starts by filling the whole image with white, as a real repaint would;
        // otherwise the strokes would pile up on those of the pass before.
        walker.FillRect({0, 0, kWidth, kHeight}, 0xFFFFFF);
        page.visitScribbleSet(walker);
        // Makes the compiler treat the pixels in memory as used, so it cannot drop the drawing.
        benchmark::ClobberMemory();
    }
    // Wall time over the number of iterations, with at least 1 as the divisor. A frame of 4 ms
    // beside a reference of 8 ms gives a ratio of 0.5 and a budget share of 0.25.
    const double perFrame =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_frame"] = perFrame;
    state.counters["ratio_to_qpainter"] = perFrame / reference;
    state.counters["share_of_16ms_budget"] = perFrame / 16.0;
    walker.Detach();
}
BENCHMARK(BM_WalkerRepaint)->Unit(benchmark::kMillisecond);

// Times the reference by itself under the library's own repetition, which gives a steadier figure
// than the five frames behind the ratio above. The object is built outside the loop, so only
// draw() is timed.
void BM_QPainterPolylines(benchmark::State& state) {
    application();
    PainterReference reference;
    for ([[maybe_unused]] auto _ : state) {
        reference.draw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QPainterPolylines)->Unit(benchmark::kMillisecond);

}  // namespace
