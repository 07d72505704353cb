#include "scrivo/views/CInkEnable.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/View.h"

namespace ui = zoq::platform::ui;

namespace {

class InkEnableTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_.resize(200, 200);
        view_.show();
        ink_.Attach(&view_);
    }
    void TearDown() override { ui::releaseCapture(); }

    ui::ScrollView view_;
    CInkEnable ink_;
};

}  // namespace

TEST_F(InkEnableTest, AClickIsOnePixelWithThePenAroundIt) {
    ink_.SetInkWidth(2);
    ink_.SetInkColor(0x0000FF);  // red
    ASSERT_TRUE(ink_.BeginStroke(50, 60, true, false));
    EXPECT_TRUE(ink_.IsInking());
    EXPECT_TRUE(ink_.EndStroke());
    EXPECT_FALSE(ink_.IsInking());
    const auto stroke = ink_.TakeStroke();
    ASSERT_TRUE(stroke);
    ASSERT_EQ(stroke->m_pointArray.size(), 1u);
    EXPECT_EQ(stroke->m_rectBounding, (ui::Rect{48, 58, 52, 62}));

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    ui::DC dc(image);
    ASSERT_TRUE(stroke->Draw(dc));
    EXPECT_EQ(image.pixelColor(50, 60), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(55, 60), QColor(Qt::white));
}

TEST_F(InkEnableTest, BoundsAreThePointsGrownByTheWidth) {
    ink_.SetInkWidth(3);
    ink_.BeginStroke(10, 10, true, false);
    EXPECT_TRUE(ink_.ContinueStroke(20, 30, true));
    EXPECT_TRUE(ink_.EndStrokeAt(20, 30, true));
    const auto stroke = ink_.TakeStroke();
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->m_rectBounding, (ui::Rect{7, 7, 23, 33}));
}

TEST_F(InkEnableTest, KeepFlagKeepsEarlierStrokesAndTakeGivesTheOldest) {
    ink_.BeginStroke(1, 1, true, false);
    ink_.EndStroke();
    ink_.BeginStroke(5, 5, true, true);
    ink_.EndStroke();
    EXPECT_EQ(ink_.GetStrokeCount(), 2);
    EXPECT_EQ(ink_.TakeStroke()->m_pointArray.front(), QPoint(1, 1));
    EXPECT_EQ(ink_.TakeStroke()->m_pointArray.front(), QPoint(5, 5));
    EXPECT_FALSE(ink_.TakeStroke());

    // Without the flag, a new stroke drops what was held.
    ink_.BeginStroke(1, 1, true, false);
    ink_.EndStroke();
    ink_.BeginStroke(2, 2, true, false);
    EXPECT_EQ(ink_.GetStrokeCount(), 1);
}

TEST_F(InkEnableTest, PointsAfterTheCaptureIsLostAreIgnored) {
    QWidget other;
    other.show();
    ink_.BeginStroke(10, 10, true, false);
    ui::setCapture(&other);
    EXPECT_FALSE(ink_.ContinueStroke(20, 20, true));
    EXPECT_FALSE(ink_.EndStrokeAt(30, 30, true));
    ui::releaseCapture();
    ASSERT_EQ(ink_.GetStrokeCount(), 1);
    EXPECT_EQ(ink_.TakeStroke()->m_pointArray.size(), 1u);
    EXPECT_FALSE(ink_.ContinueStroke(40, 40, true));  // not inking at all
}

TEST_F(InkEnableTest, HeldStrokesRedrawWhereTheClipReaches) {
    ink_.BeginStroke(10, 10, true, false);
    ink_.ContinueStroke(30, 10, true);
    ink_.EndStroke();
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    ui::DC dc(image);
    dc.intersectClipRect({0, 0, 20, 20});
    ink_.Draw(dc);
    EXPECT_EQ(image.pixelColor(15, 10), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(25, 10), QColor(Qt::white));  // outside the clip
}

TEST(InkStrokeArchive, StoresLittleEndianAndReadsBack) {
    CInkStroke stroke(3, 0x00112233);
    stroke.m_pointArray = {{1, 2}, {-3, 400000}};
    stroke.FinishStroke();
    QByteArray bytes;
    stroke.Store(bytes);
    ASSERT_EQ(bytes.size(), 16 + 2 + 4 + 2 + 2 * 8);
    EXPECT_EQ(bytes.mid(16, 2), QByteArray("\x03\x00", 2));
    EXPECT_EQ(bytes.mid(18, 4), QByteArray("\x33\x22\x11\x00", 4));
    EXPECT_EQ(bytes.mid(22, 2), QByteArray("\x02\x00", 2));

    CInkStroke back;
    qsizetype at = 0;
    ASSERT_TRUE(back.Load(bytes, at));
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(back.m_pointArray, stroke.m_pointArray);
    EXPECT_EQ(back.m_rectBounding, stroke.m_rectBounding);
    EXPECT_EQ(back.m_nWidth, 3);
    EXPECT_EQ(back.m_crStroke, 0x00112233u);
}

TEST(InkStrokeArchive, WideCountsAndBadLengths) {
    CInkStroke wide;
    wide.m_pointArray.assign(0xFFFF, QPoint(7, 8));
    QByteArray bytes;
    wide.Store(bytes);
    EXPECT_EQ(bytes.mid(22, 6), QByteArray("\xFF\xFF\xFF\xFF\x00\x00", 6));
    CInkStroke back;
    qsizetype at = 0;
    ASSERT_TRUE(back.Load(bytes, at));
    EXPECT_EQ(back.m_pointArray.size(), 0xFFFFu);

    QByteArray huge = bytes.left(24);
    huge.append(QByteArray("\xFF\xFF\xFF\x7F", 4));  // two billion points, no bytes
    const QByteArray cases[] = {
        {}, bytes.left(10), bytes.left(23), bytes.left(bytes.size() - 1), huge,
    };
    for (const QByteArray& bad : cases) {
        CInkStroke stroke;
        qsizetype start = 0;
        EXPECT_FALSE(stroke.Load(bad, start)) << bad.size();
        EXPECT_EQ(start, 0);
        EXPECT_TRUE(stroke.m_pointArray.empty());
    }
}
