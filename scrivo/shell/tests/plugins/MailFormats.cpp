// Export formats for the mail tests: a page-set format of the extension
// "PDF" that writes the page count, one of "txt" listed before it, and one
// that fails part way through its file.
#include <fstream>
#include <string>

#include "export/CQVExportFormat.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/PageSet.h"

namespace {

struct Row {
    const char* name;
    const char* extension;
};

constexpr Row rows[] = {{"Text", "txt"}, {"Portable Document", "PDF"}, {"Broken", "bad"}};

class MailFormat : public CQVExportFormat {
public:
    explicit MailFormat(const Row& row) : row_(row) {}
    const char* GetName() override { return row_.name; }
    const char* GetExtension() override { return row_.extension; }
    bool CanExportPage() override { return false; }
    bool CanExportPageSet() override { return true; }
    bool ExportPage(const Lumora::Page&, const char*, int, int, int, const DisplayAttributes&,
                    const Lumora::Handle<Lumora::InkDisplayAttribute>&) override {
        return false;
    }
    bool ExportPageSet(const Lumora::PageSet& pages, const char* path, int, int,
                       const DisplayAttributes&,
                       const Lumora::Handle<Lumora::InkDisplayAttribute>&) override {
        std::ofstream file(path);
        file << row_.name << " " << pages.pageCount();
        if (std::string(row_.extension) == "bad") {
            throw Lumora::IOException("the disk is full");
        }
        return true;
    }

private:
    Row row_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetFormatCount() {
    return static_cast<int>(std::size(rows));
}

extern "C" __attribute__((visibility("default"))) Lumora::Handle<CQVExportFormat> GetExportFormat(
    int index) {
    if (index < 0 || index >= GetFormatCount()) {
        return {};
    }
    return Lumora::makeHandle<MailFormat>(rows[index]);
}
