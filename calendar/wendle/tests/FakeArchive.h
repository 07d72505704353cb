/*
 * Stands in for the archive and its pads with data held in memory, so that a sync can run without
 * a server or pad files. A test fills in the file names and stroke times and passes services() to
 * the sync; the sync opens a View to list the pads by number and gets a FakePad for each name it
 * opens. The functions and views refer back to the FakeArchive, which must therefore outlive them
 * and may be changed between runs.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calendar/wendle/SyncInk.h"

namespace wendle::test {

using wendle::Seconds;

// A pad whose strokes are one a page, at the given times.
class FakePad : public wendle::InkPad {
public:
    explicit FakePad(std::vector<Seconds> strokes) : strokes_(std::move(strokes)) {}
    Seconds startTime() const override { return strokes_.empty() ? 0 : strokes_.front(); }
    Seconds endTime() const override { return strokes_.empty() ? 0 : strokes_.back(); }
    // Both ends of the span count, and pageCount() means that no page matches. With strokes at 100
    // and 200, the span 150 to 200 gives page 1 and 201 to 300 gives 2.
    std::int32_t firstPageWithin(Seconds from, Seconds to) const override {
        for (std::size_t i = 0; i < strokes_.size(); ++i) {
            if (strokes_[i] >= from && strokes_[i] <= to) {
                return static_cast<std::int32_t>(i);
            }
        }
        return pageCount();
    }
    std::int32_t pageCount() const override { return static_cast<std::int32_t>(strokes_.size()); }
    // Strokes are appended: the mark is their count.
    std::int64_t inkMark() const override { return static_cast<std::int64_t>(strokes_.size()); }
    // Looks only at strokes appended since the mark, which need not be in order of time: for 500,
    // 300, 400 and mark 1 the result is 300. A mark at or past the count gives 0, for no new ink;
    // a negative mark is not allowed.
    Seconds earliestInkAfter(std::int64_t mark) const override {
        const auto from = strokes_.begin() + std::min<std::int64_t>(mark, inkMark());
        return from == strokes_.end() ? 0 : *std::min_element(from, strokes_.end());
    }

private:
    std::vector<Seconds> strokes_;
};

// Pads by file name; "bad…" names cannot be read.
struct FakeArchive {
    std::vector<std::string> files;
    std::map<std::string, std::vector<Seconds>> strokes;
    std::filesystem::path appData;  // "<archive>/app-data"; empty: cannot be asked
    bool reachable = true;
    int reachesLeft = -1;  // how often the archive can still be reached; -1: always
    int opens = 0;

    class View : public wendle::InkArchive {
    public:
        explicit View(FakeArchive& owner) : owner_(owner) {}
        bool padCount(std::int32_t* count) override {
            *count = static_cast<std::int32_t>(owner_.files.size());
            return true;
        }
        // Pads are numbered from 1, so index 1 is files[0]; at() throws for 0 or a number past the
        // end.
        bool padFileName(std::int32_t index, std::string* name) override {
            *name = owner_.files.at(static_cast<std::size_t>(index - 1));
            return true;
        }
        bool appDataPath(std::string_view application, std::string* path) override {
            if (owner_.appData.empty()) {
                return false;
            }
            *path = (owner_.appData / application).string();
            return true;
        }

    private:
        FakeArchive& owner_;
    };

    SyncServices services(Seconds now) {
        SyncServices result;
        result.openArchive = [this]() -> std::unique_ptr<wendle::InkArchive> {
            // With reachesLeft at 2, two openings succeed and the third returns null; -1 is never
            // counted down.
            if (!reachable || reachesLeft == 0) {
                return nullptr;
            }
            if (reachesLeft > 0) {
                --reachesLeft;
            }
            return std::make_unique<View>(*this);
        };
        result.openPad = [this](const std::string& name) -> std::unique_ptr<wendle::InkPad> {
            // Counted before the name is looked at, so failed openings count too. A name without
            // an entry in strokes makes at() throw.
            ++opens;
            if (name.starts_with("bad")) {
                throw std::runtime_error("not a pad");
            }
            return std::make_unique<FakePad>(strokes.at(name));
        };
        result.now = [now] { return now; };
        return result;
    }
};

}  // namespace wendle::test
