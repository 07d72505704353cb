/*
 * Fills the mouse mode page from the notepad and the stored mouse settings, and writes the user's
 * changes back by two routes. The mode buttons mark a pending device change, which the base
 * class's onApply hands to applyToDevice. The pen button and the sliders only mark the page
 * modified, and prepareApply writes them itself before onApply opens the notepad. While code fills
 * the controls, filling_ keeps the combo box and slider handlers from taking this for user input.
 */
#include "applet/ComMouseModePage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>

#include "applet/CComTabletSheet.h"
#include "applet/SlatewiseIds.h"
#include "applet/SlatewiseResourcesAccess.h"
#include "device/glyphon/pendown/TabletMouseSettings.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"

namespace {

using zoq::platform::formatMessage;
using zoq::platform::resourceString;
using zoq::platform::ui::Notify;

enum Control {
    kSpeedLabel = 1006,
    kPicture = 1013,
    kPenSpeed = 1046,
    kClickSpeed = 1052,
    kClickArea = 1053,
    kAreaLabel = 1054,
    kInkMode = 1073,
    kMouseMode = 1074,
    kPenButton = 1084,
};

enum Message : unsigned {
    kLeftButton = 7037,
    kMiddleButton = 7038,
    kRightButton = 7039,
    kNoButton = 7044,
};

constexpr unsigned kPictureUp = 132;
constexpr unsigned kPictureDown = 133;
// The controls that are enabled only in mouse mode. The pen speed slider and the two mode buttons
// are not listed, so a change of mode leaves them as they are.
constexpr int kMouseGroup[] = {kPenButton, kClickArea, kClickSpeed, kPicture,    1094, 1095,
                               1096,       1097,       kAreaLabel,  kSpeedLabel, 1098};

int sliderValue(const QSlider* slider) {
    return slider != nullptr ? slider->value() : 0;
}

}  // namespace

// Position and time have 25000 as their product, so a larger position means a shorter time: 250 ms
// gives 100, 500 ms gives 50 and 1000 ms gives 25. Results outside the slider's range, such as 250
// for 100 ms, are cut by the slider when it is set.
int doubleClickSliderPosition(std::int32_t milliseconds) {
    // A stored time of 0 would divide by zero: it is the fastest there is.
    if (milliseconds <= 0) {
        return 100;
    }
    return static_cast<int>(25000u / static_cast<std::uint32_t>(milliseconds));
}

// The inverse of doubleClickSliderPosition, but the divisions drop their remainders: 300 ms is
// shown as position 83, which comes back as 301 ms.
std::int32_t doubleClickTimeMs(int position) {
    return position > 0 ? 25000 / position : 0;
}

ComMouseModePage::ComMouseModePage(bool bringToFront, const SlatewiseServices& services)
    : ComSlatewisePage(kTemplate, bringToFront, services, "MousRef.htm") {}

bool ComMouseModePage::onInitDialog() {
    // The base class reads the notepad and fills the controls, so the handlers can already run
    // during that first fill; filling_ covers this case.
    connectHandlers();
    ComSlatewisePage::onInitDialog();
    loadSettingsIntoSliders();
    if (auto* picture = control<QLabel>(kPicture)) {
        picture->setPixmap(slatewise::bitmap(kPictureUp));
    }
    shownBitmap_ = kPictureUp;
    return true;
}

void ComMouseModePage::connectHandlers() {
    onNotify(kInkMode, Notify::Clicked, [this] {
        enableMouseGroup(false);
        // mouseMode_ holds the last mode read or sent, so a click on the mode already in force
        // marks nothing.
        if (mouseMode_) {
            markModifiedAndPending();
        }
    });
    onNotify(kMouseMode, Notify::Clicked, [this] {
        enableMouseGroup(true);
        if (!mouseMode_) {
            markModifiedAndPending();
        }
    });
    onNotify(kPenButton, Notify::SelChange, [this] {
        if (filling_) {
            return;
        }
        const auto* combo = control<QComboBox>(kPenButton);
        // The items stand in the order of the button numbers 1 to 3, so index + 1 is the number.
        // Choosing the known button again clears the flag, but the page stays modified.
        penButtonChanged_ = combo != nullptr && combo->currentIndex() + 1 != penButton_;
        if (penButtonChanged_) {
            setModified(true);
        }
    });
    for (int id : {int(kPenSpeed), int(kClickSpeed), int(kClickArea)}) {
        onNotify(id, Notify::Changed, [this] {
            if (!filling_) {
                mouseSettingsChanged_ = true;
                setModified(true);
            }
        });
    }
}

void ComMouseModePage::loadSettingsIntoSliders() {
    filling_ = true;
    auto* area = control<QSlider>(kClickArea);
    auto* speed = control<QSlider>(kClickSpeed);
    auto* pen = control<QSlider>(kPenSpeed);
    // The ranges go in before the values, because a QSlider cuts a value to its current range and
    // the default one ends at 99. With 25 to 100 the speed slider covers 1000 ms down to 250 ms.
    if (area != nullptr) {
        area->setRange(2, 64);
    }
    if (speed != nullptr) {
        speed->setRange(25, 100);
    }
    const glyphon::TabletMouseSettings settings = glyphon::readTabletMouseSettings();
    if (area != nullptr) {
        area->setValue(settings.doubleClickHeight);
    }
    if (speed != nullptr) {
        speed->setValue(doubleClickSliderPosition(settings.doubleClickSpeed));
    }
    if (pen != nullptr) {
        pen->setValue(settings.mouseSpeed);
    }
    filling_ = false;
}

void ComMouseModePage::enableMouseGroup(bool enabled) {
    for (int id : kMouseGroup) {
        enableControl(id, enabled);
    }
}

// The combo box is emptied first, so after a failed read it stays empty and the mouse group is
// disabled. The sliders are loaded in either case, since their values do not come from the state.
void ComMouseModePage::showDeviceState(glyphon::IDuvAdedozState* state) {
    enableControl(kInkMode, deviceOk_);
    enableControl(kMouseMode, deviceOk_);
    auto* combo = control<QComboBox>(kPenButton);
    filling_ = true;
    if (combo != nullptr) {
        combo->clear();
    }
    filling_ = false;
    loadSettingsIntoSliders();
    const bool pending = pendingDeviceChanges_;
    if (deviceOk_ && state != nullptr) {
        const auto mode = readOr(*state, &glyphon::IDuvAdedozState::get_TabletMode, 0);
        // Only mode 1 counts as mouse mode; any other value shows as ink mode.
        mouseMode_ = mode == 1;
        setCheck(kInkMode, mode != 1);
        setCheck(kMouseMode, mouseMode_);
        filling_ = true;
        if (combo != nullptr) {
            combo->setEnabled(mouseMode_);
            for (unsigned id : {kLeftButton, kRightButton, kMiddleButton}) {
                combo->addItem(QString::fromStdString(resourceString(id)));
            }
            // Adding the first item to an empty combo box selects it, so the selection is cleared
            // until the button is known.
            combo->setCurrentIndex(-1);
        }
        filling_ = false;
        const int button = readPenButton();
        filling_ = true;
        if (combo != nullptr) {
            combo->setCurrentIndex(button >= 1 ? button - 1 : -1);
        }
        filling_ = false;
        enableMouseGroup(mouseMode_);
    } else {
        enableMouseGroup(false);
    }
    pendingDeviceChanges_ = pending;
    if (pending) {
        setModified(true);
    }
}

// penButton_ changes only on a value from 1 to 3. After a failed read the last known button
// therefore remains the one that the combo box handler compares with.
int ComMouseModePage::readPenButton() {
    try {
        std::shared_ptr<glyphon::IPenDown> penDown;
        const auto manager = glyphonManager(services());
        const auto hr = manager->get_PenDown(&penDown);
        comObject(hr, penDown, "IDuvAdedozManager");
        std::int32_t button = 0;
        checkCom(penDown->getMappingToButton(&button), "IPenDown");
        if (button < 1 || button > 3) {
            return 0;
        }
        penButton_ = button;
        return button;
    } catch (const std::exception& failure) {
        showFailure(failure);
        return 0;
    }
}

void ComMouseModePage::showFailure(const std::exception& failure) {
    const auto* com = dynamic_cast<const ComFailure*>(&failure);
    flashMessage(formatMessage(
        resourceString(slatewise::kOperationFailed),
        {com != nullptr ? com->description() : resourceString(slatewise::kNoDescription)}));
}

// onApply calls this on every Apply, even when no device change is pending, so a change of only
// the button or the sliders is written too.
void ComMouseModePage::prepareApply() {
    if (penButtonChanged_) {
        const auto* combo = control<QComboBox>(kPenButton);
        writePenButton(combo != nullptr ? combo->currentIndex() + 1 : 0);
        penButtonChanged_ = false;
        if (CComTabletSheet* sheet = tabletSheet()) {
            sheet->markChanged();
        }
    }
    if (mouseSettingsChanged_) {
        const int area = sliderValue(control<QSlider>(kClickArea));
        glyphon::TabletMouseSettings settings;
        settings.doubleClickHeight = area;
        settings.doubleClickWidth = area;
        settings.doubleClickSpeed = doubleClickTimeMs(sliderValue(control<QSlider>(kClickSpeed)));
        settings.mouseSpeed = sliderValue(control<QSlider>(kPenSpeed));
        glyphon::writeTabletMouseSettings(settings);
        if (CComTabletSheet* sheet = tabletSheet()) {
            sheet->markChanged();
        }
    }
}

// With nothing selected the caller passes 0. This shows a message, clears the selection and leaves
// penButton_ and the notepad's mapping as they are.
void ComMouseModePage::writePenButton(int button) {
    auto* combo = control<QComboBox>(kPenButton);
    if (button < 1 || button > 3) {
        flashMessage(resourceString(kNoButton));
        filling_ = true;
        if (combo != nullptr) {
            combo->setCurrentIndex(-1);
        }
        filling_ = false;
        return;
    }
    penButton_ = button;
    // A failure here must not leave the page: it is shown as a failed read is.
    try {
        std::shared_ptr<glyphon::IPenDown> penDown;
        const auto manager = glyphonManager(services());
        const auto hr = manager->get_PenDown(&penDown);
        comObject(hr, penDown, "IDuvAdedozManager");
        const auto set = button == 1   ? penDown->setMappingToLeftButton()
                         : button == 2 ? penDown->setMappingToRightButton()
                                       : penDown->setMappingToCenterButton();
        checkCom(set, "IPenDown");
    } catch (const std::exception& failure) {
        showFailure(failure);
    }
    filling_ = true;
    if (combo != nullptr) {
        combo->setCurrentIndex(penButton_ - 1);
    }
    filling_ = false;
}

// A failing call throws to onApply, which reports it, so the sheet is marked changed only after
// the notepad took the mode.
void ComMouseModePage::applyToDevice(glyphon::IDuvAdedoz& device) {
    mouseMode_ = isChecked(kMouseMode);
    checkCom(device.setTabletMode(mouseMode_ ? 1 : 0), "IDuvAdedoz");
    if (CComTabletSheet* sheet = tabletSheet()) {
        sheet->markChanged();
    }
}

void ComMouseModePage::afterApply() {
    if (penButtonChanged_ || mouseSettingsChanged_) {
        penButtonChanged_ = false;
        mouseSettingsChanged_ = false;
        if (services().tabletSettingsChanged) {
            services().tabletSettingsChanged();
        }
    }
}

void ComMouseModePage::mouseDoubleClickEvent(QMouseEvent* event) {
    auto* picture = control<QLabel>(kPicture);
    // The radio button counts here, not mouseMode_, so the picture can be tried before Apply. The
    // event's position is relative to the page and must be mapped into the picture before the test
    // against its rectangle.
    if (isChecked(kMouseMode) && picture != nullptr &&
        picture->rect().contains(picture->mapFrom(this, event->position().toPoint()))) {
        shownBitmap_ = shownBitmap_ == kPictureUp ? kPictureDown : kPictureUp;
        picture->setPixmap(slatewise::bitmap(shownBitmap_));
    }
    ComSlatewisePage::mouseDoubleClickEvent(event);
}
