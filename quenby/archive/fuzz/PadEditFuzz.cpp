// The arguments of a pad's edits as clients send them over the bus
// (HideInk's page and scribble array, InsertPageEvent's and MoveInk's
// indexes), any number of edits in a row on a small pad. Each edit must
// answer S_OK or a failure code and end; afterwards the pad still reads
// whole. Input: edits of (kind byte, four 16-bit big-endian numbers, and for
// HideInk a count byte and that many 16-bit scribble indexes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/pad/PadPageSet.h"
#include "lumcore/pad/tests/PadFixtures.h"
#include "platform/com/Variant.h"
#include "platform/testing/FuzzInput.h"
#include "platform/testing/TempDir.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadInfo.h"

namespace {

namespace fs = std::filesystem;
using Lumora::test::Upload;

// Three pages of a few scribbles each, one split over two uploads, with a
// joined label, as the archive would hold them.
struct Scratch {
    Scratch() {
        const fs::path upload = dir.path() / "upload.qbu";
        Upload first = Lumora::test::standardHead();
        first.page(1, 100).stroke(101).stroke(102).stroke(103).page(2, 200).stroke(201);
        first.joiningItem(1, 202).stroke(203).stroke(204);
        Upload second = Lumora::test::standardHead();
        second.page(1, 300).stroke(301).page(5, 400).stroke(401).stroke(402);
        PadFileEditor editor;
        Lumora::test::RecordingHandler handler;
        for (const Upload* u : {&first, &second}) {
            std::ofstream(upload, std::ios::binary | std::ios::trunc) << u->bytes();
            editor.append(pad, upload, {}, handler);
        }
        std::ifstream in(pad, std::ios::binary);
        padBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    zoq::test::TempDir dir;
    fs::path pad = dir.path() / "pad.pad";
    std::string padBytes;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

using Input = zoq::test::FuzzInput;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoq::platform::com;
    Scratch& s = scratch();
    std::ofstream(s.pad, std::ios::binary | std::ios::trunc) << s.padBytes;
    CPadInfo pad(s.pad.string(), 100, 402, 1, true, std::make_shared<ArchiveServices>());
    Input in(data, size);
    for (int edits = 0; in.more() && edits < 16; ++edits) {
        const std::uint8_t kind = in.byte();
        const std::int32_t a = in.bigEndian<std::int16_t>();
        const std::int32_t b = in.bigEndian<std::int16_t>();
        const std::int32_t c = in.bigEndian<std::int16_t>();
        const std::int32_t d = in.bigEndian<std::int16_t>();
        HRESULT hr = S_OK;
        switch (kind % 4) {
            case 0: {
                std::vector<std::int32_t> scribbles(in.byte() % 16);
                for (std::int32_t& scribble : scribbles) {
                    scribble = in.bigEndian<std::int16_t>();
                }
                hr = pad.HideInk(
                    a, kind & 0x80 ? Variant::fromI4Array(scribbles) : Variant::fromI4(b));
                break;
            }
            case 1:
                hr = pad.InsertPageEvent(a, b, c, d);
                break;
            case 2:
                hr = pad.MoveInk(a, b, c, d);
                break;
            default: {
                std::vector<std::int16_t> scribbles(in.byte() % 16);
                for (std::int16_t& scribble : scribbles) {
                    scribble = static_cast<std::int16_t>(in.bigEndian<std::int16_t>());
                }
                hr = pad.HideInk(a, Variant::fromI2Array(scribbles));
                break;
            }
        }
        if (hr != S_OK && hr != E_INVALIDARG && hr != E_FAIL) {
            std::abort();
        }
        // Whatever an edit did, the pad reads whole.
        const Lumora::PadPageSet pages(s.pad.string(), 0, nullptr, true);
    }
    return 0;
}
