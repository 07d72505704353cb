/*
 * Offers the archive's visible, empty pads for hiding and hides the chosen ones. Both onInitDialog
 * and onOK go through walkArchive, the one place that decides which pads qualify; the first turns
 * each pad into a row, the second matches pads against the selected rows by file name. Failures
 * arrive as exceptions and become text through archiveFailureText, shown in the status line while
 * filling and in a message box while hiding.
 */
#include "applet/CleanupDlg.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <optional>
#include <set>
#include <vector>

#include "applet/SlatewiseIds.h"
#include "applet/SlatewiseServices.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/client/QuenbyClient.h"

namespace {

using zoq::platform::formatMessage;
using zoq::platform::resourceString;
namespace client = quenby::client;

enum Control { kList = 1090, kStatus = 1091 };
enum Message : unsigned {
    kArchiveFailed = 7054,
    kLineFormat = 7055,
    kNoneQualify = 7053,
    kSelect = 7057
};

constexpr int kFileNameRole = Qt::UserRole;

// Gives the day in local time, in the system's short format: 0 seconds is 1 January 1970 in UTC
// but 31 December 1969 in New York.
std::string dateText(std::int64_t seconds) {
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
    return QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}

}  // namespace

CleanupDlg::CleanupDlg() : Dialog(kTemplate) {}

std::string CleanupDlg::padLine(std::int32_t padNo, std::int64_t start, std::int64_t end) {
    return formatMessage(resourceString(kLineFormat), {padNo, dateText(start), dateText(end)});
}

// Skips hidden pads and pads with ink, then the active pad, whose number is fetched at most once.
// With pads 1 and 3 visible and empty, 2 holding ink and 3 active, the number is asked for at pad
// 1 and `visit` gets only pad 1. `visit` runs during the walk, so what it throws ends the walk.
void CleanupDlg::walkArchive(const Visit& visit) {
    std::shared_ptr<client::Application> application;
    checkCom(client::Application::Create(&application), "QUENBYLib::Application");
    std::shared_ptr<client::Archive> archive;
    comObject(application->get_Archive(&archive), archive, "IApplication");
    std::vector<client::PadEntry> pads;
    checkCom(archive->ListPads(&pads), "IArchiveListing");
    std::optional<std::int32_t> activeNo;  // asked for once a pad qualifies
    for (const client::PadEntry& pad : pads) {
        if (pad.visible == 0 || pad.isEmpty == 0) {
            continue;
        }
        if (!activeNo) {
            std::shared_ptr<client::PadInfo> active;
            comObject(archive->get_ActivePad(&active), active, "IArchive");
            std::int32_t number = 0;
            checkCom(active->get_PadNo(&number), "IPadInfo");
            activeNo = number;
        }
        if (pad.padNo != *activeNo) {
            visit(pad);
        }
    }
}

// A null `failure` is allowed: the cast then gives null and the general text is used, as for an
// exception of another type.
std::string CleanupDlg::archiveFailureText(const std::exception* failure) {
    const auto* com = dynamic_cast<const ComFailure*>(failure);
    return formatMessage(resourceString(kArchiveFailed),
                         {com != nullptr ? com->description() : resourceString(7049)});
}

// When the walk fails partway, the rows added so far stay and the status line tells of the
// failure.
bool CleanupDlg::onInitDialog() {
    Dialog::onInitDialog();
    enableOk(false);
    auto* list = control<QListWidget>(kList);
    std::string status;
    try {
        walkArchive([&](const client::PadEntry& pad) {
            list->addItem(QString::fromStdString(padLine(pad.padNo, pad.startTime, pad.endTime)));
            list->item(list->count() - 1)
                ->setData(kFileNameRole, QString::fromStdString(pad.fileName));
        });
        status = resourceString(list->count() > 0 ? kSelect : kNoneQualify);
    } catch (const std::exception& failure) {
        status = archiveFailureText(&failure);
    }
    enableOk(false);
    if (auto* label = control<QLabel>(kStatus)) {
        label->setText(QString::fromStdString(status));
    }
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) { enableOk(row >= 0); });
    return true;
}

void CleanupDlg::enableOk(bool enabled) {
    if (auto* ok = control<QAbstractButton>(zoq::platform::ui::IDOK)) {
        ok->setEnabled(enabled);
    }
}

void CleanupDlg::onOK() {
    auto* list = control<QListWidget>(kList);
    std::set<std::string> chosen;
    for (const QListWidgetItem* row : list->selectedItems()) {
        chosen.insert(row->data(kFileNameRole).toString().toStdString());
    }
    // OK follows the current row, which can exist without being selected; with no selection the
    // dialog stays open.
    if (chosen.empty()) {
        return;
    }
    try {
        // Walked again: a pad that got ink meanwhile no longer qualifies.
        walkArchive([&](const client::PadEntry& pad) {
            if (chosen.count(pad.fileName) != 0) {
                checkCom(pad.pad->put_Visible(0), "IPadInfo");
            }
        });
    } catch (const std::exception& failure) {
        // Pads hidden before the failure stay hidden, and the dialog still closes after the
        // message.
        zoq::platform::ui::messageBox(archiveFailureText(&failure));
    }
    endDialog(zoq::platform::ui::IDOK);
}
