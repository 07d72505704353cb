// A word's strokes come from the pen and from sample files: any strokes must
// pass deslant, line estimation, preprocessing and the frame reference
// without a crash, an endless loop or an allocation beyond their size.
//
// Input: a flags byte (bit 0 deslant, bit 1 upper case only, bits 2 and 3
// the frame reference's settings, bit 4 training pieces), then strokes:
// a 16-bit point count and points of two 32-bit coordinates; a count beyond
// the bytes left repeats the last point.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "recognition/engine/frameref/FrameRef.h"
#include "recognition/engine/normalize/LineEstimate.h"
#include "recognition/engine/normalize/Normalize.h"
#include "recognition/engine/preproc/PreProc.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

// Copies the four bytes rather than casting the pointer: the fields follow a one-byte flag and
// two-byte counts, so they mostly start at addresses not aligned for an int32_t. The bytes are
// taken in the machine's own order.
int32_t read32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const uint8_t flags = data[0];
    size_t at = 1;
    // A deque, because adding a stroke must leave the earlier vectors where they are: the records
    // in `strokes` point into them and do not own their points.
    std::deque<std::vector<int32_t>> points;
    std::vector<StrokeRecord> strokes;
    // Sixteen strokes of at most 65535 points bound the memory one input can ask for. A single
    // byte left at the end holds no count and is ignored.
    while (at + 2 <= size && strokes.size() < 16) {
        // Low byte first: the bytes 3 and 1 give 3 + 256 = 259 points.
        const uint16_t count = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        at += 2;
        auto& p = points.emplace_back();
        int32_t x = 0;
        int32_t y = 0;
        for (uint16_t i = 0; i < count; ++i) {
            // With fewer than eight bytes left, `at` stays put and the previous x and y are pushed
            // again. A count of 3 with eight bytes left gives one point read and two repeats; with
            // none read in this stroke the point is 0, 0.
            if (at + 8 <= size) {
                x = read32(data + at);
                y = read32(data + at + 4);
                at += 8;
            }
            p.push_back(x);
            p.push_back(y);
        }
        StrokeRecord stroke{};
        stroke.pointCount = count;
        // Taken once the vector has stopped growing, as a later push_back could move its buffer.
        stroke.points = p.data();
        stroke.lineSpace = 100;
        if (count > 0) {
            stroke.minX = stroke.maxX = stroke.xBegin = p[0];
            stroke.minY = stroke.maxY = p[1];
        }
        strokes.push_back(stroke);
    }
    if (strokes.empty()) {
        return 0;
    }

    zoq::test::EngineFixture engine;
    CVOpenStruct& settings = engine.settings();
    settings.radius1 = 10.0;
    settings.winGap = 3;
    settings.halfWin = 4;
    std::strcpy(settings.spliceMethod, "FRAME.60");
    settings.normalizeFlag = 1;
    settings.deslopeFlag = flags & 1;
    settings.searchDeascendLength = 1;
    PreProcOpen(nullptr, &settings);

    WordSlot& slot = engine.slot();
    slot.strokeInfo.strokes = strokes.data();
    slot.strokeInfo.strokeCount = static_cast<int32_t>(strokes.size());
    slot.strokeInfo.newestStroke = slot.strokeInfo.strokeCount - 1;
    slot.strokeCapacity = slot.strokeInfo.strokeCount;

    if (flags & 16) {
        // Training pieces of a copy of the word, written to a scratch file.
        std::deque<std::vector<int32_t>> copies;
        // Copying the records copies their point pointers too, so the loop below gives the pieces
        // buffers of their own; otherwise work on the pieces could change the word that is
        // normalised afterwards.
        std::vector<StrokeRecord> pieces = strokes;
        for (StrokeRecord& piece : pieces) {
            piece.points =
                copies
                    .emplace_back(piece.points, piece.points + 2 * std::ptrdiff_t{piece.pointCount})
                    .data();
        }
        std::vector<int16_t> real(pieces.size(), 1);
        uint32_t mask = 0;
        int32_t magnification = 0;
        StrokeInfo header{};
        LineMemory memory;
        // Without a scratch file the estimate is left out and the run goes on with the word
        // itself.
        if (FILE* scratch = std::tmpfile()) {
            const LsblArgs args{
                &header, "a b", &memory, pieces.data(), int32_t(pieces.size()), scratch, 0, 's',
                'e',     0,     &mask,   real.data(),   &magnification};
            NewEstimateLSBL(&args);
            std::fclose(scratch);
        }
    }

    NormalizeBlock record{};
    uint8_t wholeWord = 0;
    NormalizeNew(&wholeWord, &settings, &record, &engine.instance());
    NormalizeDataClear(&record, flags & 2 ? 1 : 0, 0);
    NormalizeDataComplete(nullptr, &wholeWord, &settings, &record, &engine.instance(), 0);
    NormalizeFree(&record);

    PreProcNew(nullptr, &settings, nullptr, &engine.instance());
    // Read after normalisation, so that the arrays and the loop below are sized by the slot's
    // count as it then stands.
    const int32_t strokeCount = slot.strokeInfo.strokeCount;
    std::vector<uint16_t> centres(size_t(strokeCount), 0);
    std::deque<std::vector<MixedFrameProb>> probs;
    std::vector<MixedFrameProb*> probRows(size_t(strokeCount), nullptr);
    for (int32_t s = 0; s < strokeCount; ++s) {
        slot.strokeInfo.newestStroke = s;
        // A stroke that preprocessing refuses keeps a centre count of 0 and a null row, so the two
        // arrays still line up with the stroke indexes.
        if (PreProcOperate(nullptr, &settings, nullptr, &engine.instance()) != REC_SUCCESS) {
            continue;
        }
        const CutFrames& cut = slot.cutFrames[s];
        const StrokeRecord& equi = slot.equiStroke[s];
        auto& row = probs.emplace_back(cut.count);
        for (uint16_t j = 0; j < cut.count; ++j) {
            // pCut holds point indexes into the equi stroke, whose x and y alternate: index 5 is
            // read from values 10 and 11.
            const std::ptrdiff_t c = cut.pCut[j];
            row[j].x = equi.points[2 * c];
            row[j].y = equi.points[2 * c + 1];
        }
        centres[size_t(s)] = cut.count;
        probRows[size_t(s)] = row.data();
    }
    slot.strokeInfo.newestStroke = strokeCount - 1;
    // The slot borrows these local arrays, and the rows belong to `probs`, so they must outlive
    // the frame reference calls below.
    slot.winCenCounts = centres.data();
    slot.mixedFrameProbs = probRows.data();

    FrameRefBlock frameFlags{};
    FrameRefNew(&frameFlags, &engine.instance(), flags & 4 ? 1 : 0, flags & 8 ? 1 : 0);
    FrameRefDataComplete(&settings, &frameFlags, &engine.instance());
    FrameRefFree(nullptr, &engine.instance());
    PreProcFree(&engine.instance(), nullptr);
    return 0;
}
