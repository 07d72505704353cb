/*
 * Builds ink in memory and writes it to files for the tests and the sample program. Points become
 * a one-stroke scribble, scribbles become a page, and writeInkFile() gathers pages into a set for
 * the format writer. useClipslateResources() stands apart: it makes the viewer's resources
 * current, and the fixtures call it before they create a frame.
 */
#include "viewers/clipslate/tests/TestInk.h"

#include <cmath>
#include <fstream>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Stroke.h"

using namespace Lumora;

namespace clipslate::test {

Scribble scribble(const Points& points, int width, std::uint8_t red, std::uint8_t green,
                  std::uint8_t blue) {
    std::vector<float> xs, ys;
    for (const auto& [x, y] : points) {
        xs.push_back(x);
        ys.push_back(y);
    }
    Scribble made(Stroke(xs.data(), ys.data(), static_cast<std::int32_t>(xs.size())));
    if (width > 0) {
        AttributeSet set;
        set.addAttribute(makeHandle<InkDisplayAttribute>(red, green, blue, width));
        made.setAttributes(set);
    }
    return made;
}

Page page(std::initializer_list<Scribble> scribbles) {
    Page made;
    for (const Scribble& s : scribbles) {
        made.addScribble(s);
    }
    return made;
}

Page handwriting() {
    Page made;
    struct Pen {
        std::uint8_t red, green, blue;
        int width;
    };
    const Pen pens[] = {{0, 0, 0, 2}, {0, 0, 160, 1}, {0, 0, 0, 3}, {200, 20, 20, 2}, {0, 0, 0, 4}};
    for (int line = 0; line < 5; ++line) {
        const float baseline = 2.5f + 1.6f * float(line);
        float x = 1.5f;
        // Words of joined loops, each a stroke, with a gap between words.
        for (int word = 0; word < 4 + line % 2; ++word) {
            const int letters = 3 + (word * 7 + line * 3) % 5;
            Points points;
            // Twelve steps a loop plus the end point: 3 letters give 37 points.
            for (int i = 0; i <= letters * 12; ++i) {
                const float t = float(i) / 12.0f;
                const float loop = 6.2831853f * t;
                // Every third letter is tall. The height changes only where i is a multiple of 12;
                // there the cosine is 1 and the rise is 0, so the stroke stays joined.
                const float tall = (word + i / 12) % 3 == 0 ? 0.7f : 0.35f;
                points.emplace_back(x + 0.45f * t + 0.12f * std::sin(loop),
                                    baseline - tall * (0.5f - 0.5f * std::cos(loop)));
            }
            x += 0.45f * float(letters) + 0.6f;
            const Pen& pen = pens[std::size_t(line)];
            made.addScribble(scribble(points, pen.width, pen.red, pen.green, pen.blue));
        }
    }
    // An underline under the first line.
    made.addScribble(scribble({{1.5f, 2.75f}, {6.0f, 2.8f}, {10.5f, 2.7f}}, 2, 0, 0, 160));
    return made;
}

void writeInkFile(const std::filesystem::path& file, const std::vector<Page>& pages) {
    // The stream closes when the function returns, so the file is complete by the time the caller
    // opens it.
    std::ofstream out(file, std::ios::binary);
    WriterV10 writer(out, nullptr);
    AttributesAggregator aggregator;
    PageSet set;
    for (const Page& p : pages) {
        set.addPage(p);
    }
    writer.writePageSet(set, &aggregator);
}

}  // namespace clipslate::test

#include "platform/resources/ResourceLibrary.h"

namespace clipslate::test {

void useClipslateResources() {
    // Kept loaded for the whole run: applications of earlier tests may have
    // put theirs in place and gone.
    static const auto library = std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("ClipslateResources.dll"));
    zoq::platform::setCurrentResources(library);
}

}  // namespace clipslate::test
