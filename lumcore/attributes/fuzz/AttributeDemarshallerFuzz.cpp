// Feeds arbitrary attribute records to the demarshaller, with every class the
// library registers. The first byte picks the set-up: keep unknown classes or
// not, the format version from the tag, whether a class table comes first.
// The rest is a run of records, each behind a one-byte length, read in turn
// for a page set, a page and a scribble. Each record must read or throw
// FileFormatException; whatever is read must write again, and a page set
// that a notebook attribute follows must take page edits.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/ScrivelloNotebookAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace {

using namespace Lumora;

// Page edits that drive a notebook attribute's listener over damaged sections.
void editPages(PageSet& pageSet) {
    pageSet.addPage(Page());
    pageSet.insertPageAt(Page(), 0);
    pageSet.movePageAt(0, pageSet.pageCount() - 1);
    pageSet.movePageAt(pageSet.pageCount() - 1, 0);
    pageSet.deletePageAt(1);
}

void exerciseNotebook(const Handle<Attribute>& attribute, PageSet& pageSet) {
    const Handle<ScrivelloNotebookAttribute> notebook(attribute);
    if (!notebook) {
        return;
    }
    editPages(pageSet);
    try {
        notebook->movePageAt(0, notebook->sectionCount() - 1, 0, pageSet);
    } catch (const Exception&) {
    }
    try {
        notebook->moveSectionAt(0, notebook->sectionCount() - 1, pageSet);
    } catch (const Exception&) {
    }
    notebook->removeSectionAt(0, pageSet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t plan = data[0];
    const char* rest = reinterpret_cast<const char*>(data) + 1;
    const auto length = static_cast<std::uint32_t>(size - 1);

    AttributesAggregator reader((plan & 1) != 0);
    reader.resetDemarshaller();
    // Version 0 has no unknown flag in page-set records.
    const char tag[] = {'Z', 'o', 'z', 'O', 'r', 'i', 'v', 'a', '2', (plan & 2) ? '\1' : '\0'};
    reader.verifyAttributeTag(Bytes(tag, sizeof tag));

    std::uint32_t offset = 0;
    if ((plan & 4) != 0 && offset < length) {
        const std::uint32_t n =
            std::min<std::uint32_t>(static_cast<std::uint8_t>(rest[0]), length - 1);
        try {
            reader.interpretRandomAccessData(Bytes(rest + 1, n));
        } catch (const IOException&) {
        }
        offset = 1 + n;
    }

    PageSet pageSet;
    for (int i = 0; i < 3; ++i) {
        pageSet.addPage(Page());
    }
    Page page;
    Scribble scribble;
    AttributesAggregator writer;
    for (int record = 0; offset < length; ++record) {
        const std::uint32_t n =
            std::min<std::uint32_t>(static_cast<std::uint8_t>(rest[offset]), length - offset - 1);
        const Bytes bytes(rest + offset + 1, n);
        offset += 1 + n;
        try {
            Handle<Attribute> attribute;
            switch (record % 3) {
                case 0:
                    attribute = reader.demarshallPageSetAttribute(bytes, pageSet);
                    writer.marshallPageSetAttribute(attribute, pageSet);
                    exerciseNotebook(attribute, pageSet);
                    break;
                case 1:
                    attribute = reader.demarshallPageAttribute(bytes, page);
                    writer.marshallPageAttribute(attribute, page);
                    break;
                default:
                    attribute = reader.demarshallScribbleAttribute(bytes, scribble);
                    writer.marshallScribbleAttribute(attribute, scribble);
                    break;
            }
            if (attribute) {
                attribute->deepclone();
            }
        } catch (const FileFormatException&) {
        }
    }
    reader.interpretTail(Bytes());
    writer.marshallRandomAccessData();
    return 0;
}
