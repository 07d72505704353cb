#pragma once

#include <map>
#include <string>

#include "profile/ScrivoPrefs.h"
#include "scrivo/views/CPageDrawer.h"

// A page drawer that colours ink by label type, from the label preferences:
// a scribble's own display attribute wins, then the pen of its first label
// whose type is known, then the default ink. With the pale flag every colour
// is washed out. The preferences are read once, when the drawer is built.
class CQVPageDrawer : public CPageDrawer {
public:
    struct LabelPen {
        COLORREF color = 0;
        int width = 1;
    };

    explicit CQVPageDrawer(bool pale, const CScrivoPrefs& prefs = CScrivoPrefs::GetPrefs());
    ~CQVPageDrawer() override;

    // 160 + c × 95 / 255 for each of red, green and blue.
    static COLORREF MakePale(COLORREF color);
    // The pen entered for an attribute class name, or null.
    const LabelPen* FindLabelPen(const std::string& attributeName) const;

    void SelectScribblePen(const Lumora::Scribble& scribble) override;

private:
    std::map<std::string, LabelPen> m_mapDisplay;
    COLORREF m_crDefault = 0;
    int m_nDefaultWidth = 1;
    bool m_bPale;
};
