#pragma once

#include "device/glyphon/GlyphonClient.h"

namespace glyphon {

// One application of an ink type. Automation clients cannot rename it; the
// ink type names it when it adds it.
class CAppInfo final : public IAppInfo {
public:
    HRESULT get_Name(Bstr* name) override;
    HRESULT get_CommandLine(Bstr* commandLine) override;
    HRESULT put_CommandLine(const Bstr& commandLine) override;

    HRESULT SetName(const Bstr& name);
    const std::string& name() const { return name_.str(); }

private:
    Bstr name_{std::string()};
    Bstr commandLine_{std::string()};
};

}  // namespace glyphon
