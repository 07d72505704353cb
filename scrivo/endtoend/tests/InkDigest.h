#pragma once

#include <cstdio>
#include <string>

#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"

namespace endtoend {

// A page's ink as text, one line a stroke: its point count and every point's
// coordinates exactly, so two digests are equal only when no stroke or point
// value differs.
inline std::string inkDigest(const Lumora::Page& page) {
    std::string text;
    const Lumora::InkArray<Lumora::Scribble>& scribbles = page.scribbles();
    for (std::int32_t s = 0; s < scribbles.size(); ++s) {
        const Lumora::Scribble& scribble = scribbles.at(s);
        for (std::int32_t k = 0; k < scribble.strokeCount(); ++k) {
            const Lumora::Stroke stroke = scribble.strokeAt(k);
            text += std::to_string(stroke.pointCount());
            char point[48];
            for (std::int32_t i = 0; i < stroke.pointCount(); ++i) {
                const Lumora::Point p = stroke.pointAt(i);
                std::snprintf(point, sizeof point, " %.9g,%.9g", p.x(), p.y());
                text += point;
            }
            text += '\n';
        }
    }
    return text;
}

}  // namespace endtoend
