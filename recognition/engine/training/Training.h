#pragma once

// Training of the recognizer for one user: the training state file, the
// training ability, building the user's model images from the samples, and
// backup and restore of the user's model files in one archive file. Every
// entry needs a user data folder that is set and differs from the system one.

#include <cstdint>
#include <string>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/AnsTree.h"
#include "recognition/runtime/ControllerRecords.h"

// The training state file in the user folder: level, progress, 8 reserved bytes.
constexpr const char* TRAIN_STATE_FILE = "protlvl.usr";
constexpr uint32_t TRAIN_STATE_BYTES = 16;
// The sample file in the user folder.
constexpr const char* TRAIN_SAMPLE_FILE = "worddata";
// An archive that does not hold a header of this format.
constexpr int32_t TRAIN_ARCHIVE_FORMAT = 124;
constexpr uint32_t TRAIN_ARCHIVE_HEADER_BYTES = 42;
// Entry names are short model file names; anything longer is not ours.
constexpr uint32_t TRAIN_ARCHIVE_NAME_MAX = 512;

struct TrainState {
    uint32_t level = 1;
    uint32_t progress = 0;
    uint8_t reserved[8] = {};
};

// Training states of the ability record.
enum TrainAbilityState : uint32_t {
    TRAIN_NEEDS_SAMPLES = 0,
    TRAIN_CAN_TRAIN = 2,
    TRAIN_CAN_BUILD = 4,
};

namespace marrin {

// 0 (a missing file reads level 1, progress 0), or 2 for a short or unreadable file.
int32_t readTrainState(const std::string& folder, TrainState* state);
// Replaces the file by rename; 2 when it cannot be written.
int32_t writeTrainState(const std::string& folder, const TrainState& state);
// Fills the ability words of `request` for the folder and rewrites its state file.
int32_t computeAbility(const std::string& folder, RETrainAbilityRequest* request);
// The user folder of an open when it is set and differs from the system folder.
bool userFolderOf(const CVOpenStruct* settings, std::string* folder);

}  // namespace marrin

REC_API int32_t CVTrainAbilityGet(void* open /* CVOpenStruct* */,
                                  void* request /* RETrainAbilityRequest* */,
                                  ComponentEntry* table);
REC_API int32_t CVTrainProcess(void* ignored, void* request /* RETrainProcessRequest* */,
                               ComponentEntry* table);
REC_API int32_t CVTrainBackup(void* ignored, void* request /* RETrainFileRequest* */,
                              ComponentEntry* table);
// Entries are written only under the plain names a backup makes, each to a
// new file renamed over the old one; anything else stops the restore with 2.
REC_API int32_t CVTrainRestore(void* ignored, void* request /* RETrainFileRequest* */,
                               ComponentEntry* table);
REC_API int32_t CVTrainSave(void* ignored1, void* ignored2, ComponentEntry* table);
REC_API int32_t CVTrainRevert(void* ignored1, void* ignored2, ComponentEntry* table);
REC_API int32_t CVTrainOffline(void* ignored1, void* ignored2, ComponentEntry* table);
// Writes the symbols' text into the label, growing it from the directory.
REC_API int32_t SymChangeLabel(MemDirectory* heapIdDir, char** label, uint16_t* capacity,
                               const RecSymbol* symbols, uint32_t count);
