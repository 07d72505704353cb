#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "platform/ui/framework/View.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/views/CInkSepView.h"

// Pages written twice over and a document that records the moves asked of it.
namespace separating {

// One line of writing at height `y` (cm): a scribble from x 2 to 9 cm.
inline Lumora::Scribble Line(float y, std::int64_t time) {
    const float xs[] = {2.0f, 5.5f, 9.0f};
    const float ys[] = {y, y, y};
    return Lumora::Scribble(time, Lumora::Stroke(xs, ys, 3));
}

// Writing that moves down the page, `lines` lines from `top`, a little uneven.
inline std::vector<float> Layer(float top, int lines) {
    std::vector<float> ys;
    ys.reserve(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        ys.push_back(top + static_cast<float>(i) + (i % 3 == 0 ? 0.4f : 0.0f));
    }
    return ys;
}

// A page whose lines have the given heights, written a second apart; a
// minute passes before each writing after the first.
inline Lumora::Page Written(const std::vector<std::vector<float>>& writings) {
    Lumora::Page page;
    std::int64_t time = 1000;
    for (const auto& writing : writings) {
        for (const float y : writing) {
            page.addScribble(Line(y, time));
            time += 1000;
        }
        time += 60000;
    }
    return page;
}

// Two writings of 14 lines, the second over the first.
inline Lumora::Page Overwritten() {
    return Written({Layer(1, 14), Layer(2, 14)});
}

// Handwriting-like words (zigzags) on 11 lines, then a second writing on the
// same sheet, each line between two of the first.
inline Lumora::Page Handwriting() {
    Lumora::Page page;
    std::int64_t time = 1000;
    for (int writing = 0; writing < 2; ++writing) {
        for (int line = 0; line < 11; ++line) {
            const float base = 3.0f + 2.0f * static_cast<float>(line) + (writing == 0 ? 0 : 1.0f);
            float x = 2.0f + (writing == 0 ? 0 : 0.6f);
            for (int word = 0; word < 4; ++word) {
                const int letters = 4 + (line + word * 3 + writing) % 5;
                std::vector<float> xs;
                std::vector<float> ys;
                for (int k = 0; k <= 2 * letters; ++k) {
                    xs.push_back(x + 0.18f * static_cast<float>(k));
                    ys.push_back(base -
                                 (k % 2 == 1 ? 0.45f + 0.1f * static_cast<float>(k % 3) : 0));
                }
                page.addScribble(Lumora::Scribble(
                    time,
                    Lumora::Stroke(xs.data(), ys.data(), static_cast<std::int32_t>(xs.size()))));
                time += 700;
                x = xs.back() + 0.7f;
            }
        }
        time += 120000;
    }
    return page;
}

class SepDoc : public CInkAppDoc {
public:
    SepDoc() {
        SetUIModel(nullptr);
        m_bAutoDelete = false;  // the test owns it
    }
    Lumora::PageSet GetPageSet() override { return pages; }
    Lumora::Page GetCurrentPage() override { return pages.pageAt(current); }
    Lumora::Handle<DataModelItem> GetActiveItem() override { return item; }
    std::int32_t GetCurrentPageIndex() override { return current; }
    void MoveTailToNewPage(std::int32_t first, bool after) override {
        moves.push_back("new page " + std::to_string(first) + (after ? " after" : " before"));
    }
    void MoveTailToPage(std::int32_t first, std::int32_t target) override {
        moves.push_back("tail " + std::to_string(first) + " to " + std::to_string(target));
    }
    void MoveScribblesToPage(const std::vector<std::int32_t>& scribbles,
                             std::int32_t target) override {
        std::string text = "scribbles";
        for (const std::int32_t s : scribbles) {
            text += " " + std::to_string(s);
        }
        moves.push_back(text + " to " + std::to_string(target));
    }
    // The active item becomes a pad.
    void MakePad() { item = Lumora::makeHandle<ArchivePad>("pad.pad", 1, 100, 200); }

    Lumora::PageSet pages;
    std::int32_t current = 0;
    Lumora::Handle<DataModelItem> item;
    std::vector<std::string> moves;
};

// The separator over `doc`, laid out at `size` and opened.
inline std::unique_ptr<CInkSepView> Open(SepDoc& doc, QSize size = {1000, 700}) {
    auto view = std::make_unique<CInkSepView>();
    zoq::platform::ui::CreateContext context;
    context.currentDoc = &doc;
    if (!view->create(nullptr, 0, &context)) {
        return nullptr;
    }
    view->resize(size);
    view->onInitialUpdate();
    return view;
}

}  // namespace separating
