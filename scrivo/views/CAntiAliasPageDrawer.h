#pragma once

#include <QPoint>
#include <memory>
#include <utility>

#include "scrivo/views/AntiAlias.h"
#include "scrivo/views/CPageDrawer.h"
#include "scrivo/views/CQVPageDrawer.h"

// Anti-aliased ink on top of a page drawer: highlights and hidden regions
// are drawn as the base draws them, then the ink goes through an owned
// AntiAlias engine in MM_TEXT. Without an engine, or on a context without an
// image (a printer), everything is the base drawer's.
template <class Base>
class AntiAliasing : public Base {
public:
    template <class... Args>
    explicit AntiAliasing(Args&&... args) : Base(std::forward<Args>(args)...) {
        SetAntiAliasing(true);
    }

    void SetAntiAliasing(bool on);
    bool IsAntiAliasing() const { return m_pEngine != nullptr; }
    AntiAlias* GetEngine() const { return m_pEngine.get(); }

    void DrawPage(Lumora::Page& page, zoq::platform::ui::DC& dc, QPoint origin, bool border,
                  const zoq::platform::ui::Rect* clip, bool mapping) override;
    void DrawScribbleImage(const Lumora::Scribble& scribble, zoq::platform::ui::DC& dc,
                           const zoq::platform::ui::Rect& target, float zoom, bool invert);

    void SelectScribblePen(const Lumora::Scribble& scribble) override;
    void startStroke(std::int32_t pointCount) override;
    void thruPoint(float x, float y) override;
    void endStroke() override;

protected:
    void SetMapping(zoq::platform::ui::DC& dc) override;
    void DrawScribble(const Lumora::Scribble& scribble) override;

private:
    // Draws the scribbles of `page` through the engine; the context is in
    // MM_TEXT and (toSixteenths × cm + shift) is a point's MM_TEXT position
    // in sixteenths of a pixel.
    void DrawInk(Lumora::Page& page);
    static int Sixteenths(double value);

    QPoint m_ptLast{0, 0};
    std::unique_ptr<AntiAlias> m_pEngine;
    float m_fWidthPx = 0;
    float m_fPxScale = 1.0f;  // device pixels per 1/100 cm
    bool inking_ = false;     // the engine is drawing the current scribbles
    double toSixteenthsX_ = 0;
    double toSixteenthsY_ = 0;
    double shiftX_ = 0;
    double shiftY_ = 0;
};

class CAntiAliasPageDrawer : public AntiAliasing<CPageDrawer> {
public:
    CAntiAliasPageDrawer() = default;
};

class CQVAntiAliasPageDrawer : public AntiAliasing<CQVPageDrawer> {
public:
    explicit CQVAntiAliasPageDrawer(bool pale, const CScrivoPrefs& prefs = CScrivoPrefs::GetPrefs())
        : AntiAliasing<CQVPageDrawer>(pale, prefs) {}
};

extern template class AntiAliasing<CPageDrawer>;
extern template class AntiAliasing<CQVPageDrawer>;
