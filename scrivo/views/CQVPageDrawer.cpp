/*
 * Builds a table from attribute class name to pen once, in the constructor, and answers each
 * scribble's pen choice from that table. SelectScribblePen leaves its result in the inherited
 * m_crPen and m_nPenWidth. Table colours are kept at full strength and washed out on selection,
 * while the default colour is washed out on construction.
 */
#include "scrivo/views/CQVPageDrawer.h"

#include <cstdint>
#include <optional>

#include "lumcore/attributes/UnknownAttribute.h"
#include "lumcore/render/InkLook.h"

CQVPageDrawer::CQVPageDrawer(bool pale, const CScrivoPrefs& prefs) : m_bPale(pale) {
    const CScrivoPrefs::CLabelsPrefs& labels = prefs.GetLabelsPrefs();
    // Only the low 24 bits of a preference colour are kept, which are the three bytes of a
    // COLORREF.
    for (int i = 0; i < labels.GetLabelTypeCount(); ++i) {
        const CScrivoPrefs::CLabelsPrefs::LabelType type = labels.GetLabelType(i);
        // The first type of an attribute class keeps its pen.
        m_mapDisplay.try_emplace(type.attributeName,
                                 LabelPen{static_cast<COLORREF>(type.inkColor & 0xFFFFFF),
                                          static_cast<int>(type.inkWidth)});
    }
    // Entered after the preference types, so a type that already uses this class name keeps its
    // own pen.
    m_mapDisplay.try_emplace(Lumora::UnknownAttribute::className,
                             LabelPen{MakeColor(192, 128, 192), 1});
    const CScrivoPrefs::CDisplaySettingsPrefs& display = prefs.GetDisplaySettingsPrefs();
    m_crDefault = static_cast<COLORREF>(display.GetDefaultInkColor() & 0xFFFFFF);
    m_nDefaultWidth = static_cast<int>(display.GetDefaultInkWidth());
    // Only the default is paled here; paling the table too would wash those colours out twice,
    // since SelectScribblePen pales what it takes from there.
    if (m_bPale) {
        m_crDefault = MakePale(m_crDefault);
    }
}

CQVPageDrawer::~CQVPageDrawer() = default;

CPageDrawer::COLORREF CQVPageDrawer::MakePale(COLORREF color) {
    // Maps 0 to 160, 128 to 207 and 255 to 255, so the result stays within a byte. The mask drops
    // the higher channels left after the shifts.
    auto pale = [](COLORREF c) { return static_cast<int>(160 + (c & 0xFF) * 95 / 255); };
    return MakeColor(pale(color), pale(color >> 8), pale(color >> 16));
}

// The map does not change after construction, so the returned pointer stays valid as long as the
// drawer.
const CQVPageDrawer::LabelPen* CQVPageDrawer::FindLabelPen(const std::string& name) const {
    const auto found = m_mapDisplay.find(name);
    return found == m_mapDisplay.end() ? nullptr : &found->second;
}

void CQVPageDrawer::SelectScribblePen(const Lumora::Scribble& scribble) {
    Lumora::Render::InkLook fallback;
    fallback.width = m_nDefaultWidth;
    const auto labels = [this](const Lumora::Attribute& attribute) {
        // A payload kept for a class nobody registered answers that
        // class's key; it draws with the unknown-label pen all the same.
        const bool unknown = dynamic_cast<const Lumora::UnknownAttribute*>(&attribute) != nullptr;
        const LabelPen* entry = FindLabelPen(unknown ? Lumora::UnknownAttribute::className
                                                     : attribute.getAttributeName());
        // Stays empty for a class without a pen.
        std::optional<Lumora::Render::InkLook> look;
        if (entry != nullptr) {
            look = Lumora::Render::InkLook{static_cast<std::uint8_t>(entry->color & 0xFF),
                                           static_cast<std::uint8_t>((entry->color >> 8) & 0xFF),
                                           static_cast<std::uint8_t>((entry->color >> 16) & 0xFF),
                                           entry->width, true};
        }
        return look;
    };
    const Lumora::Render::InkLook look =
        Lumora::Render::ownDisplayAttributeThenFirstLabel(scribble, fallback, labels);
    // The default colour was already paled in the constructor, so it is used as it is.
    if (!look.fromAttribute) {
        m_crPen = m_crDefault;
        m_nPenWidth = m_nDefaultWidth;
        return;
    }
    const COLORREF color = MakeColor(look.red, look.green, look.blue);
    m_crPen = m_bPale ? MakePale(color) : color;
    m_nPenWidth = look.width;
}
