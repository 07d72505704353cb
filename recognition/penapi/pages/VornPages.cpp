#include "recognition/penapi/pages/VornPages.h"

#include <cstdio>
#include <memory>
#include <string>

#include <cstdint>
#include <cstring>

#include "recognition/penapi/Config.h"
#include "recognition/penapi/pages/HandwritingPage.h"
#include "recognition/penapi/pages/PageResources.h"
#include "recognition/penapi/pages/RecognitionPage.h"

namespace ui = zoq::platform::ui;
using namespace zoq::rec::vorn;

namespace {

constexpr int kError = -1;
constexpr int kPrintStyle = 0;

// The current user and style for `engine`; false also when the pages have
// no resources to show.
bool readStyle(const char* engine, int* style, std::string* user) {
    return readCurrentUser(engine, style, user) && pages::pageResources(nullptr) != nullptr;
}

template <typename Page>
std::unique_ptr<ui::PropertyPage> makePage(ui::PropertyPageRecord* record) {
    return std::make_unique<Page>(*record);
}

// Fills the record at `bytes` as far as the host's size word says it
// reaches (records follow each other by size, so one may sit at any
// address); answers that size, or 0 when it cannot hold the description.
std::uint32_t fill(char* bytes, int templateId, ui::PropertyPageFactory create, const void* module,
                   const std::string& user) {
    ui::PropertyPageRecord record;
    std::memcpy(&record.size, bytes, sizeof record.size);
    if (record.size < ui::kPageRecordBaseBytes) {
        return 0;
    }
    std::memcpy(static_cast<void*>(&record), bytes, ui::kPageRecordBaseBytes);
    record.flags = 0;
    record.module = module;
    record.templateId = templateId;
    record.icon = nullptr;
    record.title = nullptr;
    record.create = create;
    record.callback = nullptr;
    // The user name only in a record that holds all of it; the bytes of a
    // smaller one past the description are the host's.
    std::size_t written = ui::kPageRecordBaseBytes;
    if (record.size >= ui::kPageRecordUserBytes) {
        std::snprintf(record.userName, sizeof record.userName, "%s", user.c_str());
        written = ui::kPageRecordUserBytes;
    }
    std::memcpy(bytes, static_cast<const void*>(&record), written);
    return record.size;
}

}  // namespace

int VornPagesCount(const char* engine) {
    int style = 0;
    std::string user;
    if (!readStyle(engine, &style, &user)) {
        return kError;
    }
    return style == kPrintStyle ? 0 : 2;
}

int VornPagesFill(const char* engine, void* records, const void* module) {
    int style = 0;
    std::string user;
    if (records == nullptr || !readStyle(engine, &style, &user) || style == kPrintStyle) {
        return kError;
    }
    char* bytes = static_cast<char*>(records);
    const std::uint32_t firstSize =
        fill(bytes, pages::kRecognitionTemplate, &makePage<pages::RecognitionPage>, module, user);
    if (firstSize == 0 || fill(bytes + firstSize, pages::kHandwritingTemplate,
                               &makePage<pages::HandwritingPage>, module, user) == 0) {
        return kError;
    }
    return 2;
}
