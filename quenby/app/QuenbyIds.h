/*
 * Names the numbers by which the program and its resource library mean the same string, icon, menu
 * or control. The compiler cannot check them against the library, so a number changed here has to
 * change there too. A number is unique only within its kind, and some recur: 128 is both a string
 * and an icon.
 */
#pragma once

// Ids of the transfer program's resources and commands: strings, icons, the
// tray menu and the dialog templates and controls of its resource library.
namespace quenby::ids {

// Strings.
inline constexpr unsigned kTitle = 128;
// The strings are not listed in strict number order, so look through the whole list before giving
// out a new id.
inline constexpr unsigned kDeviceName = 10001;
inline constexpr unsigned kTipUploading = 10002;
inline constexpr unsigned kTipStopped = 10506;
inline constexpr unsigned kTipReceiving = 10507;
inline constexpr unsigned kExitQuestion = 10508;
inline constexpr unsigned kStartFailed = 10509;
// No other constant here uses 10602 to 10610, so ids counted up from this base by at most 9 meet
// no other string.
inline constexpr unsigned kOpenFailedBase = 10601;
inline constexpr unsigned kNoInk = 10611;
inline constexpr unsigned kUsbOpenFailed = 10613;
inline constexpr unsigned kBrowseTitle = 10591;
inline constexpr unsigned kAppNameHeading = 10592;
inline constexpr unsigned kCommandLineHeading = 10593;
inline constexpr unsigned kCloseButton = 10594;
inline constexpr unsigned kDefaultDescriptionSuffix = 10595;
inline constexpr unsigned kNothingChecked = 10651;
inline constexpr unsigned kNoName = 10652;
inline constexpr unsigned kSameExecutable = 10653;
inline constexpr unsigned kNoExecutable = 10654;
inline constexpr unsigned kExecutableMissing = 10655;
inline constexpr unsigned kNameExists = 10656;
inline constexpr unsigned kNoTypeName = 10657;
inline constexpr unsigned kTypeProtected = 10658;
inline constexpr unsigned kTypeExists = 10660;
inline constexpr unsigned kAddAppFailed = 10671;
inline constexpr unsigned kRenameAppFailed = 10672;
inline constexpr unsigned kRemoveAppFailed = 10673;
inline constexpr unsigned kCreateTypeFailed = 10674;
inline constexpr unsigned kSaveTypeFailed = 10676;
inline constexpr unsigned kRemoveTypeFailed = 10675;
inline constexpr unsigned kUnknownInkQuestion = 10677;
inline constexpr unsigned kRemoveDefaultQuestion = 10701;
inline constexpr unsigned kRemoveAppQuestion = 10702;
inline constexpr unsigned kRemoveTypeQuestion = 10703;

// Icons (16 by 16).
inline constexpr unsigned kIconAttention = 1018;
inline constexpr unsigned kIconRunning = 128;
inline constexpr unsigned kIconStopped = 129;
// The length comes from the list: a fourth id makes the array four long, so loops should take
// their bound from the array.
inline constexpr unsigned kIconFrames[] = {1002, 1003, 1004};

// The tray menu and its commands.
inline constexpr unsigned kTrayMenu = 1001;
// Equal to kTrayMenu, but it numbers the icon and not the menu; changing one does not call for
// changing the other.
inline constexpr unsigned kTrayIconId = 1001;
// The command ids all lie above 32767, so they would turn negative in a signed 16-bit variable.
inline constexpr unsigned kCmdInkTypes = 32773;
inline constexpr unsigned kCmdToggleReceiver = 32776;
inline constexpr unsigned kCmdReaddIcon = 32779;
inline constexpr unsigned kCmdAbout = 57664;
inline constexpr unsigned kCmdExit = 57665;
inline constexpr unsigned kCmdHelp = 57667;

// The attention blink.
inline constexpr unsigned kBlinkTimer = 4660;
inline constexpr int kBlinkMs = 750;

// Dialog templates and their controls.
inline constexpr int kAboutDialog = 100;
// Templates and controls are int, while strings, icons and commands are unsigned; comparing the
// two kinds mixes signed and unsigned values.
inline constexpr int kExitDialog = 1900;
inline constexpr int kExitDontAsk = 1901;
// The same number as the last entry of kIconFrames, which does no harm as one is a control and the
// other an icon.
inline constexpr int kExitText = 1004;
inline constexpr int kUnknownInkDialog = 1017;
inline constexpr int kUnknownInkAppend = 1021;
inline constexpr int kUnknownInkSaveAs = 1022;
inline constexpr int kUnknownInkText = 1023;
inline constexpr int kLaunchDialog = 1300;
inline constexpr int kEditAppDialog = 1500;
inline constexpr int kEditTypeDialog = 1200;
inline constexpr int kInkTypeName = 1201;
inline constexpr int kTypeDescription = 1202;
inline constexpr int kTypeIcon = 1203;
inline constexpr int kDefaultAppName = 1204;
inline constexpr int kAddApplication = 1205;
inline constexpr int kEditApplication = 1206;
inline constexpr int kRemoveApplication = 1207;
inline constexpr int kSetDefaultApplication = 1208;
inline constexpr int kStartWithoutAsking = 1210;
inline constexpr int kPromptLaunch = 1211;
inline constexpr int kAddToArchive = 1212;
inline constexpr int kInkTypesDialog = 1400;
inline constexpr int kInkTypeList = 1401;
inline constexpr int kInkTypeAdd = 1402;
inline constexpr int kInkTypeRemove = 1403;
inline constexpr int kInkTypeEdit = 1404;
// Shares 1204 with kDefaultAppName, so a control of this number can be told only by the dialog it
// belongs to, and the two names cannot be cases of one switch.
inline constexpr int kMakeDefault = 1204;
inline constexpr int kAppList = 1209;
inline constexpr int kCommandLine = 1301;
inline constexpr int kAddApp = 1302;
inline constexpr int kAppName = 1501;
inline constexpr int kBrowse = 1502;

// What the check list tells its dialog when a box flips.
inline constexpr int kCheckChange = 40;

}  // namespace quenby::ids
