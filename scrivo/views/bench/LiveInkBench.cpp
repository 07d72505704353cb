// One live-ink move over a dense page (2,000 strokes, 100,000 points) in a
// page view at zoom 1: the new segment asks for a repaint of its own small
// rectangle, which the view draws into its kept back buffer. Reported as a
// ratio to a full repaint of the same view ("vs_full"), which is what every
// point would cost if the view could not paint a part of itself.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "lumcore/model/Page.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/Stroke.h"
#include "scrivo/views/CInkEnable.h"
#include "scrivo/views/CInkPageView.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr int kStrokes = 2000;
constexpr int kPoints = 50;

QApplication& application() {
    static int argc = 1;
    static char name[] = "LiveInkBench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication app(argc, argv);
    return app;
}

Lumora::Page densePage() {
    Lumora::Page page(Lumora::PageSize::_letterSize, 0);
    for (int s = 0; s < kStrokes; ++s) {
        std::vector<float> xs;
        std::vector<float> ys;
        // Rows of 40 strokes.
        const int column = s % 40;
        const int row = s / 40;
        const float x0 = 1.0f + static_cast<float>(column) * 0.48f;
        const float y0 = 1.0f + static_cast<float>(row) * 0.5f;
        for (int p = 0; p < kPoints; ++p) {
            xs.push_back(x0 + static_cast<float>(p) * 0.01f);
            ys.push_back(y0 + 0.2f * std::sin(static_cast<float>(p) * 0.3f));
        }
        page.addScribble(Lumora::Scribble(Lumora::Stroke(xs.data(), ys.data(), kPoints)));
    }
    return page;
}

// The frame's side: a full-page editor in write mode on the dense page.
class Writing : public CInkPageView::IInkPageController {
public:
    bool ViewInitialized(CInkPageView*) override { return true; }
    void PageSetChanged(ui::View*, long, ui::Object*) override {}
    void FitZoom(QSize) override {}
    Lumora::Page GetCurrentPage() override { return page; }
    QSize GetPageExtent() override { return {850, 1100}; }
    bool HasPages() override { return true; }
    bool IsWriteMode() override { return true; }
    bool IsEditable() override { return true; }
    bool AddStroke(const std::vector<QPoint>&) override { return true; }
    bool IsSelectMode() override { return false; }
    bool SelectInRect(const ui::Rect&) override { return false; }
    ui::Rect GetSelectionRect() override { return {}; }
    bool MoveSelection(int, int) override { return false; }
    void OnBeginPrinting(ui::DC&, ui::PrintInfo&) override {}
    void OnEndPrinting(ui::DC&, ui::PrintInfo&) override {}
    void ShowContextMenu(QPoint) override {}
    const QImage* GetPageBitmap() override { return nullptr; }
    std::string GetPageDamage() override { return {}; }
    std::string GetNoPageNotice() override { return {}; }

    Lumora::Page page = densePage();
};

struct Bench {
    Writing controller;
    CInkPageView view;

    Bench() {
        view.resize(816, 1056);
        view.SetInkEnable(std::make_unique<CInkEnable>());
        view.setUserData(static_cast<CInkPageView::IInkPageController*>(&controller));
        view.onInitialUpdate();
        view.show();
        QApplication::processEvents();
    }
};

template <class Body>
double timeLoop(benchmark::State& state, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    for ([[maybe_unused]] auto _ : state) {
        body();
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return elapsed /
           static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_LiveInkMove(benchmark::State& state) {
    application();
    Bench bench;
    const auto start = std::chrono::steady_clock::now();
    constexpr int kFullRuns = 3;
    for (int run = 0; run < kFullRuns; ++run) {
        bench.view.viewport()->repaint();
    }
    const double full =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFullRuns;

    CInkEnable* ink = bench.view.GetInkEnable();
    int x = 300;
    int y = 300;
    ink->BeginStroke(x, y, true, false);
    int moves = 0;
    const double perMove = timeLoop(state, [&] {
        // A zigzag, so each move adds one segment in a fresh place; a new
        // stroke every 200 points, as a hand writes.
        if (++moves % 200 == 0) {
            ink->EndStroke();
            ink->BeginStroke(x, y, true, false);
        }
        x = x >= 500 ? 300 : x + 3;
        y = y == 300 ? 304 : 300;
        ink->ContinueStroke(x, y, true);
        QApplication::processEvents();
    });
    ink->EndStroke();
    state.counters["vs_full"] = perMove / full;
}
BENCHMARK(BM_LiveInkMove)->Unit(benchmark::kMicrosecond);

}  // namespace
