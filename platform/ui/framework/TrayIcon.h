#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSystemTrayIcon;

// A program's icon in the desktop's notification area, over QSystemTrayIcon.
// It keeps its tip and icon whether or not the desktop has a notification
// area, so a program runs the same without one (offscreen, or a desktop
// without a tray); the notifications reach the program as callbacks.
namespace zoq::platform::ui {

// The icon of resource `id` (":/icon/<id>.png" of the program's resource
// library); null when there is none.
QIcon resourceIcon(unsigned id);

class TrayIcon : public QObject {
public:
    // The tip is cut to this many characters, as the notification area keeps.
    static constexpr int kMaxTip = 63;

    explicit TrayIcon(unsigned id);
    ~TrayIcon() override;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Whether the desktop shows tray icons at all.
    static bool available();

    // Shows the icon with `tip` (empty: keep the current one) and `icon`
    // (null: keep the current one).
    void add(std::string_view tip, const QIcon& icon);
    // Removes the icon and shows it again as it was (the desktop restarted,
    // or the program was asked to show itself).
    void readd();
    void setIcon(const QIcon& icon);
    // Changes what is given.
    void modify(const std::string* tip, const QIcon* icon);
    void remove();

    bool isAdded() const { return added_; }
    unsigned id() const { return id_; }
    const QIcon& icon() const { return icon_; }
    const std::string& tip() const { return tip_; }
    // The tip as the notification area is given it (cut to kMaxTip).
    QString shownTip() const;
    // What the icon shows now, for tests: the resource id given with setIconId.
    unsigned iconId() const { return iconId_; }
    void setIconId(unsigned id);

    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    // The context menu was asked for at a screen point.
    std::function<void(QPoint)> onContextMenu;

private:
    void apply();

    unsigned id_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::string tip_;
    QIcon icon_;
    unsigned iconId_ = 0;
    bool added_ = false;
};

}  // namespace zoq::platform::ui
