#pragma once

#include <optional>

#include <QSize>

namespace zoq::platform::ui {
class DC;
}

// What is left of the embedded-object item without in-place editing: the
// extent it reports and the rule for what it writes. It draws nothing, so a
// container shows an empty area.
class CScrivoSrvrItem {
public:
    enum class Aspect { Content = 1, Thumbnail = 2, Icon = 4, DocPrint = 8 };

    // True when the item is the document's embedded item.
    explicit CScrivoSrvrItem(bool isEmbeddedItem) : embedded_(isEmbeddedItem) {}

    // 3000 × 3000 HIMETRIC for the content aspect; other aspects are left to
    // the framework's default (nothing here).
    std::optional<QSize> OnGetExtent(Aspect aspect) const;
    // The document writes itself only through its embedded item.
    bool ShouldSerialize() const { return embedded_; }
    // Maps the item's 3000 × 3000 logical window onto the target and draws
    // nothing else; always true.
    bool OnDraw(zoq::platform::ui::DC& dc) const;

    static constexpr int kExtent = 3000;

private:
    bool embedded_;
};
