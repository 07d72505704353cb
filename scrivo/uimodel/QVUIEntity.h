#pragma once

#include <QIcon>
#include <QPointer>
#include <memory>
#include <string>

#include "platform/ui/controls/ShortcutBar.h"
#include "scrivo/uimodel/UIEntity.h"

// An entity with a bar of its own in the shortcut bar. The bar and its pane
// are made from run-time classes found by name, so that the program's own
// windows (registered at start-up) fill them.
class QVUIEntity : public UIEntity {
public:
    // What the entity's bar is made of.
    struct BarInfo {
        // The pane window's class: this one when given, else the one registered under the name.
        const zoq::platform::ui::RuntimeClass* paneClass = nullptr;
        std::string paneClassName;
        std::string caption;
        int style = zoq::platform::ui::Bar::Toggle;
        int toggleState = 1;
        QIcon icon;
        int iconAlignment = zoq::platform::ui::Bar::IconRight;
        QPointer<zoq::platform::ui::Bar> bar;  // made by createBar; the shortcut bar owns it
    };

    // The run-time class name of the bars the entities make.
    static constexpr const char* kBarClass = "CQVBar";

    QVUIEntity(long id, int dataModelType);
    ~QVUIEntity() override;

    // In a shortcut bar: makes this entity's bar there and the children's bars
    // in its pane, one level deeper; elsewhere only the children's, deeper.
    bool createWindows(QWidget* parent, zoq::platform::ui::CreateContext* context,
                       int indent) override;
    // The new bar's pane window; null without a bar description, a shortcut
    // bar, a known pane class or when the bar cannot be made or set up.
    QWidget* createBar(zoq::platform::ui::ShortcutBar* shortcutBar, int barId,
                       zoq::platform::ui::CreateContext* context, int indent);
    // Hands the bar the description's style, toggle state, icon and alignment.
    virtual bool configureBar(zoq::platform::ui::Bar* bar);

    const BarInfo* barInfo() const { return barInfo_.get(); }
    // Null until the bar is made, and again once the shortcut bar destroys it.
    zoq::platform::ui::Bar* bar() const { return barInfo_ ? barInfo_->bar.data() : nullptr; }

protected:
    void setBarInfo(std::unique_ptr<BarInfo> info) { barInfo_ = std::move(info); }

private:
    std::unique_ptr<BarInfo> barInfo_;
};

// The ink bar: a nested shortcut bar holding the live pad, the pads and the folders.
class InkUIEntity : public QVUIEntity {
public:
    static constexpr unsigned kCaption = 2626;

    InkUIEntity(long id, const QIcon& icon);

    bool createWindows(QWidget* parent, zoq::platform::ui::CreateContext* context,
                       int indent) override;
};
