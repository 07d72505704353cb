#pragma once

#include <strings.h>

#include "profile/labels/CQVLabel.h"

// The counting every interface object of the plug-in shares: version 1, a
// plain count that starts at 1, and no further interfaces unless a class
// offers some.
template <class Interface>
class CQVCounted : public Interface {
public:
    int GetInterfaceVersion() override { return 1; }
    int AddRef() override { return ++refs_; }
    int Release() override {
        const int refs = --refs_;
        if (refs == 0) {
            delete this;
        }
        return refs;
    }
    int GetInterfaceCount(const char*) override { return 0; }
    CQVLInterface* GetInterface(const char*, int) override { return nullptr; }

protected:
    CQVCounted() = default;
    ~CQVCounted() override = default;

    static bool isRecordInterface(const char* name) {
        return name != nullptr && strcasecmp(name, qvlabel::recordInterface) == 0;
    }

private:
    int refs_ = 1;
};
