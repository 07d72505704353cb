#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "scrivo/notebook/ArchivePad.h"

// Makes the main program's pads and decides where their page-information files
// lie: in the folder the archive keeps for this program, or, when the archive
// cannot be reached, in a folder of the same name under the data root.
class ScrivelloPadCreator : public PadCreator {
public:
    static constexpr const char* kApplicationName = "Scrivello Pro";

    // The process's creator; asks the archive for the folder on first use.
    static ScrivelloPadCreator& instance();

    ScrivelloPadCreator();
    // A creator on a given folder; an empty one means the data-root folder.
    explicit ScrivelloPadCreator(std::string directory);

    Lumora::Handle<ArchivePad> createPad(const std::string& padFileName, std::int32_t padNumber,
                                         std::int64_t startTime, std::int64_t endTime,
                                         std::int32_t historyCapacity) override;

    // Empty when the archive gave none.
    const std::string& getDirectory() const { return directory_; }
    // Where the page information of a pad file goes: the folder, then the pad
    // file's own base name with ".ppi". A name that could lead out of the
    // folder is replaced by one made of the pad number.
    std::string pageInfoPath(const std::string& padFileName, std::int32_t padNumber) const;
    // As above, in a given folder.
    static std::string pageInfoPathIn(std::string_view directory, std::string_view padFileName,
                                      std::int32_t padNumber);

    // The folder used when the archive gives none.
    static std::string fallbackDirectory();

private:
    // The folder of the page information, shared by the pads made: their
    // files are named only when a pad is read.
    std::shared_ptr<const std::string> pageInfoFolder();

    std::string directory_;
    std::shared_ptr<const std::string> folder_;
};
