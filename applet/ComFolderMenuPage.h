#pragma once

#include "applet/ComMenuPage.h"

// The notepad's folder menu: the first item is always the unfiled folder;
// a click on the name column sorts the folders; in reorder mode the user
// clicks the folders in their new order.
class ComFolderMenuPage : public ComMenuPage {
public:
    static constexpr int kTemplate = 150;
    static constexpr int kIdBase = 40;
    static constexpr int kMaxItems = 20;

    ComFolderMenuPage(bool bringToFront, const SlatewiseServices& services);

    bool onInitDialog() override;
    void enableItemControls(bool enabled) override;
    void addItemRow(glyphon::IDuvAdedozMenuItem& item, int rowNumber) override;
    void itemsRemoved() override;
    std::pair<std::int16_t, std::int16_t> getModeAndImmediacy() override { return {0, 0}; }
    void insertColumns() override;
    int menuIndex() const override { return 1; }
    void onListClick(int row) override;
    void onNameChanged() override;

    void onColumnClick(int column);
    void onReorderClicked();
    void onFinishReorder();

    int sortState() const { return sortState_; }
    bool inReorderMode() const;

private:
    void renameFirstToUnfiled();
    void endReorderMode();
    std::string unfiledName() const;
    int currentFolderCount() const;

    int sortState_ = 1;
    int numberedCount_ = 0;
    int folderCount_ = 0;
};
