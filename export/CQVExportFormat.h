#pragma once

// The binary interface between the notebook program and its export-format
// plug-ins. A plug-in is a shared object in the installation's plug-in folder
// exporting the two C entry points below; the host loads it around each use
// and unloads it afterwards, so every format handle must be released before
// the plug-in is unloaded (the objects' code lives in the plug-in).

#include "lumcore/base/Handle.h"
#include "lumcore/base/HashTable.h"

namespace Lumora {
class InkDisplayAttribute;
class Page;
class PageSet;
}  // namespace Lumora

#define QV_EXPORT_FORMAT_API __attribute__((visibility("default")))

// One export format. The operations are virtual in this order; it is the
// order both sides of the interface are compiled with.
class CQVExportFormat : public Lumora::TakesHandle {
public:
    // Ink display settings by attribute class name.
    using DisplayAttributes = Lumora::HashTable<Lumora::Handle<Lumora::InkDisplayAttribute>>;

    ~CQVExportFormat() override = default;

    // The display name; valid while the plug-in stays loaded.
    virtual const char* GetName() = 0;
    // The file extension without the dot.
    virtual const char* GetExtension() = 0;
    virtual bool IsAvailable() { return true; }
    virtual bool CanExportPage() = 0;
    virtual bool CanExportPageSet() = 0;
    virtual bool QueryFlag1() { return false; }
    virtual int QueryFlag2() { return 0; }
    virtual int QueryValue1(int, int* value) { return answerZero(value); }
    virtual int QueryValue2(int, int* value) { return answerZero(value); }

    // Write the page or the set to `path`; false when the format cannot
    // export that kind of content. The two unnamed ints are reserved; the page
    // index numbers the page where a format labels it. Write failures are
    // thrown as the export library's exceptions.
    virtual bool ExportPage(
        const Lumora::Page& page, const char* path, int pageIndex, int, int,
        const DisplayAttributes& classAttributes,
        const Lumora::Handle<Lumora::InkDisplayAttribute>& defaultAttribute) = 0;
    virtual bool ExportPageSet(
        const Lumora::PageSet& pageSet, const char* path, int, int,
        const DisplayAttributes& classAttributes,
        const Lumora::Handle<Lumora::InkDisplayAttribute>& defaultAttribute) = 0;

private:
    static int answerZero(int* value) {
        if (value != nullptr) {
            *value = 0;
        }
        return 0;
    }
};

// The entry points, looked up by these names. A plug-in that answers 0
// formats is passed over.
using GetFormatCountFunction = int();
using GetExportFormatFunction = Lumora::Handle<CQVExportFormat>(int index);

#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {
QV_EXPORT_FORMAT_API int GetFormatCount();
// A new format object for the index, or a null handle.
QV_EXPORT_FORMAT_API Lumora::Handle<CQVExportFormat> GetExportFormat(int index);
}
#ifdef __clang__
#pragma clang diagnostic pop
#endif
