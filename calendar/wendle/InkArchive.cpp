#include "calendar/wendle/InkArchive.h"

#include "lumcore/pad/PadPageSet.h"
#include "quenby/client/QuenbyClient.h"

namespace wendle {

namespace {

using zoq::platform::com::SUCCEEDED;

class QuenbyArchive final : public InkArchive {
public:
    explicit QuenbyArchive(std::shared_ptr<quenby::client::Archive> archive)
        : archive_(std::move(archive)) {}

    bool padCount(std::int32_t* count) override { return SUCCEEDED(archive_->get_Count(count)); }

    bool padFileName(std::int32_t index, std::string* fileName) override {
        std::shared_ptr<quenby::client::PadInfo> pad;
        if (!SUCCEEDED(archive_->get_Item(zoq::platform::com::Variant(index), &pad)) || !pad) {
            return false;
        }
        return SUCCEEDED(pad->get_FileName(fileName));
    }

    bool appDataPath(std::string_view application, std::string* path) override {
        return SUCCEEDED(archive_->GetAppSpecificDataPath(application, path));
    }

private:
    std::shared_ptr<quenby::client::Archive> archive_;
};

class PadFile final : public InkPad {
public:
    explicit PadFile(const std::string& fileName) : pads_(fileName, 0, nullptr, false) {}
    Seconds startTime() const override { return pads_.getStartTime(); }
    Seconds endTime() const override { return pads_.getEndTime(); }
    std::int32_t firstPageWithin(Seconds from, Seconds to) const override {
        return pads_.getFirstPageWithin(from, to);
    }
    std::int32_t pageCount() const override { return pads_.pageCount(); }

private:
    Lumora::PadPageSet pads_;
};

}  // namespace

ArchiveOpener quenbyArchiveOpener() {
    return []() -> std::unique_ptr<InkArchive> {
        std::shared_ptr<quenby::client::Application> application;
        if (!SUCCEEDED(quenby::client::Application::Create(&application)) || !application) {
            return nullptr;
        }
        std::shared_ptr<quenby::client::Archive> archive;
        if (!SUCCEEDED(application->get_Archive(&archive)) || !archive) {
            return nullptr;
        }
        return std::make_unique<QuenbyArchive>(std::move(archive));
    };
}

PadOpener padFileOpener() {
    return [](const std::string& fileName) -> std::unique_ptr<InkPad> {
        return std::make_unique<PadFile>(fileName);
    };
}

}  // namespace wendle
