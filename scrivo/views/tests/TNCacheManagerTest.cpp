#include "scrivo/views/TNCacheManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "lumcore/model/Page.h"
#include "platform/fs/WriteStep.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"

namespace {

using zoq::test::TempHome;

QImage thumbnail(QRgb colour) {
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

Lumora::Page pageAt(std::int64_t modified) {
    Lumora::Page page;
    page.setModifyDate(modified);
    return page;
}

class TNCacheManagerTest : public ::testing::Test {
protected:
    std::string file() const { return (home_.path() / "thumbs.cache").string(); }
    std::unique_ptr<TNCacheManager> openCache(int recordLimit = 1000) {
        auto cache = std::make_unique<TNCacheManager>(file(), recordLimit, 20);
        EXPECT_TRUE(cache->open());
        return cache;
    }

    TempHome home_;
};

TEST_F(TNCacheManagerTest, MissingFileIsCreatedAndThumbnailsSurviveReopening) {
    const Lumora::Page page = pageAt(1000);
    {
        auto cache = openCache();
        EXPECT_TRUE(std::filesystem::exists(file()));
        EXPECT_EQ(cache->recordCount(), 0);
        QImage got;
        EXPECT_FALSE(cache->getThumbnail(page, got));
        cache->putThumbnail(page, thumbnail(qRgb(10, 20, 30)));
        // Before any save the record is only in memory.
        ASSERT_TRUE(cache->getThumbnail(page, got));
        EXPECT_EQ(got.pixel(3, 3), qRgb(10, 20, 30));
    }
    auto cache = openCache();
    EXPECT_EQ(cache->recordCount(), 1);
    EXPECT_EQ(cache->heldRecordCount(), 0);  // read only when asked for
    QImage got;
    ASSERT_TRUE(cache->getThumbnail(page, got));
    EXPECT_EQ(got, thumbnail(qRgb(10, 20, 30)));
}

TEST_F(TNCacheManagerTest, EmptyFileLoadsEmpty) {
    std::ofstream(file(), std::ios::binary).flush();
    auto cache = openCache();
    EXPECT_EQ(cache->recordCount(), 0);
}

TEST_F(TNCacheManagerTest, StaleDateMissesThenOverwritesInPlace) {
    Lumora::Page page = pageAt(1000);
    auto cache = openCache();
    cache->putThumbnail(page, thumbnail(qRgb(1, 1, 1)));
    cache->putThumbnail(pageAt(5), thumbnail(qRgb(2, 2, 2)));
    ASSERT_TRUE(cache->flush());

    page.setModifyDate(2000);
    QImage got;
    EXPECT_FALSE(cache->getThumbnail(page, got));
    cache->putThumbnail(page, thumbnail(qRgb(3, 3, 3)));
    ASSERT_TRUE(cache->flush());
    EXPECT_EQ(cache->recordCount(), 2);
    ASSERT_TRUE(cache->getThumbnail(page, got));
    EXPECT_EQ(got.pixel(0, 0), qRgb(3, 3, 3));

    // A put with no picture changes nothing.
    cache->putThumbnail(pageAt(7), QImage());
    EXPECT_EQ(cache->recordCount(), 2);
}

TEST_F(TNCacheManagerTest, RecordWithoutImageIsAMiss) {
    TNCacheManager::TNRAItem item(Lumora::Page().getPageID());
    const char record[] = {0, 0, 0, 0, 0, 0, 0x03, static_cast<char>(0xE8), 0, 0, 0, 0};
    item.readFrom(Lumora::Bytes(record, sizeof record));
    EXPECT_EQ(item.getModifyDate(), 1);
    EXPECT_TRUE(item.getBitmap().isNull());

    // A record cut inside its header or its image keeps no picture.
    TNCacheManager::TNRAItem full(Lumora::Page().getPageID());
    full.setThumbnail(1, thumbnail(qRgb(9, 9, 9)));
    const Lumora::Bytes bytes = full.writeTo();
    for (const std::uint32_t length : {0u, 7u, 12u, bytes.length() - 1}) {
        SCOPED_TRACE(length);
        item.readFrom(Lumora::Bytes(bytes.data(), length));
        EXPECT_TRUE(item.getBitmap().isNull());
    }
    item.readFrom(bytes);
    EXPECT_EQ(item.getBitmap(), thumbnail(qRgb(9, 9, 9)));
}

TEST_F(TNCacheManagerTest, RecordLimitTrimsTheOldestHalf) {
    std::vector<Lumora::Page> pages(1001);
    {
        TNCacheManager cache(file(), 2000, 2000);  // filled in one save
        ASSERT_TRUE(cache.open());
        for (auto& page : pages) {
            page.setModifyDate(77);
            cache.putThumbnail(page, thumbnail(qRgb(5, 5, 5)));
        }
    }
    {
        TNCacheManager atTheLimit(file(), 1001, 20);
        ASSERT_TRUE(atTheLimit.open());
        EXPECT_EQ(atTheLimit.recordCount(), 1001);
    }
    auto cache = openCache();
    EXPECT_EQ(cache->recordCount(), 501);
    QImage got;
    EXPECT_FALSE(cache->getThumbnail(pages[499], got));
    EXPECT_TRUE(cache->getThumbnail(pages[500], got));
    EXPECT_TRUE(cache->getThumbnail(pages[1000], got));
}

// Unpacked pictures stay few; new records wait packed and are saved in
// batches, and one that waits is still found.
TEST_F(TNCacheManagerTest, LoadedRecordsStayBoundedAndNewOnesAreSavedInBatches) {
    const auto savedRecords = [this] {
        // What a crash now would leave: a copy of the file as it stands.
        const std::filesystem::path copy = file() + ".copy";
        std::filesystem::copy_file(file(), copy, std::filesystem::copy_options::overwrite_existing);
        TNCacheManager reader(copy.string(), 100000, 20);
        return reader.open() ? reader.recordCount() : -1;
    };
    const int count = static_cast<int>(TNCacheManager::kSaveBatch) + 100;
    std::vector<Lumora::Page> pages(std::size_t{static_cast<std::size_t>(count)});
    auto cache = openCache(100000);
    int most = 0;
    int misses = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < count; ++i) {
            QImage got;
            if (!cache->getThumbnail(pages[std::size_t(i)], got)) {
                ++misses;
                cache->putThumbnail(pages[std::size_t(i)], thumbnail(qRgb(4, 4, i % 256)));
            } else {
                EXPECT_EQ(got.pixel(1, 1), qRgb(4, 4, i % 256));
            }
            most = std::max(most, cache->heldRecordCount());
            if (round == 0 && i == 100) {
                EXPECT_EQ(savedRecords(), 0);  // not one save per screen
            }
        }
        if (round == 0) {
            // The batch is saved in the background; the rest waits for the next one.
            EXPECT_EQ(cache->recordCount(), count);
            EXPECT_EQ(savedRecords(), static_cast<int>(TNCacheManager::kSaveBatch));
            EXPECT_EQ(cache->unsavedRecordCount(), 100U);
        }
    }
    EXPECT_LE(most, 21);
    EXPECT_EQ(misses, count);
    cache->flush();
    EXPECT_EQ(savedRecords(), count);
}

TEST_F(TNCacheManagerTest, DamagedFileIsDeletedAndEveryGetMisses) {
    {
        std::ofstream damaged(file(), std::ios::binary);
        damaged << std::string("\0\0\0\0\0\0\0\x07garbage", 15);
    }
    TNCacheManager cache(file(), 1000, 20);
    EXPECT_FALSE(cache.open());
    EXPECT_FALSE(std::filesystem::exists(file()));
    const Lumora::Page page = pageAt(3);
    cache.putThumbnail(page, thumbnail(qRgb(1, 2, 3)));
    QImage got;
    EXPECT_FALSE(cache.getThumbnail(page, got));
    // The next cache starts afresh.
    TNCacheManager next(file(), 1000, 20);
    EXPECT_TRUE(next.open());
}

TEST_F(TNCacheManagerTest, SecondCacheOnAHeldFileWorksWithoutOne) {
    auto first = openCache();
    const Lumora::Page page = pageAt(3);
    first->putThumbnail(page, thumbnail(qRgb(1, 2, 3)));
    ASSERT_TRUE(first->flush());

    TNCacheManager second(file(), 1000, 20);
    EXPECT_FALSE(second.open());
    EXPECT_TRUE(std::filesystem::exists(file()));
    QImage got;
    EXPECT_FALSE(second.getThumbnail(page, got));
    EXPECT_TRUE(first->getThumbnail(page, got));

    first.reset();
    EXPECT_TRUE(second.open());
    EXPECT_TRUE(second.getThumbnail(page, got));
}

TEST_F(TNCacheManagerTest, CloseKeepsOrDeletesTheFile) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        auto cache = openCache();
        cache->close(remove);
        EXPECT_FALSE(cache->isOpen());
        EXPECT_EQ(std::filesystem::exists(file()), !remove);
    }
}

// The save at close runs beside the caller; a cache of the same file opened
// meanwhile waits for it and finds every record, rather than going without.
TEST_F(TNCacheManagerTest, ACacheClosedInTheBackgroundIsWaitedForByTheNextOpen) {
    const int count = static_cast<int>(TNCacheManager::kSaveBatch) - 1;
    std::vector<Lumora::Page> pages(static_cast<std::size_t>(count));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto cache = openCache();
        for (int i = 0; i < count; ++i) {
            cache->putThumbnail(pages[std::size_t(i)], thumbnail(qRgb(round, 7, i % 256)));
        }
        TNCacheManager::closeInBackground(std::move(cache));
        auto next = openCache();
        EXPECT_EQ(next->recordCount(), count);
        QImage got;
        ASSERT_TRUE(next->getThumbnail(pages.back(), got));
        EXPECT_EQ(got.pixel(1, 1), qRgb(round, 7, (count - 1) % 256));
    }
    TNCacheManager::waitForBackgroundCloses();
}

// A cache whose records did not change closes, and saves, without writing.
TEST_F(TNCacheManagerTest, AnUnchangedCacheIsNotWritten) {
    const Lumora::Page page = pageAt(5);
    openCache()->putThumbnail(page, thumbnail(qRgb(5, 5, 5)));
    int steps = 0;
    zoq::platform::setWriteStepHookForTesting([&steps](zoq::platform::WriteStep) { ++steps; });
    {
        auto cache = openCache();
        QImage got;
        EXPECT_TRUE(cache->getThumbnail(page, got));
        EXPECT_TRUE(cache->flush());
    }
    TNCacheManager::closeInBackground(openCache());
    TNCacheManager::waitForBackgroundCloses();
    zoq::platform::setWriteStepHookForTesting({});
    EXPECT_EQ(steps, 0);
}

// A save at close that fails or is cut short leaves the file as it was
// before, or whole with the new records; a failure is reported, naming it.
TEST_F(TNCacheManagerTest, AFailedSaveAtCloseKeepsTheFileAsItWas) {
    const Lumora::Page kept = pageAt(1);
    std::vector<Lumora::Page> added(40);
    zoq::test::FaultCase faultCase;
    faultCase.setUp = [&] {
        std::filesystem::remove(file());
        openCache()->putThumbnail(kept, thumbnail(qRgb(1, 1, 1)));
    };
    faultCase.body = [&] {
        auto cache = openCache();
        for (const Lumora::Page& page : added) {
            cache->putThumbnail(page, thumbnail(qRgb(2, 2, 2)));
        }
        testing::internal::CaptureStderr();
        TNCacheManager::closeInBackground(std::move(cache));
        TNCacheManager::waitForBackgroundCloses();
        const std::string said = testing::internal::GetCapturedStderr();
        if (!said.empty()) {
            throw std::runtime_error(said);
        }
    };
    faultCase.check = [&](const zoq::test::FaultRun& run) {
        SCOPED_TRACE(run.describe());
        auto cache = openCache();
        const int records = cache->recordCount();
        EXPECT_TRUE(records == 1 || records == 41) << records << " records";
        QImage got;
        EXPECT_TRUE(cache->getThumbnail(kept, got));
        if (run.met && run.fault != zoq::test::Fault::Crash) {
            EXPECT_NE(run.error.find(file()), std::string::npos) << run.error;
        }
    };
    zoq::test::runWithFaults(faultCase);
}

TEST_F(TNCacheManagerTest, WithoutANameTheFileLiesBelowTheDataRoot) {
    TNCacheManager unnamed("", 1000, 20);
    EXPECT_EQ(unnamed.fileName().parent_path(), home_.path() / "Cache");
    EXPECT_EQ(TNCacheManager::cacheFilePath(""), unnamed.fileName());
    EXPECT_EQ((std::filesystem::status(home_.path() / "Cache").permissions() &
               std::filesystem::perms::all),
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(unnamed.open());
}

}  // namespace
