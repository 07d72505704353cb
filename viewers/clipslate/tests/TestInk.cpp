#include "viewers/clipslate/tests/TestInk.h"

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

void writeInkFile(const std::filesystem::path& file, const std::vector<Page>& pages) {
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
