// The walker over pages built from the input: any coordinates (NaN, infinities,
// huge values), any widths and colours, both drawing paths.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Stroke.h"
#include "platform/testing/FuzzInput.h"
#include "viewers/clipslate/InkDrawWalker.h"

namespace {

using Input = zoq::test::FuzzInput;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer calls this function many times in one process, while Qt allows one application
    // object, so the statics set it up on the first call only. The platform is set before the
    // application is made.
    static int argc = 1;
    static char name[] = "InkDrawWalkerFuzz";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QGuiApplication app(argc, argv);
    (void)offscreen;

    Input in(data, size);
    const auto mode = in.take<std::uint8_t>();
    InkDrawWalker walker;
    walker.Attach(nullptr);
    walker.SetSize(64, 48);
    walker.setAntiAlias((mode & 1) == 0);
    // Bit 0 of the mode picks the drawing path and the next three bits the zoom, from 1 to 8 times
    // the starting scale. Mode 5 turns anti-aliasing off and draws at 3 times.
    walker.m_scale = InkDrawWalker::kScale100 * static_cast<float>(1 + (mode >> 1) % 8);
    // Each offset lies between -128 and 127, so the page can be moved wholly outside the 64 by 48
    // image.
    walker.SetOrigin(QPoint(in.take<std::int8_t>(), in.take<std::int8_t>()));
    walker.SetClip({0, 0, 64, 48});

    Lumora::Page page;
    // At most 8 strokes of at most 31 points keep one input quick to run; the loops also stop when
    // the input is used up.
    for (int s = 0; s < 8 && !in.empty(); ++s) {
        const auto width = in.take<std::int32_t>();
        const auto colour = in.take<std::uint32_t>();
        const int count = in.take<std::uint8_t>() % 32;
        std::vector<float> xs, ys;
        for (int i = 0; i < count && !in.empty(); ++i) {
            xs.push_back(in.take<float>());
            ys.push_back(in.take<float>());
        }
        if (xs.empty()) {
            continue;
        }
        Lumora::Scribble scribble(
            Lumora::Stroke(xs.data(), ys.data(), static_cast<std::int32_t>(xs.size())));
        // The top byte is a switch, not a colour: 0 leaves the stroke without attributes.
        // 0x01FF0000 sets one with the colour parts 0, 0 and 255.
        if ((colour >> 24) != 0) {
            try {
                Lumora::AttributeSet set;
                set.addAttribute(Lumora::makeHandle<Lumora::InkDisplayAttribute>(
                    colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, width));
                scribble.setAttributes(set);
            } catch (const Lumora::AttributeCreationException&) {
                // A width below 1 makes no attribute; the stroke is drawn plain.
            }
        }
        page.addScribble(scribble);
    }
    // The drawing itself comes last, once the page is complete; a stroke whose attribute was
    // refused is still on it.
    page.visitScribbleSet(walker);
    walker.Detach();
    return 0;
}
