/*
 * Converts scribbles to and from the bytes of an in-memory ink file that holds them on one page.
 * Encoding builds a page, wraps it in a page set and writes that through a string stream. Decoding
 * reads a page set back and collects the scribbles of its first page. The two differ on failure:
 * encoding lets exceptions through, while decoding turns them into an empty optional.
 */
#include "viewers/clipslate/ScribbleClipboard.h"

#include <sstream>
#include <string>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"

namespace clipslate {

using namespace Lumora;

QByteArray EncodeScribbles(const InkArray<Scribble>& scribbles, const PageSize& size) {
    Page page(size, 0);
    for (std::int32_t i = 0; i < scribbles.size(); ++i) {
        page.addScribble(scribbles.at(i).deepclone());
    }
    PageSet pages;
    pages.addPage(page);
    std::ostringstream out(std::ios::binary);
    WriterV10 writer(out, nullptr);
    AttributesAggregator aggregator;
    writer.writePageSet(pages, &aggregator);
    const std::string bytes = std::move(out).str();
    // The length is passed explicitly because the ink bytes are binary and may contain zeros,
    // where a plain C string would end.
    return {bytes.data(), static_cast<qsizetype>(bytes.size())};
}

std::optional<InkArray<Scribble>> DecodeScribbles(const QByteArray& bytes) {
    try {
        InkInputStream stream(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), 0);
        Reader reader(stream, nullptr);
        AttributesAggregator demarshaller;
        const PageSet pages = reader.readPageSet(&demarshaller);
        // pageAt(0) below needs a page. A file without pages gives no value, while a page without
        // ink gives an array that is present but empty.
        if (pages.pageCount() < 1) {
            return std::nullopt;
        }
        const Page page = pages.pageAt(0);
        InkArray<Scribble> scribbles;
        for (std::int32_t i = 0; i < page.scribbleCount(); ++i) {
            scribbles.add(page.scribbleAt(i));
        }
        return scribbles;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace clipslate
