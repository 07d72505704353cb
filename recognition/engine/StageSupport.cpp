/*
 * Supplies memory-traversal callbacks that report a name and visit nothing further, plus helpers
 * that pick a model folder, find the newest stroke and tear down one heap directory across word
 * slots. The helpers check pointers and indexes before following them, so a partly filled instance
 * yields a fallback, a null or a skipped slot.
 */
#include "recognition/engine/StageSupport.h"

namespace {

int32_t nameOnly(MemTravContext* context, const char* name) {
    if (context != nullptr) {
        context->name = name;
    }
    // The records' arrays are plain blocks of the same directory, released
    // with it: there are no child tokens to visit.
    return REC_SUCCESS;
}

}  // namespace

int32_t MemTravStroke(void**, void**, MemTravContext* context) {
    return nameOnly(context, "MemTravStroke");
}

int32_t MemTravSplice(void**, void**, MemTravContext* context) {
    return nameOnly(context, "MemTravSplice");
}

int32_t MemTravProject(void**, void**, MemTravContext* context) {
    return nameOnly(context, "MemTravProject");
}

int32_t MemTravFrameProb(void**, void**, MemTravContext* context) {
    return nameOnly(context, "MemTravFrameProb");
}

namespace marrin {

const char* modelFolder(const CVOpenStruct* settings) {
    if (settings == nullptr) {
        return "";
    }
    // An empty user folder counts as unset, so the system folder is used.
    if (settings->userFolder != nullptr && settings->userFolder[0] != '\0') {
        return settings->userFolder;
    }
    return settings->systemFolder != nullptr ? settings->systemFolder : "";
}

WordSlot* currentStroke(const NewInfo* instance, int32_t& stroke) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return nullptr;
    }
    // Written before the range check, so after a null return the caller's index may be out of
    // range, or untouched if there was no slot.
    stroke = slot->strokeInfo.newestStroke;
    if (stroke < 0 || stroke >= slot->strokeInfo.strokeCount ||
        slot->strokeInfo.strokes == nullptr) {
        return nullptr;
    }
    return slot;
}

int32_t destroySlotHeaps(NewInfo* instance, MemDirectory WordSlot::*member) {
    if (instance == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    int32_t first = REC_SUCCESS;
    for (int32_t i = instance->currentSlot; i >= 0; --i) {
        // With currentSlot 3 and count 2, indexes 3 and 2 are skipped, then 1 and 0 are handled.
        if (i >= instance->wordSlots.count || instance->wordSlots.items == nullptr) {
            continue;
        }
        auto* slot = static_cast<WordSlot*>(instance->wordSlots.items[i]);
        if (slot == nullptr) {
            continue;
        }
        const int32_t status = MemDestroyHeapIdDir(&(slot->*member));
        // Keeps the first failure but carries on, so one bad heap doesn't stop the remaining
        // slots' heaps from being destroyed.
        if (status != REC_SUCCESS && first == REC_SUCCESS) {
            first = status;
        }
    }
    return first;
}

}  // namespace marrin
