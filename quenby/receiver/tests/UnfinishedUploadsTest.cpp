#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/TempDir.h"
#include "quenby/receiver/UnfinishedUploads.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(UnfinishedUploadsTest, OnlyMarkedPiecesAndTheirEmptyReservationsGo) {
    zoq::test::TempDir dir;
    const fs::path& d = dir.path();
    writeFile(d / "cut.qbu.part", "half an upload");
    writeFile(d / "cut.qbu", "");  // reserved for it
    writeFile(d / "named.qbu.part", "piece");
    writeFile(d / "named.qbu", "an upload of the same name stays");
    writeFile(d / "whole.qbu", "a finished upload");
    writeFile(d / "reserved.qbu", "");  // no piece beside it: not ours to judge
    writeFile(d / ".record.part", "hidden bookkeeping");
    writeFile(d / ".part", "no name before the mark");
    fs::create_directory(d / "folder.part");
    writeFile(d / "target", "linked");
    fs::create_symlink(d / "target", d / "link.qbu.part");

    EXPECT_EQ(RemoveUnfinishedUploads(d), (std::vector<fs::path>{d / "cut.qbu", d / "named.qbu"}));

    for (const char* gone : {"cut.qbu.part", "cut.qbu", "named.qbu.part"}) {
        EXPECT_FALSE(fs::exists(d / gone)) << gone;
    }
    for (const char* kept : {"named.qbu", "whole.qbu", "reserved.qbu", ".record.part", ".part",
                             "folder.part", "target", "link.qbu.part"}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(d / kept))) << kept;
    }
    EXPECT_TRUE(RemoveUnfinishedUploads(d / "missing").empty());
}

}  // namespace
