#include "applet/CleanupDlg.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <set>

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

std::string dateText(std::int64_t seconds) {
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
    return QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}

}  // namespace

CleanupDlg::CleanupDlg() : Dialog(kTemplate) {}

std::string CleanupDlg::padLine(std::int32_t padNo, std::int64_t start, std::int64_t end) {
    return formatMessage(resourceString(kLineFormat), {padNo, dateText(start), dateText(end)});
}

void CleanupDlg::walkArchive(const Visit& visit) {
    std::shared_ptr<client::Application> application;
    checkCom(client::Application::Create(&application), "QUENBYLib::Application");
    std::shared_ptr<client::Archive> archive;
    comObject(application->get_Archive(&archive), archive, "IApplication");
    std::int32_t count = 0;
    checkCom(archive->get_Count(&count), "IArchive");
    for (std::int32_t index = 1; index <= count; ++index) {
        std::shared_ptr<client::PadInfo> pad;
        comObject(archive->get_Item(zoq::platform::com::Variant::fromI4(index), &pad), pad,
                  "IArchive");
        std::int32_t visible = 0;
        checkCom(pad->get_Visible(&visible), "IPadInfo");
        if (visible == 0) {
            continue;
        }
        std::int32_t empty = 0;
        checkCom(pad->IsEmpty(&empty), "IPadInfo");
        if (empty == 0) {
            continue;
        }
        std::shared_ptr<client::PadInfo> active;
        comObject(archive->get_ActivePad(&active), active, "IArchive");
        std::int32_t activeNo = 0;
        std::int32_t padNo = 0;
        checkCom(active->get_PadNo(&activeNo), "IPadInfo");
        checkCom(pad->get_PadNo(&padNo), "IPadInfo");
        if (padNo != activeNo) {
            visit(*pad, padNo);
        }
    }
}

std::string CleanupDlg::archiveFailureText(const std::exception* failure) {
    const auto* com = dynamic_cast<const ComFailure*>(failure);
    return formatMessage(resourceString(kArchiveFailed),
                         {com != nullptr ? com->description() : resourceString(7049)});
}

bool CleanupDlg::onInitDialog() {
    Dialog::onInitDialog();
    enableOk(false);
    auto* list = control<QListWidget>(kList);
    std::string status;
    try {
        walkArchive([&](client::PadInfo& pad, std::int32_t padNo) {
            std::int64_t start = 0;
            std::int64_t end = 0;
            std::string file;
            checkCom(pad.get_StartTime(&start), "IPadInfo");
            checkCom(pad.get_EndTime(&end), "IPadInfo");
            checkCom(pad.get_FileName(&file), "IPadInfo");
            list->addItem(QString::fromStdString(padLine(padNo, start, end)));
            list->item(list->count() - 1)->setData(kFileNameRole, QString::fromStdString(file));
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
    if (chosen.empty()) {
        return;
    }
    try {
        // Walked again: a pad that got ink meanwhile no longer qualifies.
        walkArchive([&](client::PadInfo& pad, std::int32_t) {
            std::string file;
            checkCom(pad.get_FileName(&file), "IPadInfo");
            if (chosen.count(file) != 0) {
                checkCom(pad.put_Visible(0), "IPadInfo");
            }
        });
    } catch (const std::exception& failure) {
        zoq::platform::ui::messageBox(archiveFailureText(&failure));
    }
    endDialog(zoq::platform::ui::IDOK);
}
