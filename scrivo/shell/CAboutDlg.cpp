#include "scrivo/shell/CAboutDlg.h"

#include <QLabel>
#include <QLayout>

#ifndef ZOQ_SUITE_VERSION
#define ZOQ_SUITE_VERSION "unknown"
#endif
#ifndef ZOQ_SUITE_COMMIT
#define ZOQ_SUITE_COMMIT "unknown"
#endif

std::string CAboutDlg::VersionText() {
    return std::string("Version ") + ZOQ_SUITE_VERSION + " (commit " + ZOQ_SUITE_COMMIT + ")";
}

bool CAboutDlg::onInitDialog() {
    Dialog::onInitDialog();
    auto* text = findChild<QLabel*>(QStringLiteral("label"));
    QWidget* holder = text != nullptr ? text->parentWidget() : nullptr;
    auto* box = holder != nullptr ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
    if (box == nullptr) {
        return true;
    }
    auto* version = new QLabel(QString::fromStdString(VersionText()), holder);  // owned by it
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->insertWidget(box->indexOf(text) + 1, version);
    return true;
}
