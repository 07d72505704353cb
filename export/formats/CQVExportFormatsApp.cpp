/*
 * Loads the plug-in's resource library once and answers the host's two entry points. Both of them
 * and the name lookup go through InitInstance, so without the library the host gets no formats.
 */
#include "export/formats/CQVExportFormatsApp.h"

#include "export/CQVExportFormat.h"
#include "export/formats/CQVExportFormats.h"
#include "platform/resources/ResourceLibrary.h"

CQVExportFormatsApp::CQVExportFormatsApp() = default;
CQVExportFormatsApp::~CQVExportFormatsApp() = default;

bool CQVExportFormatsApp::InitInstance() {
    if (!tried_) {
        // Set before the load, so a failed load is not repeated.
        tried_ = true;
        resources_ = zoq::platform::ResourceLibrary::loadOrPrompt(resourceLibraryName);
    }
    return resources_ != nullptr;
}

const char* CQVExportFormatsApp::LoadName(unsigned id) {
    // Map nodes do not move, so names handed out earlier survive new ids.
    std::string& buffer = names_[id];
    buffer = InitInstance() ? resources_->string(id) : std::string();
    return buffer.c_str();
}

CQVExportFormatsApp& theApp() {
    static CQVExportFormatsApp app;
    return app;
}

extern "C" int GetFormatCount() {
    return theApp().InitInstance() ? CQVExportFormats::count() : 0;
}

extern "C" Lumora::Handle<CQVExportFormat> GetExportFormat(int index) {
    if (!theApp().InitInstance()) {
        return {};
    }
    return CQVExportFormats::create(index);
}
