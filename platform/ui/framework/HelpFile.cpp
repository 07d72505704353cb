#include "platform/ui/framework/HelpFile.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/paths/Paths.h"

namespace zoq::platform::ui {
namespace {

std::function<void(const std::string&)>& testHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

std::filesystem::path helpTopicPath(std::string_view helpFile, std::string_view topic) {
    const std::filesystem::path folder =
        paths::installationRoot() / "help" / std::filesystem::path(helpFile).stem();
    return paths::childPath(folder, topic).value_or(std::filesystem::path());
}

void openHelpFile(const std::string& path) {
    if (testHook()) {
        testHook()(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void setHelpOpenerForTesting(std::function<void(const std::string&)> hook) {
    testHook() = std::move(hook);
}

}  // namespace zoq::platform::ui
