// Redrawing the report list after an update that keeps the selection, as the
// search view does after each change: the count is set again without
// invalidating every row, one selected row moves, and the visible page is
// painted. Owner-data rows are asked for only as they are shown, so 10,000
// rows should cost about what 100 rows cost (compare the two arguments).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <memory>
#include <string>

#include "scrivo/shell/CQVListCtrl.h"
#include "scrivo/shell/ColumnHandlers.h"

namespace {

namespace ui = zoq::platform::ui;

QApplication& application() {
    static int argc = 1;
    static char name[] = "ListRedrawBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

class Texts : public CTextColumnHandler::TextCallback {
public:
    std::string GetText(int item, int column, std::uintptr_t) override {
        return "result " + std::to_string(item) + " in column " + std::to_string(column);
    }
    bool SetText(int, int, std::uintptr_t, std::string_view) override { return false; }
};

void BM_RedrawAfterUpdate(benchmark::State& state) {
    application();
    const int rows = static_cast<int>(state.range(0));
    Texts texts;
    CQVListCtrl list;
    list.setOwnerData(true);
    for (int column = 0; column < 4; ++column) {
        list.insertColumn(column, "Column", ui::LVCFMT_LEFT, 140);
        list.SetColumnHandler(column, std::make_unique<CTextColumnHandler>(&list, column, &texts));
    }
    list.SetItemHeight(30);
    list.resize(600, 400);
    list.setItemCountEx(rows);
    list.show();
    int selected = rows / 2;
    list.setItemState(selected, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                      ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    list.ensureVisible(selected);
    for ([[maybe_unused]] auto _ : state) {
        list.setItemCountEx(rows, ui::LVSICF_NOINVALIDATEALL | ui::LVSICF_NOSCROLL);
        list.setItemState(selected, 0, ui::LVIS_SELECTED);
        selected = selected == rows / 2 ? rows / 2 + 1 : rows / 2;
        list.setItemState(selected, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        const QImage shown = list.viewport()->grab().toImage();
        benchmark::DoNotOptimize(shown.constBits());
    }
}

}  // namespace

BENCHMARK(BM_RedrawAfterUpdate)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
