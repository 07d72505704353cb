#include "scrivo/shell/CAboutDlg.h"

#include <QLabel>
#include <QLayout>
#include <algorithm>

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
    auto* version = new QLabel(QString::fromStdString(VersionText()), this);  // owned by the box
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        box->insertWidget(std::max(0, box->count() - 1), version);
    }
    return true;
}
