// Sorting 10,000 search results by each kind of result column: the search
// list re-sorted through the column's comparator (setComparator), reported
// with its time as a ratio to std::sort of the same entries calling the same
// comparator directly ("vs_std_sort"). The list's own work (re-ordering and
// rebuilding its page map) is what the ratio shows on top of the comparisons.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/search/SearchList.h"
#include "scrivo/views/SearchComparators.h"

namespace {

using Lumora::Handle;
using Entry = Handle<Lumora::ScribbleAttributeIndexEntry>;

constexpr int kPages = 100;
constexpr int kPerPage = 100;

// Answers each request with an empty handle: the results come from a folder, so the pad list only
// has to exist.
class NoPads : public PadCreator {
public:
    Handle<ArchivePad> createPad(const std::string&, std::int32_t, std::int64_t, std::int64_t,
                                 std::int32_t) override {
        return {};
    }
};

// 10,000 keywords on 100 pages of one folder, with texts and times that do
// not follow page order.
struct Results {
    // The order of the members matters. folders takes its path from home, and installed refers to
    // prompter; destruction runs backwards, so list goes before the pads and folders it was built
    // on, and home goes last.
    zoq::test::TempHome home;
    zoq::platform::ScriptedPrompter prompter;  // the archive is not there
    zoq::platform::ScopedPrompter installed{prompter};
    NoPads creator;
    FolderList folders{(home.path() / "Folders").string(), "General"};
    std::unique_ptr<PadList> pads;
    std::unique_ptr<SearchList> list;
    std::vector<Entry> entries;

    Results() {
        std::filesystem::create_directories(home.path() / "Folders");
        {
            // Writes an empty page set at the folder's path; the inner scope ends the storage
            // object before addFolder() is called for the same name.
            Lumora::CachedPageSet empty;
            Lumora::FileStorage storage(folders.getFolderPath("Bench"));
            empty.writeToStorage(storage, nullptr);
        }
        pads = std::make_unique<PadList>(creator);
        Handle<ScrivelloFolder> folder = folders.addFolder("Bench");
        Lumora::PageSet pages = folder->getPageSet();
        unsigned seed = 12345;
        for (int p = 0; p < kPages; ++p) {
            // 37 and 100 share no factor, so the 100 pages get each value from 1000 to 1099 once,
            // out of order: 1000, 1037, 1074, 1011 and so on.
            Lumora::Page page(Lumora::PageSize::_letterSize, 1000 + (p * 37) % kPages);
            for (int s = 0; s < kPerPage; ++s) {
                // A fixed seed makes the same entries in each process, and unsigned arithmetic
                // wraps by definition. The shifts drop the low bits, which repeat after short
                // cycles. The first step gives 3554416254, hence the text "word4438" and the time
                // 151015. With 5,000 possible texts for 10,000 keywords, many entries tie on text.
                seed = seed * 1103515245u + 12345u;
                const std::string text = "word" + std::to_string((seed >> 8) % 5000);
                page.addScribble(Lumora::test::labelledScribble(
                    static_cast<std::int64_t>((seed >> 4) % 1000000),
                    Lumora::makeHandle<Lumora::KeywordAttribute>(text)));
            }
            pages.addPage(page);
        }
        list = std::make_unique<SearchList>(folders, *pads);
        // The search runs after the pages are filled, and entries then keeps the results in the
        // order the list first gives them, before a benchmark re-sorts it.
        list->setCriteria({"Bench"}, 0, 0, {Lumora::KeywordAttribute::className}, "", {}, 0);
        for (std::int32_t i = 0; i < list->getResultCount(); ++i) {
            entries.push_back(list->getResult(i));
        }
    }
};

Results& results() {
    static Results shared;
    return shared;
}

// Only the text comparator needs the EntryOnlyComparator wrapper to serve as a SearchList
// comparator. Any column other than 0 or 1 sorts by date.
Handle<SearchList::Comparator> comparatorOf(int column) {
    switch (column) {
        case 0:
            return Lumora::makeHandle<EntryOnlyComparator>(
                Lumora::makeHandle<Lumora::ScribbleAttributeTextComparator>());
        case 1:
            return Lumora::makeHandle<SearchLocationComparator>();
        default:
            return Lumora::makeHandle<SearchTimestampComparator>();
    }
}

template <class Body>
double secondsPerRun(benchmark::State& state, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    for ([[maybe_unused]] auto _ : state) {
        body();
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return elapsed /
           static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

double directSortSeconds(const Handle<SearchList::Comparator>& comparator, bool descending) {
    constexpr int kRuns = 5;
    double total = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh copy for each run, made before the clock starts, so the runs all sort the same
        // unsorted order and copying is not counted.
        std::vector<Entry> entries = results().entries;
        const auto start = std::chrono::steady_clock::now();
        std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            const int order = (*comparator)(a, b);
            // Both directions use a strict test. Negating the ascending one would put equal
            // entries before each other, which std::sort does not allow, and equal texts do occur
            // here.
            return descending ? order > 0 : order < 0;
        });
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(entries.data());
    }
    return total / kRuns;
}

void BM_SortResults(benchmark::State& state) {
    // The list is shared between columns and calls, so it arrives in whatever order the previous
    // sort left.
    Results& shared = results();
    const Handle<SearchList::Comparator> comparator =
        comparatorOf(static_cast<int>(state.range(0)));
    bool descending = false;
    const double perSort = secondsPerRun(state, [&] {
        // Each run sorts the other way, so no run starts sorted.
        descending = !descending;
        shared.list->setComparator(comparator, descending);
        benchmark::DoNotOptimize(shared.list->getResultCount());
    });
    // Shows how many entries the search found, 10,000 if every keyword is a result; a smaller
    // figure would mean the ratio describes a smaller sort.
    state.counters["results"] = static_cast<double>(shared.entries.size());
    // The direct sorts run after the timed loop and so stay out of perSort. A ratio of 1 would
    // mean the list adds nothing to the cost of std::sort.
    state.counters["vs_std_sort"] = perSort / directSortSeconds(comparator, true);
}
BENCHMARK(BM_SortResults)
    ->ArgName("column")  // 0 text, 1 location, 2 date
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
