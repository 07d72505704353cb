#pragma once

#include <memory>
#include <mutex>

#include "platform/com/HResult.h"

class CPadArchive;
class CPadTypes;
struct ArchiveServices;

// The one Application of the server: the archive and the pad types, loaded
// once and shared by every client.
class CApplication {
public:
    // Loads both and makes the result the program-wide Application; `services`
    // learn to ask it for the current pad geometry and the active pad. A failed
    // pad types load fails the whole (nullptr, `*result` its failure); a failed
    // archive load leaves the Application without an archive. `result` may be
    // nullptr.
    static std::shared_ptr<CApplication> Create(std::shared_ptr<ArchiveServices> services,
                                                zoq::platform::com::HRESULT* result);
    // The program-wide Application, or nullptr.
    static std::shared_ptr<CApplication> Current();
    // Forgets the program-wide Application (at the end of the program).
    static void ClearCurrent();

    // E_FAIL when the archive failed to load.
    zoq::platform::com::HRESULT get_Archive(std::shared_ptr<CPadArchive>* value) const;
    zoq::platform::com::HRESULT get_PadTypes(std::shared_ptr<CPadTypes>* value) const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<CPadArchive> archive_;
    std::shared_ptr<CPadTypes> padTypes_;
};
