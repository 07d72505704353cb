#pragma once

#include <vector>

#include "almanor/almback/AlmBackend.h"

namespace almapi {

// The sync set records linked to `planner` whose "AlmSequence" equals its
// sequence number, open, leaving out `leaveOut` (kNoHandle: none); at most
// 255. Raises when a link cannot be followed, releasing what it opened.
std::vector<almback::Handle> collectInStepRecords(almback::Handle planner,
                                                  almback::Handle leaveOut);
// With `update`, brings the records to the planner record's sequence number
// (only releases them when it cannot be read); without, only releases them.
// Every record is released and the list emptied. 1, or `update` itself when
// the sequence number cannot be read.
int updateInStepRecords(almback::Handle planner, std::vector<almback::Handle>& records,
                        bool update);

// The in-step records of one planner record, collected before a change to it
// and brought up to date after; released on every way out.
class InStep {
public:
    InStep() = default;
    ~InStep() { updateInStepRecords(almback::kNoHandle, records_, false); }
    InStep(const InStep&) = delete;
    InStep& operator=(const InStep&) = delete;

    void collect(almback::Handle planner, almback::Handle leaveOut) {
        records_ = collectInStepRecords(planner, leaveOut);
    }
    void update(almback::Handle planner) { updateInStepRecords(planner, records_, true); }

private:
    std::vector<almback::Handle> records_;
};

}  // namespace almapi
