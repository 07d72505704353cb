// An export-format plug-in for the host's tests: seven formats, two of them
// with the extension "two", some for pages, some for page sets, some both.
// Each export records its call in the target file.
#include <fstream>
#include <string>

#include "export/CQVExportFormat.h"
#include "lumcore/attributes/InkDisplayAttribute.h"

namespace {

// One format as the host sees it; the two flags are returned unchanged as the answers to the
// CanExport methods.
struct Row {
    const char* name;
    const char* extension;
    bool page;
    bool pageSet;
};

// The position in this table is the index GetExportFormat takes: 1 gives "Two" and 3 gives "Later
// Two", which share an extension. "Five" can export neither a page nor a page set.
constexpr Row rows[] = {
    {"One", "one", true, false},     {"Two", "two", true, true},
    {"Three", "three", false, true}, {"Later Two", "two", true, true},
    {"Four", "four", true, false},   {"Five", "five", false, false},
    {"Six", "six", true, true},
};

class FakeFormat : public CQVExportFormat {
public:
    explicit FakeFormat(const Row& row) : row_(row) {}
    const char* GetName() override { return row_.name; }
    const char* GetExtension() override { return row_.extension; }
    bool CanExportPage() override { return row_.page; }
    bool CanExportPageSet() override { return row_.pageSet; }
    bool ExportPage(const Lumora::Page&, const char* path, int pageIndex, int, int,
                    const DisplayAttributes& classAttributes,
                    const Lumora::Handle<Lumora::InkDisplayAttribute>& defaultAttribute) override {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the method returns. Format "One" with page index 2, no class attributes and a
        // default width of 3 writes "One page 2 0 3". The default attribute is dereferenced and
        // must not be empty.
        std::ofstream(path) << row_.name << " page " << pageIndex << " " << classAttributes.count()
                            << " " << defaultAttribute->getWidth();
        return true;
    }
    bool ExportPageSet(const Lumora::PageSet&, const char* path, int, int,
                       const DisplayAttributes& classAttributes,
                       const Lumora::Handle<Lumora::InkDisplayAttribute>&) override {
        std::ofstream(path) << row_.name << " set " << classAttributes.count();
        return true;
    }

private:
    Row row_;
};

}  // namespace

extern "C" int GetFormatCount() {
    return static_cast<int>(std::size(rows));
}

extern "C" Lumora::Handle<CQVExportFormat> GetExportFormat(int index) {
    // With seven rows the valid indexes are 0 to 6; -1 and 7 both give an empty handle.
    if (index < 0 || index >= GetFormatCount()) {
        return {};
    }
    return Lumora::makeHandle<FakeFormat>(rows[index]);
}
