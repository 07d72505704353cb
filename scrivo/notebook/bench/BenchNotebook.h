#pragma once

// The notebooks the folder benchmarks open and save: pages of loops in small
// steps, as handwriting gives them, written in batches so that only one
// batch of pages is held at a time.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace zoq::bench {

inline constexpr int kStrokesPerPage = 30;
inline constexpr int kPointsPerStroke = 50;

// Page `number` of thirty loops; `keyword` puts a keyword on its first stroke.
inline Lumora::Page handwritingPage(int number, bool keyword = false) {
    Lumora::Page page(Lumora::PageSize::_letterSize, 1000 + number);
    std::array<float, kPointsPerStroke> xs{};
    std::array<float, kPointsPerStroke> ys{};
    for (int s = 0; s < kStrokesPerPage; ++s) {
        const int column = s % 10;
        const int row = s / 10;
        const float left = 500.0f + 400.0f * static_cast<float>(column);
        const float top = 800.0f + 900.0f * static_cast<float>(row);
        for (int i = 0; i < kPointsPerStroke; ++i) {
            const float turn = 0.4f * static_cast<float>(i + number + s);
            xs[i] = left + 6.0f * static_cast<float>(i) + 60.0f * std::cos(turn);
            ys[i] = top + 120.0f * std::sin(turn);
        }
        const std::int64_t time = std::int64_t{1000} * number + s;
        Lumora::Scribble scribble(time, time, xs.data(), ys.data(), kPointsPerStroke);
        if (keyword && s == 0) {
            Lumora::AttributeSet attributes = scribble.getAttributes();
            attributes.addAttribute(
                Lumora::makeHandle<Lumora::KeywordAttribute>("page " + std::to_string(number)));
            scribble.setAttributes(attributes);
        }
        page.addScribble(scribble);
    }
    return page;
}

// Writes `pages` such pages, without a label index, as older programs did.
inline void writeNotebook(const std::filesystem::path& path, int pages, bool keywords = false) {
    constexpr int kPagesPerBatch = 250;
    Lumora::FileStorage storage(path.string());
    for (int first = 0; first < pages; first += kPagesPerBatch) {
        const int end = std::min(pages, first + kPagesPerBatch);
        if (first == 0) {
            Lumora::CachedPageSet set;
            for (int n = first; n < end; ++n) {
                set.addPage(handwritingPage(n, keywords));
            }
            set.writeToStorage(storage, nullptr);
            continue;
        }
        Lumora::CachedPageSet set(storage, nullptr);
        for (int n = first; n < end; ++n) {
            set.addPage(handwritingPage(n, keywords));
        }
        set.writeToStorage(nullptr);
    }
}

}  // namespace zoq::bench
