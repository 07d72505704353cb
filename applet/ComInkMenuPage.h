#pragma once

#include "applet/ComMenuPage.h"

// The notepad's label menu: each label has a selection mode and an
// immediacy. Names, types and removal are editable only when the registry
// permits it; otherwise only mode and immediacy of existing labels change.
class ComInkMenuPage : public ComMenuPage {
public:
    static constexpr int kTemplate = 151;
    static constexpr int kIdBase = 20;
    static constexpr int kMaxItems = 8;

    ComInkMenuPage(bool bringToFront, const SlatewiseServices& services);

    bool onInitDialog() override;
    void enableItemControls(bool enabled) override;
    void addItemRow(glyphon::IDuvAdedozMenuItem& item, int rowNumber) override;
    void clearItemFields() override;
    void updateItemButtons(bool checkName) override;
    void clearItemChanges() override;
    std::pair<std::int16_t, std::int16_t> getModeAndImmediacy() override;
    void insertColumns() override;
    int menuIndex() const override { return 0; }
    void onListClick(int row) override;
    void onNameChanged() override;
    void onShowPage() override;

    // "EnableActionEdit": whether names, types and removal may be edited.
    static bool actionEditEnabled();

private:
    void applyPermissionGate();

    std::int16_t storedMode_ = 0;
    bool storedImmediate_ = false;
    bool modeChanged_ = false;
    bool immediacyChanged_ = false;
};
