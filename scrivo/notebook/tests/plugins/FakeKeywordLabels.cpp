// A label-type plug-in for the host's tests: it offers the keyword class again
// under the device name "Stichwort", makes no attributes itself (so the host
// uses its generic one), stores "PLUG" as its own data and remembers the ink
// it is handed.
#include <cstring>
#include <string>
#include <vector>

#include "profile/labels/CQVCounted.h"

#define FAKE_API __attribute__((visibility("default")))

namespace {

// The last ink handed over. A version of -1 means that no label object has been given ink yet.
struct Seen {
    int version = -1;
    std::vector<int> pointCounts;
    std::vector<int> points;
    std::string text;
    std::string data;
};

// One record shared by the label objects of this library, so a test can still read it after the
// object that took the ink has gone. Each SetInkData call overwrites it.
Seen& seen() {
    static Seen last;
    return last;
}

class FakeKeyword : public CQVCounted<CQVLabel> {
public:
    // This is the name GetLabelOfType matches; the host is told a different name for display and
    // for the device.
    const char* GetAttributeClassName() override { return "lumora.util.KeywordAttribute"; }
    const char* GetName() override { return "Stichwort"; }
    const char* GetDeviceName() override { return "Stichwort"; }
    const char* GetMenuText() override { return "&Stichwort"; }
    int GetAttributeVersion() override { return 7; }
    bool DrawIcon(QImage*, unsigned long) override { return false; }
    CQVLabelEditResult EditAttribute(const Lumora::Handle<Lumora::Attribute>&,
                                     const std::vector<std::string>*) override {
        return {};
    }
    int HasRecognisableText() override { return 0; }
    unsigned long GetDefaultInkColor() override { return 0; }
    int GetDefaultInkWidth() override { return 1; }
    const char* GetFieldText(Lumora::Handle<Lumora::Attribute>, char) override { return ""; }
    void SetInkData(int version, int strokeCount, const int* pointCounts, const int* points,
                    const char* text, int dataLength, const char* data) override {
        Seen& last = seen();
        last.version = version;
        last.pointCounts.assign(pointCounts, pointCounts + strokeCount);
        int total = 0;
        for (int count : last.pointCounts) {
            total += count;
        }
        // Each point takes two ints, so point counts of 3 and 2 make a total of 5 and 10 ints are
        // read. With no strokes the total is 0 and nothing is read.
        last.points.assign(points, points + static_cast<std::ptrdiff_t>(total) * 2);
        last.text = text;
        // The data is taken by its length, so it may contain zero bytes. A null pointer stands for
        // no data and has to come with a length of 0.
        last.data.assign(data != nullptr ? data : "", static_cast<std::size_t>(dataLength));
    }
    // Must equal the number of characters in GetData, without the terminator.
    int GetDataLength() override { return 4; }
    const char* GetData() override { return "PLUG"; }
    void SetAttribute(const Lumora::Handle<Lumora::TakesHandle>&) override {}
};

}  // namespace

extern "C" FAKE_API int GetLabelCount() {
    return 1;
}

extern "C" FAKE_API CQVLabel* GetLabel(unsigned index) {
    // Index 0 is the one label offered; a new object is made on each such call.
    return index == 0 ? new FakeKeyword() : nullptr;
}

extern "C" FAKE_API CQVLabel* GetLabelOfType(const char* name) {
    return name != nullptr && std::strcmp(name, "lumora.util.KeywordAttribute") == 0
               ? new FakeKeyword()
               : nullptr;
}

// What the last label object was handed, for the tests.
extern "C" FAKE_API void FakeLabelsLastInk(int* version, std::vector<int>* pointCounts,
                                           std::vector<int>* points, std::string* text,
                                           std::string* data) {
    // Before any ink has arrived this gives version -1 and empty values. The five targets are
    // written without a test, so none may be null.
    const Seen& last = seen();
    *version = last.version;
    *pointCounts = last.pointCounts;
    *points = last.points;
    *text = last.text;
    *data = last.data;
}
