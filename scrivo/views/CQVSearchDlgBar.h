#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scrivo/search/SearchList.h"
#include "scrivo/views/CSearchDlgBar.h"

class CInkAppDoc;
class CScrivoDoc;

// The main program's search bar: it shows the criteria of the document's
// search list, offers the folders, notebook files and labelled words as
// choices, and turns the location field into the places and scope of a search.
// Three words stand for groups of places: string 2560 (unfiled pages of the
// folders and the live pad), 2558 (all pads) and 2561 (all folders).
class CQVSearchDlgBar : public CSearchDlgBar, public SearchListListener {
    ZOQ_UI_DECLARE_CLASS(CQVSearchDlgBar)

public:
    static constexpr unsigned kUnfiledPages = 2560;
    static constexpr unsigned kAllPads = 2558;
    static constexpr unsigned kAllFolders = 2561;
    static constexpr unsigned kUnfiledSearchCommand = 32872;

    CQVSearchDlgBar();
    ~CQVSearchDlgBar() override;

    // Follows the document's search list from now on (the main document's
    // only); another document, or none, lets go of the previous one.
    void AttachDocument(CInkAppDoc* document);
    CScrivoDoc* document() const { return m_pDoc; }

    // The location field as place names, scope bits and the unfiled flag.
    void ParseLocations(std::vector<std::string>& names, std::uint32_t& scope,
                        bool& unfiledOnly) const;
    // The same for any text, given whether there is a live pad.
    static void parseLocationList(std::string_view text, bool hasLivePad,
                                  std::vector<std::string>& names, std::uint32_t& scope,
                                  bool& unfiledOnly);
    // The texts between pairs of double quotes (an unclosed last quote takes
    // the rest); a text without quotes is one entry.
    static void SplitQuotedList(std::string_view text, std::vector<std::string>& entries);

    // Seconds since 1970 of the dates, in local time; 0 before 1970.
    std::int64_t GetStartTime() const { return secondsOf(m_timeStart); }
    std::int64_t GetEndTime() const { return secondsOf(m_timeEnd); }
    static std::int64_t secondsOf(const QDateTime& time);

    // The class keys of the label types offered to the user, in registration order.
    static std::vector<std::string> namedLabelTypes();

    void RefreshFromSearchList();
    bool FillTextChoices(std::vector<std::string>& choices) override;
    bool FillLocationChoices(std::vector<std::string>& choices) override;
    void OnSearchCurrent();
    void OnReset();

    void resultsChanged(bool criteriaSet) override;
    void orderChanged() override {}
    void pagesChanged() override {}

private:
    SearchList* searchList() const;

    CScrivoDoc* m_pDoc = nullptr;
};
