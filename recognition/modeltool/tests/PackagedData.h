/*
 * Gives tests the install paths of system fonts and word lists, with a check for each kind of data
 * that it is present. A check pairs a Requirement, made of a description and a package name, with
 * an existence test on disk and passes both to zoq::test::have. A test asks before it opens the
 * data, and skips itself on false.
 */
#pragma once

#include <filesystem>

#include "platform/testing/Requirement.h"

// The packaged fonts and word lists the models are made from.
namespace zoq::modeltool::test {

inline const std::filesystem::path FONT_DIR = "/usr/share/hershey-fonts";
inline const std::filesystem::path DICT_DIR = "/usr/share/dict";

constexpr zoq::test::Requirement strokeFonts{"the stroke fonts", "hershey-fonts-data"};
constexpr zoq::test::Requirement smallWords{"the small word list", "wamerican-small"};
constexpr zoq::test::Requirement standardWords{"the word list", "wamerican"};
constexpr zoq::test::Requirement largeWords{"the large word list", "wamerican-large"};

inline bool haveFonts() {
    // One font file stands for the whole set; the others in FONT_DIR are not looked for.
    return zoq::test::have(strokeFonts, std::filesystem::exists(FONT_DIR / "futural.jhf"));
}

inline const std::filesystem::path OUTLINE_DIR = "/usr/share/fonts";
// Kept relative because recipes name outline fonts this way; join it to OUTLINE_DIR to open the
// file.
inline const std::filesystem::path SANS_FONT = "truetype/dejavu/DejaVuSans.ttf";
constexpr zoq::test::Requirement outlineFonts{"an outline font", "fonts-dejavu-core"};

inline bool haveOutlineFont() {
    return zoq::test::have(outlineFonts, std::filesystem::exists(OUTLINE_DIR / SANS_FONT));
}

inline bool haveWordLists() {
    return zoq::test::have(smallWords,
                           std::filesystem::exists(DICT_DIR / "american-english-small")) &&
           zoq::test::have(standardWords, std::filesystem::exists(DICT_DIR / "american-english")) &&
           zoq::test::have(largeWords,
                           std::filesystem::exists(DICT_DIR / "american-english-large"));
}

}  // namespace zoq::modeltool::test
