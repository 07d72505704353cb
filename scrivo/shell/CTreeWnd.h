#pragma once

#include <QFont>
#include <QImage>
#include <optional>
#include <string>

#include "platform/ui/controls/TreeWnd.h"
#include "scrivo/uimodel/UIModel.h"

class QVUIEntity;

// The drawn tree of the navigation panes: its own expand buttons, items on
// the selected path in a bold face, and Enter acting as a click on the caret
// item.
class CTreeWnd : public zoq::platform::ui::TreeWnd {
    ZOQ_UI_DECLARE_CLASS(CTreeWnd)

public:
    static constexpr unsigned kButtonBitmap = 253;

    CTreeWnd();

    // Whether the item or one of its descendants is selected.
    static bool IsOnSelectedPath(const QTreeWidgetItem* item);
    // The shared bold face, once a tree has been made.
    static const std::optional<QFont>& BoldFont();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A tree bound to the UI entity whose id is its control id: it fills itself
// from its list, tells its bar how much height it wants, and shows a
// selection only while its entity is the active one.
class CQVTreeWnd : public CTreeWnd, public UIModelListener {
    ZOQ_UI_DECLARE_CLASS(CQVTreeWnd)

public:
    ~CQVTreeWnd() override;

    // Attaches the document (false fails the creation), creates the tree,
    // fills it and starts hearing the UI model.
    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;

    virtual bool AttachDocument(QWidget* parent, int controlId,
                                zoq::platform::ui::CreateContext* context);
    bool fill() override;
    bool refresh() override;
    // The bar gets 20, 15n + 10 and 15n + 20 for n items (at least one).
    bool updateBarSizeHints() override;
    virtual bool IsEntityActive() const;
    Lumora::Handle<UIEntity> GetEntity() const;
    // Selects nothing unless the entity is active.
    void SelectIndex(int index);

    void entityDeactivated(const Lumora::Handle<UIEntity>& entity) override;
    void entityActivated(const Lumora::Handle<UIEntity>& entity) override;

protected:
    // The root item under a point of the viewport, or null.
    QTreeWidgetItem* ItemAt(QPoint viewportPosition) const;
    // Sends a command to the program's main window.
    static void SendToMainWindow(unsigned command);
    // A left click on an item; the base only takes the focus.
    virtual void OnItemClicked(QTreeWidgetItem* item);
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool listening_ = false;
};
