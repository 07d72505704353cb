#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "applet/CComTabletSheet.h"
#include "applet/CQVBusyDlg.h"
#include "applet/CSlatewiseApp.h"
#include "applet/ComDeviceStatePage.h"
#include "applet/ComFolderMenuPage.h"
#include "applet/ComInkMenuPage.h"
#include "applet/ComInkingPage.h"
#include "applet/ComMouseModePage.h"
#include "applet/SlatewiseIds.h"
#include "applet/SlatewiseServices.h"
#include "applet/tests/FakeNotepad.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"

namespace slatewise::testing {

// The text of resource string `id`, formatted with `args`.
std::string text(unsigned id);
std::string text(unsigned id, std::initializer_list<zoq::platform::FormatArg> args);

// A fake notepad behind the loader seam, waits that only record what the
// busy dialogs showed, a clock that ticks once a call, and scripted answers
// for modal windows.
class SlatewiseWorld {
protected:
    SlatewiseWorld();

    // A sheet with its pages built and the start page created.
    std::unique_ptr<SlatewiseSheet> open(int page);
    // The messages shown since the last call.
    std::vector<std::string> takeShown();

    std::shared_ptr<FakeNotepad> notepad_ = std::make_shared<FakeNotepad>();
    SlatewiseServices services_;
    std::vector<std::string> shown_;
    std::int64_t clock_ = 1000;
    int tabletNotices_ = 0;
    zoq::platform::ui::UiScript script_;
};

// The same on a fresh data root.
class SlatewiseTest : public ::testing::Test, public SlatewiseWorld {
protected:
    zoq::test::TempHome home_;
};

}  // namespace slatewise::testing
