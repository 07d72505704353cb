/*
 * Adds the version line to the about box: once the base class has set the dialog up,
 * onInitDialog() looks for the text label and inserts a selectable version label right after it.
 */
#include "scrivo/shell/CAboutDlg.h"

#include <QLabel>
#include <QLayout>

#include "platform/cmdline/CommandLine.h"

std::string CAboutDlg::VersionText() {
    namespace cmdline = zoq::platform::cmdline;
    return "Version " + std::string(cmdline::suiteVersion()) + " (commit " +
           std::string(cmdline::buildCommit()) + ")";
}

bool CAboutDlg::onInitDialog() {
    Dialog::onInitDialog();
    auto* text = findChild<QLabel*>(QStringLiteral("label"));
    QWidget* holder = text != nullptr ? text->parentWidget() : nullptr;
    auto* box = holder != nullptr ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
    // Null if the label, its parent or a box layout is missing; the dialog then opens without the
    // version.
    if (box == nullptr) {
        return true;
    }
    auto* version = new QLabel(QString::fromStdString(VersionText()), holder);  // owned by it
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->insertWidget(box->indexOf(text) + 1, version);
    return true;
}
