#pragma once

#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/Page.h"
#include "scrivo/notebook/DataModelItem.h"

class CQVLabelProxyArray;

// A label type whose labels a filing counts: the attribute class of its
// labels and its display names for one and for several.
struct CountableLabelType {
    std::string attributeClass;
    std::string singular;
    std::string plural;
};

// Files pages into a notebook as one undo step. A page filed before is found
// by the origin ID its copy keeps, and the user decides whether the new copy
// replaces it, is added beside it or is skipped, warned again when the
// replacement has fewer labels of a type. Dialogs are the replace-page and
// confirm-replace dialogs; their answers may be scripted.
class PageFiling {
public:
    explicit PageFiling(std::vector<CountableLabelType> types);

    // The countable types of the label-type plug-ins, in their order: those
    // that have a display name. (The plug-ins give one display name, which
    // serves for one label and for several.)
    static std::vector<CountableLabelType> CountableTypes(const CQVLabelProxyArray& labels);

    // Files `pages` into `target`. On return `pages` holds the pages added;
    // `filed` gets this call's replacements, then the added pages. The flags
    // carry "yes to all" and "no to all" across calls. False when the user
    // cancelled (nothing changed) or the filing failed (the message shown).
    bool InsertPages(Lumora::InkArray<Lumora::Page>& pages,
                     const Lumora::Handle<DataModelItem>& target, const std::string& sourceName,
                     Lumora::InkArray<Lumora::Page>& filed, bool& noToAll, bool& yesToAll) const;

    // Labels per countable type on both pages, as summaries; true when the
    // incoming page has fewer labels than the existing page of some type.
    bool CompareLabelCounts(const Lumora::Page& existing, const Lumora::Page& incoming,
                            std::string& existingSummary, std::string& incomingSummary) const;
    // Appends the plural names of the countable types, separated by string
    // `separatorId`, with string `lastSeparatorId` before the last.
    void FormatLabelTypeList(std::string& text, unsigned separatorId,
                             unsigned lastSeparatorId) const;

private:
    enum class Decision { Replace, Add, Skip, Cancel };

    std::vector<int> CountLabels(const Lumora::Page& page) const;
    std::string Summary(const std::vector<int>& counts) const;
    Decision Ask(const Lumora::Page& incoming, const Lumora::Page& existing, int index,
                 const std::string& sourceName, const std::string& targetName,
                 const std::string& existingSummary, const std::string& incomingSummary,
                 bool& noToAll, bool& yesToAll) const;
    Decision Confirm(const std::string& targetName, int index) const;

    std::vector<CountableLabelType> types_;
};
