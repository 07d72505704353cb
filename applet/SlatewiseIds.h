#pragma once

// Resource ids of SlatewiseResources that more than one class uses.
namespace slatewise {

// Strings.
inline constexpr unsigned kBusyDefault = 7001;
inline constexpr unsigned kContacting = 7002;
inline constexpr unsigned kUnreachable = 7003;
inline constexpr unsigned kOtherFailure = 7013;  // %s
inline constexpr unsigned kTimedOutText = 7017;
inline constexpr unsigned kAppletName = 7019;
inline constexpr unsigned kSheetCaption = 7020;
inline constexpr unsigned kDeviceErrorCode = 7030;  // %d
inline constexpr unsigned kSettingsFileFailed = 7043;
inline constexpr unsigned kCreatingDefaults = 7047;
inline constexpr unsigned kSavingCurrent = 7048;
inline constexpr unsigned kNoDescription = 7049;
inline constexpr unsigned kOperationFailed = 7050;  // %s
inline constexpr unsigned kUnknownDeviceError = 7051;
inline constexpr unsigned kTimedOut = 7058;  // %s
inline constexpr unsigned kNoReason = 7065;
inline constexpr unsigned kErrorReason = 7066;  // %d
inline constexpr unsigned kUnknownClock = 7067;

// Dialog templates and pictures.
inline constexpr int kBusyTemplate = 131;
inline constexpr int kBusyText = 1001;
inline constexpr unsigned kAppletIcon = 152;
inline constexpr unsigned kClockIcon = 142;
inline constexpr unsigned kNewPadIcon = 154;

// Every message the program shows stays this long.
inline constexpr int kMessageMs = 3000;

// The page indexes, in the order the pages are added.
enum PageIndex {
    kMouseModePage = 0,
    kInkingPage,
    kDeviceStatePage,
    kFolderMenuPage,
    kLabelMenuPage
};
inline constexpr int kPageCount = 5;

}  // namespace slatewise
