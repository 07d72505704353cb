// The raster back ends held against each other: the same strokes, pens and
// scale through the colour export's drawer, the page view's engine and
// Clipslate's walker, with the relation each pair must keep written beside
// every case.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/lumcoreexp/DisplaySettings.h"
#include "export/lumcoreexp/PageDrawer.h"
#include "export/lumcoreexp/Raster.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Stroke.h"
#include "platform/ui/gdi/DC.h"
#include "scrivo/views/AntiAlias.h"
#include "scrivo/views/CQVPageDrawer.h"
#include "viewers/clipslate/InkDrawWalker.h"
#include "viewers/clipslate/tests/TestInk.h"

// A namespace of its own: this file shares a unity batch with the others.
namespace ink_agreement {

namespace ui = zoq::platform::ui;

constexpr int kWidth = 96;
constexpr int kHeight = 64;

struct SubPixel {
    int x;
    int y;
};
using Stroke = std::vector<SubPixel>;

// `count` steps of (dx, dy) sixteenths from (x, y), the start included.
Stroke steps(int x, int y, int dx, int dy, int count) {
    Stroke stroke;
    for (int i = 0; i <= count; ++i) {
        stroke.push_back({x + i * dx, y + i * dy});
    }
    return stroke;
}

Stroke join(Stroke a, const Stroke& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each pixel's red, green and blue, from any of the three canvases.
using Picture = std::vector<std::uint32_t>;

Picture fromImage(const QImage& image) {
    Picture picture;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            picture.push_back(image.pixel(x, y) & 0xFFFFFFu);
        }
    }
    return picture;
}

Picture throughExport(const Stroke& stroke, float pen) {
    Lumora::Raster::IntArray pixels{
        std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFFFFFFu)};
    // A sixteenth of a pixel per centimetre: points go in as sixteenths.
    Lumora::PageDrawer drawer(pixels, 1.0f / 16, 1.0f / 16, kWidth, false);
    drawer.setInk(0, 0, 0);
    drawer.setPenWidth(pen);
    drawer.startStroke(static_cast<std::int32_t>(stroke.size()));
    for (const SubPixel& p : stroke) {
        drawer.thruPoint(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    drawer.endStroke();
    Picture picture;
    for (const std::uint32_t word : pixels.words) {
        picture.push_back(word & 0xFFFFFFu);
    }
    return picture;
}

Picture throughScreen(const Stroke& stroke, float pen) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    ui::DC dc(image);
    // The plain line of a very wide pen's short step, as Clipslate's.
    dc.selectPen({ui::PS_SOLID, 1, Qt::black});
    AntiAlias engine;
    engine.SetTarget(&dc, pen, 0);
    engine.PrepareMask();
    engine.BeginStroke();
    for (const SubPixel& p : stroke) {
        engine.AddPoint(p.x, p.y);
    }
    engine.EndStroke();
    return fromImage(image);
}

// The centimetre that Clipslate's walker turns into exactly `subPixels`.
float clipslateCm(const InkDrawWalker& walker, int subPixels) {
    const double scale = static_cast<double>(walker.m_scale) * 1600;
    auto x = static_cast<float>(subPixels / scale);
    while (static_cast<int>(static_cast<double>(x) * walker.m_scale * 1600) < subPixels) {
        x = std::nextafter(x, 1e9f);
    }
    while (static_cast<int>(static_cast<double>(x) * walker.m_scale * 1600) > subPixels) {
        x = std::nextafter(x, -1e9f);
    }
    return x;
}

Picture throughClipslate(const Stroke& stroke, int pen) {
    InkDrawWalker walker;  // 96 dots to the inch: a width unit is a pixel
    walker.Attach(nullptr);
    walker.SetSize(kWidth, kHeight);
    walker.SetClip({0, 0, kWidth, kHeight});
    clipslate::test::Points points;
    for (const SubPixel& p : stroke) {
        points.emplace_back(clipslateCm(walker, p.x), clipslateCm(walker, p.y));
    }
    // Width 1 is the walker's default pen, which scribbles without an
    // attribute take.
    Lumora::Page page = clipslate::test::page({clipslate::test::scribble(points, pen)});
    page.visitScribbleSet(walker);
    Picture picture = fromImage(*walker.offscreen()->image());
    walker.Detach();
    return picture;
}

struct Difference {
    int pixels = 0;     // pixels that differ
    int worst = 0;      // the largest difference of one channel
    double ink = 0;     // ink of the second less ink of the first, in black pixels
    double inkSum = 0;  // ink of the first
    int reach = 0;      // how far the inked boxes of the two lie apart, in pixels
};

struct InkBox {
    int left = kWidth;
    int top = kHeight;
    int right = -1;
    int bottom = -1;
};

Difference compare(const Picture& a, const Picture& b) {
    Difference d;
    InkBox boxA, boxB;
    const auto grow = [](InkBox& box, std::size_t i) {
        const int x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
               std::max(box.bottom, y)};
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != 0xFFFFFF) {
            grow(boxA, i);
        }
        if (b[i] != 0xFFFFFF) {
            grow(boxB, i);
        }
        const int inkA = 255 - static_cast<int>(a[i] & 0xFF);
        const int inkB = 255 - static_cast<int>(b[i] & 0xFF);
        d.inkSum += inkA / 255.0;
        d.ink += (inkB - inkA) / 255.0;
        if (a[i] != b[i]) {
            ++d.pixels;
            d.worst = std::max(d.worst, std::abs(inkA - inkB));
        }
    }
    d.reach = std::max({std::abs(boxA.left - boxB.left), std::abs(boxA.top - boxB.top),
                        std::abs(boxA.right - boxB.right), std::abs(boxA.bottom - boxB.bottom)});
    return d;
}

// How two back ends must relate on a case.
enum class Relation {
    identical,
    // The exports' band keeps a floating-point slope and rounds its low edge
    // from the fraction: the same band, its edge pixels a level or two apart.
    bandArithmetic,
    // The exports' wide tips are square-root discs half a pixel wider, the
    // screens' filled ellipses: the ink reaches a pixel further at most.
    discShape,
    // The exports scan every band; the screens draw a very wide pen's step
    // shorter than the pen as a plain line and leave the rest to the tips.
    plainShortSteps,
};

const char* name(Relation relation) {
    switch (relation) {
        case Relation::identical:
            return "identical";
        case Relation::bandArithmetic:
            return "band arithmetic";
        case Relation::discShape:
            return "disc shape";
        case Relation::plainShortSteps:
            return "plain short steps";
    }
    return "";
}

void expectRelation(Relation relation, const Picture& a, const Picture& b,
                    const std::string& what) {
    const Difference d = compare(a, b);
    SCOPED_TRACE(what + " (" + name(relation) + "): " + std::to_string(d.pixels) +
                 " pixels differ, by up to " + std::to_string(d.worst) + " levels, ink " +
                 std::to_string(d.ink) + " of " + std::to_string(d.inkSum) + ", reach " +
                 std::to_string(d.reach));
    switch (relation) {
        case Relation::identical:
            EXPECT_EQ(d.pixels, 0);
            break;
        case Relation::bandArithmetic:
            EXPECT_LE(d.worst, 2);
            EXPECT_EQ(d.reach, 0);
            EXPECT_LE(std::abs(d.ink), 0.01 * d.inkSum);
            break;
        case Relation::discShape:
            EXPECT_LE(d.reach, 1);
            EXPECT_LE(std::abs(d.ink), 0.5 * d.inkSum);
            break;
        case Relation::plainShortSteps:
            EXPECT_GT(d.pixels, 0);  // they do differ, by the exports' bands
            break;
    }
}

struct Case {
    const char* name;
    Stroke stroke;
    int pen;
    Relation exportToScreen;
};

std::vector<Case> cases() {
    const Stroke dot{{30 * 16 + 5, 20 * 16 + 11}};
    const Stroke onePixel{{30 * 16 + 2, 20 * 16 + 3}, {30 * 16 + 12, 20 * 16 + 14}};
    const Stroke flat = steps(10 * 16 + 3, 20 * 16 + 7, 18, 0, 20);  // just over a pixel
    const Stroke slant = steps(10 * 16 + 9, 10 * 16 + 1, 17, 10, 24);
    const Stroke diagonal = steps(10 * 16, 10 * 16, 20, 20, 20);
    const Stroke steep = steps(40 * 16 + 5, 5 * 16, 6, 19, 24);
    const Stroke backward = steps(80 * 16, 55 * 16, -5, -23, 20);
    const Stroke jumps{{10 * 16, 10 * 16}, {70 * 16 + 5, 40 * 16 + 3}, {15 * 16, 50 * 16}};
    const Stroke slowThenFast =
        join(steps(8 * 16, 30 * 16, 3, 1, 10), steps(8 * 16 + 30, 30 * 16 + 10, 40, 24, 5));
    const Stroke offTheEdge = steps(5 * 16, 6 * 16, -30, -20, 6);

    std::vector<Case> all;
    for (const int pen : {1, 2, 3}) {
        all.push_back({"dot", dot, pen, Relation::identical});
        all.push_back({"one pixel", onePixel, pen, Relation::identical});
        all.push_back({"off the edge", offTheEdge, pen, Relation::bandArithmetic});
    }
    for (const int pen : {1, 2, 3, 6}) {
        for (const auto& [what, stroke] : {std::pair{"flat", flat},
                                           {"slant", slant},
                                           {"diagonal", diagonal},
                                           {"steep", steep},
                                           {"backward", backward},
                                           {"jumps", jumps},
                                           {"slow then fast", slowThenFast}}) {
            all.push_back(
                {what, stroke, pen, pen > 3 ? Relation::discShape : Relation::bandArithmetic});
        }
    }
    all.push_back({"dot", dot, 6, Relation::discShape});
    all.push_back({"dot", dot, 20, Relation::discShape});
    all.push_back({"jumps", jumps, 20, Relation::discShape});
    all.push_back({"flat", flat, 20, Relation::plainShortSteps});
    return all;
}

TEST(InkAgreementTest, EveryBackEndDrawsTheSameStrokesAsThePartsRelateThem) {
    for (const Case& c : cases()) {
        const std::string what = std::string(c.name) + ", pen " + std::to_string(c.pen);
        const Picture exported = throughExport(c.stroke, static_cast<float>(c.pen));
        const Picture screen = throughScreen(c.stroke, static_cast<float>(c.pen));
        const Picture clipslate = throughClipslate(c.stroke, c.pen);
        ASSERT_GT(compare(Picture(screen.size(), 0xFFFFFF), screen).pixels, 0) << what;
        // The page view and Clipslate follow one procedure.
        expectRelation(Relation::identical, screen, clipslate, "screen/Clipslate, " + what);
        expectRelation(c.exportToScreen, exported, screen, "export/screen, " + what);
    }
}

// A scribble with two labels and no display attribute of its own: the
// label page drawers take the first label's pen, the exports let each label
// in turn override what it chooses (the last one wins), and Clipslate draws
// labelled ink like any other.
TEST(InkAgreementTest, TwoLabelsOnOneScribble) {
    const float xs[] = {1.0f, 2.0f};
    const float ys[] = {1.0f, 1.5f};
    Lumora::Scribble scribble(Lumora::Stroke(xs, ys, 2));
    Lumora::AttributeSet set;
    set.addAttribute(Lumora::makeHandle<Lumora::KeywordAttribute>());
    set.addAttribute(Lumora::makeHandle<Lumora::ToDoAttribute>());
    scribble.setAttributes(set);

    CScrivoPrefs prefs;
    prefs.GetLabelsPrefs().TrackLabelPref("Keyword", Lumora::KeywordAttribute::className,
                                          CPageDrawer::MakeColor(0, 0, 200), 2, 0, 0);
    prefs.GetLabelsPrefs().TrackLabelPref("ToDo", Lumora::ToDoAttribute::className,
                                          CPageDrawer::MakeColor(0, 150, 0), 3, 0, 0);
    CQVPageDrawer screen(false, prefs);
    screen.SelectScribblePen(scribble);
    EXPECT_EQ(screen.GetPenColor(), CPageDrawer::MakeColor(0, 0, 200));
    EXPECT_EQ(screen.GetPenWidth(), 2);

    Lumora::DisplaySettings settings;
    settings.setDisplayAttribute(Lumora::KeywordAttribute::className,
                                 Lumora::makeHandle<Lumora::InkDisplayAttribute>(0, 0, 200, 2));
    settings.setDisplayAttribute(Lumora::ToDoAttribute::className,
                                 Lumora::makeHandle<Lumora::InkDisplayAttribute>(0, 150, 0, 3));
    const auto exported = settings.getDisplayAttribute(scribble);
    EXPECT_EQ(exported->getGreenValue(), 150);
    EXPECT_EQ(exported->getBlueValue(), 0);
    EXPECT_EQ(exported->getWidth(), 3);

    InkDrawWalker walker;
    walker.Attach(nullptr);
    walker.SetSize(kWidth, kHeight);
    walker.SetClip({0, 0, kWidth, kHeight});
    walker.setDefaultColor(0x102030);
    Lumora::Page page;
    page.addScribble(scribble);
    page.visitScribbleSet(walker);
    EXPECT_EQ(walker.inkColor(), 0x102030u);
    EXPECT_FLOAT_EQ(walker.penWidth(), 1.0f);
    walker.Detach();
}

}  // namespace ink_agreement
