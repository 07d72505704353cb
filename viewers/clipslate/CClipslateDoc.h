#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "platform/ui/framework/Document.h"

namespace Lumora {
class FileStorage;
}

// Where a document's ink comes from: the first page of an ink file, or one
// label event of a pad of the archive.
struct ClipslateSource {
    int mode = 0;  // 0 file, 1 archive reference
    int padIndex = -1;
    int pageIndex = -1;
    int time = 0;
    int plainFile = 0;  // 1: `path` is an ink file to read whole
    std::string path;
};

// The document of Clipslate's one template. It never starts empty: opening
// reads the ink of the current source, moves it onto a page of its own with a
// 1 cm margin, writes that page to a private temporary ink file and reads the
// file back as the document's page set, from which pages load lazily. The
// file goes when the document does.
class CClipslateDoc : public zoq::platform::ui::Document {
    ZOQ_UI_DECLARE_CLASS(CClipslateDoc)

public:
    CClipslateDoc();
    ~CClipslateDoc() override;

    // The source the next opening reads (the application's command-line record).
    static void setSource(ClipslateSource source);
    static const ClipslateSource& source();

    // Whether the source yields ink; never shows a message.
    static bool SourceHasInk(const ClipslateSource& source);
    // The source's scribbles; throws the ink library's exceptions.
    static Lumora::InkArray<Lumora::Scribble> ReadSource(const ClipslateSource& source);
    // One page of the scribbles, 2 cm larger than their box, as an ink file.
    static void WriteScribbleFile(const Lumora::InkArray<Lumora::Scribble>& scribbles,
                                  const std::filesystem::path& file);

    bool onNewDocument() override;
    // `path` is the display name; the ink comes from source().
    bool onOpenDocument(const std::string& path) override;
    void onCloseDocument() override;
    // Asks whether changed ink is saved first: Yes saves through the Save As
    // dialog, No drops the changes, Cancel (or a Save As given up) keeps the
    // document open.
    bool saveModified() override;

    Lumora::Page GetCurrentPage() const;
    int GetPageWidth() const;  // hundredths of a centimetre
    int GetPageHeight() const;
    // Centimetres as hundredths, rounded; INT_MAX beyond.
    static int ToHundredths(float centimetres);
    const Lumora::PageSet& pageSet() const { return pageSet_; }
    int currentPage() const { return currentPage_; }
    const std::filesystem::path& temporaryFile() const { return temporary_; }

private:
    void LoadPageSet();
    Lumora::PageSize CurrentPageSize() const;

    Lumora::PageSet pageSet_;
    int currentPage_ = 0;
    int opened_ = 0;
    std::unique_ptr<Lumora::FileStorage> storage_;
    std::filesystem::path temporary_;
};
