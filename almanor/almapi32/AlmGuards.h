#pragma once

#include "almanor/almback/AlmBackend.h"

// Scope guards over back-end handles and brackets, so every way out of an
// export gives back what it took.
namespace almapi {

// Releases a record handle unless handed on.
class RecordGuard {
public:
    explicit RecordGuard(almback::Handle record = almback::kNoHandle) : record_(record) {}
    ~RecordGuard() {
        if (record_ != almback::kNoHandle && record_ != almback::kBadHandle) {
            almback::AlmRecords::release(record_);
        }
    }
    RecordGuard(const RecordGuard&) = delete;
    RecordGuard& operator=(const RecordGuard&) = delete;
    almback::Handle get() const { return record_; }
    bool valid() const { return record_ != almback::kNoHandle && record_ != almback::kBadHandle; }
    // Releases now; false when the back end refused.
    bool release() {
        const almback::Handle record = record_;
        record_ = almback::kNoHandle;
        return almback::AlmRecords::release(record) != 0;
    }
    // Hands the record on to the caller.
    almback::Handle take() {
        const almback::Handle record = record_;
        record_ = almback::kNoHandle;
        return record;
    }
    void reset(almback::Handle record) {
        if (valid()) {
            almback::AlmRecords::release(record_);
        }
        record_ = record;
    }

private:
    almback::Handle record_;
};

class SectionGuard {
public:
    explicit SectionGuard(almback::Handle section) : section_(section) {}
    ~SectionGuard() {
        if (section_ != almback::kNoHandle && section_ != almback::kBadHandle) {
            almback::AlmSections::close(section_);
        }
    }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;
    almback::Handle get() const { return section_; }
    bool valid() const { return section_ != almback::kNoHandle && section_ != almback::kBadHandle; }

private:
    almback::Handle section_;
};

// A guarded step (1127/1128) that has begun.
class StepGuard {
public:
    explicit StepGuard(almback::Handle file) : file_(file) {}
    ~StepGuard() { almback::AlmFiles::endStep(file_); }
    StepGuard(const StepGuard&) = delete;
    StepGuard& operator=(const StepGuard&) = delete;

private:
    almback::Handle file_;
};

// A guarded update (1129/1130) that has begun. Only commit() keeps it: a way
// out after a failed step rolls back what the steps before it wrote.
class UpdateGuard {
public:
    explicit UpdateGuard(almback::Handle file) : file_(file) {}
    ~UpdateGuard() {
        if (!ended_) {
            almback::AlmFiles::endUpdate(file_, 0);
        }
    }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

    // False when the commit failed; nothing of the update is then stored.
    bool commit() {
        ended_ = true;
        return almback::AlmFiles::endUpdate(file_, 1) == 1;
    }

private:
    almback::Handle file_;
    bool ended_ = false;
};

// A record edit that has begun; cancelled (1173) unless the record was saved.
class EditGuard {
public:
    explicit EditGuard(almback::Handle record) : record_(record) {}
    ~EditGuard() {
        if (record_ != almback::kNoHandle) {
            almback::AlmRecords::cancelEdit(record_);
        }
    }
    EditGuard(const EditGuard&) = delete;
    EditGuard& operator=(const EditGuard&) = delete;
    void done() { record_ = almback::kNoHandle; }

private:
    almback::Handle record_;
};

// A link walk (1227 .. 1225).
class WalkGuard {
public:
    explicit WalkGuard(almback::Handle walk) : walk_(walk) {}
    ~WalkGuard() {
        if (walk_ != almback::kNoHandle) {
            almback::AlmLinks::release(walk_);
        }
    }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;
    almback::Handle get() const { return walk_; }
    // Hands the walk on to the caller.
    almback::Handle take() {
        const almback::Handle walk = walk_;
        walk_ = almback::kNoHandle;
        return walk;
    }

private:
    almback::Handle walk_;
};

}  // namespace almapi
