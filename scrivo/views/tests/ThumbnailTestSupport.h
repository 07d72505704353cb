#pragma once

#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <memory>

#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "platform/testing/EventWait.h"
#include "platform/ui/framework/Window.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/views/CThumbnailView.h"
#include "scrivo/views/TNController.h"

// A document with scripted pages and no background picture, and a view
// bound to it with a controller, as a thumbnail frame makes them.
class ThumbnailDoc : public CInkAppDoc {
public:
    ThumbnailDoc() { m_bAutoDelete = false; }
    Lumora::PageSet GetPageSet() override { return pages; }
    std::int32_t GetCurrentPageIndex() override { return current; }
    void SetCurrentPageIndex(std::int32_t index) override { current = index; }
    const QImage* GetBackgroundBitmap() const override { return nullptr; }

    Lumora::PageSet pages;
    std::int32_t current = -1;
};

inline std::unique_ptr<CThumbnailView> makeThumbnailView(CInkAppDoc& document,
                                                         CThumbnailView::ITNController& controller,
                                                         QSize size) {
    auto view = std::make_unique<CThumbnailView>();
    zoq::platform::ui::CreateContext context;
    context.currentDoc = &document;
    if (!view->create(nullptr, 0xE900, &context)) {
        return nullptr;
    }
    view->resize(size);
    view->setUserData(&controller);
    view->show();
    view->onInitialUpdate();
    return view;
}

// Runs the event loop until every picture the controller asked for has
// arrived (or was dropped) and the repaints they caused asked for no more;
// false when that takes too long. Each picture arrives as an event of this
// thread, so the wait sleeps between them.
inline bool waitForThumbnails(const TNController& controller) {
    do {
        if (!zoq::test::processEventsUntil([&controller] { return !controller.IsDrawing(); },
                                           std::chrono::seconds(10))) {
            return false;
        }
        // The repaints an arrival posted, which may ask for pictures again.
        QCoreApplication::processEvents();
    } while (controller.IsDrawing());
    return true;
}
