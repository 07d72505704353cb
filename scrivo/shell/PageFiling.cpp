/*
 * Sorts incoming pages into additions and replacements by matching their page IDs with the origin
 * IDs in the target, then carries out the result with commands. All questions are asked first, on
 * working copies, and only then are commands submitted, so a cancel leaves the target untouched.
 * Label counts decide whether a replacement needs a second confirmation. The count vectors run
 * parallel to types_, whose order therefore also sets the order of the summaries and lists.
 */
#include "scrivo/shell/PageFiling.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/pad/PadPage.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/commands/PageCommands.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/shell/PageDialogs.h"
#include "scrivo/shell/ShellText.h"
#include "scrivo/undo/CommandGroup.h"
#include "scrivo/undo/CommandHistory.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr unsigned kPageCaptionString = 2586;
constexpr unsigned kFilingFailedString = 2597;
constexpr unsigned kFilePagesString = 2617;
constexpr unsigned kCountString = 7008;
constexpr unsigned kSummarySeparator = 7009;
constexpr unsigned kListLastSeparator = 7010;
constexpr unsigned kLosesLabelsString = 7011;
constexpr unsigned kListSeparator = 7012;

// Takes the length explicitly, so zero bytes inside an ID are part of the key and do not cut it
// short.
std::string idKey(const Lumora::Bytes& id) {
    return {id.data(), id.length()};
}

// Runs a command through the target's history (or at once when it keeps
// none); a command that fails ends the filing.
void submit(DataModelItem& target, std::unique_ptr<Command> command) {
    // The history reports failure by a nonzero result; without one, the command is run here, its
    // error read and onError called. Either way a failure becomes an exception, which InsertPages
    // catches.
    CommandHistory* history = target.getHistory();
    if (history != nullptr) {
        if (history->submit(std::move(command)) != 0) {
            throw std::runtime_error("a filing command failed");
        }
        return;
    }
    command->execute();
    if (command->getError() != 0) {
        command->onError();
        throw std::runtime_error("a filing command failed");
    }
}

}  // namespace

PageFiling::PageFiling(std::vector<CountableLabelType> types) : types_(std::move(types)) {}

std::vector<CountableLabelType> PageFiling::CountableTypes(const CQVLabelProxyArray& labels) {
    std::vector<CountableLabelType> types;
    for (int i = 0; i < labels.GetSize(); ++i) {
        CQVLabel* label = labels.GetLabel(i);
        if (label == nullptr) {
            continue;
        }
        const char* name = label->GetName();
        const char* attributeClass = label->GetAttributeClassName();
        // A type without a name could not be shown, and one without an attribute class could not
        // be matched.
        if (name == nullptr || *name == '\0' || attributeClass == nullptr) {
            continue;
        }
        types.push_back({attributeClass, name, name});
    }
    return types;
}

// The unit counted is an attribute on a scribble, so three scribbles that each carry a matching
// attribute add three. The result has one entry per type, with 0 for types not found.
std::vector<int> PageFiling::CountLabels(const Lumora::Page& page) const {
    std::vector<int> counts(types_.size(), 0);
    const Lumora::InkArray<Lumora::Scribble>& scribbles = page.scribbles();
    for (std::int32_t s = 0; s < scribbles.size(); ++s) {
        const Lumora::AttributeSet attributes = scribbles.at(s).getAttributes();
        for (Lumora::AttributeEnumeration it(attributes); it.hasMore(); it.advance()) {
            const std::string name = it.getItem()->getAttributeName();
            // The search goes on after a match, so two types that share an attribute class both
            // count the attribute.
            for (std::size_t k = 0; k < types_.size(); ++k) {
                if (types_[k].attributeClass == name) {
                    ++counts[k];
                }
            }
        }
    }
    return counts;
}

// Expects one count for each entry of types_. Only a count of exactly 1 takes the singular; 0 and
// 2 both take the plural.
std::string PageFiling::Summary(const std::vector<int>& counts) const {
    std::string summary;
    for (std::size_t k = 0; k < types_.size(); ++k) {
        if (k > 0) {
            summary += zoq::platform::resourceString(kSummarySeparator);
        }
        const std::string& name = counts[k] == 1 ? types_[k].singular : types_[k].plural;
        summary += FormatResourceString(kCountString, {counts[k], name});
    }
    return summary;
}

bool PageFiling::CompareLabelCounts(const Lumora::Page& existing, const Lumora::Page& incoming,
                                    std::string& existingSummary,
                                    std::string& incomingSummary) const {
    const std::vector<int> before = CountLabels(existing);
    const std::vector<int> after = CountLabels(incoming);
    existingSummary = Summary(before);
    incomingSummary = Summary(after);
    // Types are compared one by one, not by total: going from 2 and 1 to 1 and 5 returns true,
    // because the first type loses a label although the sum grows. Both summaries are already
    // filled whatever the result.
    for (std::size_t k = 0; k < types_.size(); ++k) {
        if (after[k] < before[k]) {
            return true;
        }
    }
    return false;
}

void PageFiling::FormatLabelTypeList(std::string& text, unsigned separatorId,
                                     unsigned lastSeparatorId) const {
    for (std::size_t k = 0; k < types_.size(); ++k) {
        if (k > 0) {
            // With three types the ordinary separator follows the first and the last separator
            // follows the second; with two types only the last separator appears.
            text += zoq::platform::resourceString(k + 1 == types_.size() ? lastSeparatorId
                                                                         : separatorId);
        }
        text += types_[k].plural;
    }
}

// Shows the incoming page first and the existing one second. The flags are set only by the "all"
// buttons and are otherwise left alone, so an earlier answer is never cleared here.
PageFiling::Decision PageFiling::Ask(const Lumora::Page& incoming, const Lumora::Page& existing,
                                     int index, const std::string& sourceName,
                                     const std::string& targetName,
                                     const std::string& existingSummary,
                                     const std::string& incomingSummary, bool& noToAll,
                                     bool& yesToAll) const {
    CReplacePageDlg dialog(sourceName, Lumora::PadPage(incoming).getPageIndex(), incoming,
                           targetName, index, existing, true, nullptr);
    dialog.SetTexts(existingSummary, incomingSummary);
    switch (dialog.doModal()) {
        case ui::IDYES:
            return Decision::Replace;
        case CReplacePageDlg::kReplaceAll:
            yesToAll = true;
            return Decision::Replace;
        case ui::IDNO:
            return Decision::Add;
        case CReplacePageDlg::kAddAll:
            noToAll = true;
            return Decision::Add;
        case CReplacePageDlg::kSkip:
            return Decision::Skip;
        // Any other way of ending the dialog cancels the whole filing, not just this page.
        default:
            return Decision::Cancel;
    }
}

// Has no answer that holds for all pages, so it asks again for each replacement that loses labels.
// The index is 0-based and shown plus one.
PageFiling::Decision PageFiling::Confirm(const std::string& targetName, int index) const {
    std::string list;
    FormatLabelTypeList(list, kListSeparator, kListLastSeparator);
    const std::string page = FormatResourceString(kPageCaptionString, {targetName, index + 1});
    CConfirmReplaceDlg dialog;
    dialog.SetMessage(FormatResourceString(kLosesLabelsString, {page, list}));
    switch (dialog.doModal()) {
        case ui::IDYES:
            return Decision::Replace;
        case ui::IDNO:
            return Decision::Add;
        case CConfirmReplaceDlg::kSkip:
            return Decision::Skip;
        default:
            return Decision::Cancel;
    }
}

bool PageFiling::InsertPages(Lumora::InkArray<Lumora::Page>& pages,
                             const Lumora::Handle<DataModelItem>& target,
                             const std::string& sourceName, Lumora::InkArray<Lumora::Page>& filed,
                             bool& noToAll, bool& yesToAll) const {
    // Read outside the try block because the failure message in the handler needs it; a null
    // target gives an empty name.
    const std::string targetName = target ? target->getName() : std::string();
    try {
        if (!target) {
            // Thrown inside the try block, so a missing target ends in the same message and result
            // as a failed command.
            throw std::invalid_argument("no notebook to file into");
        }
        // The group must live until the last command is submitted, since its scope is what joins
        // the commands into one undo step.
        const CommandGroup group(CommandName(zoq::platform::resourceString(kFilePagesString)));
        Lumora::PageSet set = target->getPageSet();
        // Maps each origin ID to the index of the page that holds it. It is not updated during the
        // loop, so incoming pages are compared with the target's pages and not with one another.
        std::map<std::string, std::int32_t> origins;
        for (std::int32_t i = 0; i < set.pageCount(); ++i) {
            origins.try_emplace(idKey(set.pageAt(i).getOriginID()), i);  // the first stays
        }

        // The caller's arrays and flags change only when the filing goes through.
        Lumora::InkArray<Lumora::Page> added = pages;
        Lumora::InkArray<Lumora::Page> replacements;
        std::vector<std::pair<Lumora::Page, std::int32_t>> pairs;
        bool addAll = noToAll;
        bool replaceAll = yesToAll;
        // There is no increment in the loop header because removeAt moves the next page into slot
        // i. If the first of three pages is skipped, the second is then at index 0 and i must stay
        // 0.
        for (std::int32_t i = 0; i < added.size();) {
            const Lumora::Page incoming = added.at(i);
            const auto found = origins.find(idKey(incoming.getPageID()));
            // Pages that stay in the array are the ones to insert. This test comes before
            // replaceAll is looked at, so adding wins if both flags are set.
            if (found == origins.end() || addAll) {
                ++i;
                continue;
            }
            const std::int32_t index = found->second;
            const Lumora::Page existing = set.pageAt(index);
            std::string existingSummary;
            std::string incomingSummary;
            const bool losesLabels =
                CompareLabelCounts(existing, incoming, existingSummary, incomingSummary);
            // Ask receives the local flags, so an answer for all pages takes effect from the next
            // page of this loop.
            Decision decision = replaceAll
                                    ? Decision::Replace
                                    : Ask(incoming, existing, index, sourceName, targetName,
                                          existingSummary, incomingSummary, addAll, replaceAll);
            // Replacing all skips the first question but not this one. The answer can still turn
            // the replacement into an addition, a skip or a cancel.
            if (decision == Decision::Replace && losesLabels) {
                decision = Confirm(targetName, index);
            }
            switch (decision) {
                case Decision::Replace:
                    // The index is kept with the page for the command, while the parallel array is
                    // what the caller later receives.
                    pairs.emplace_back(incoming, index);
                    replacements.add(incoming);
                    added.removeAt(i);
                    break;
                case Decision::Skip:
                    added.removeAt(i);
                    break;
                case Decision::Add:
                    ++i;
                    break;
                case Decision::Cancel:
                    // No command has been submitted yet, so leaving here needs no undoing.
                    return false;
            }
        }

        // New pages go to the end, so the replaced indexes stay where they were.
        if (added.size() > 0) {
            submit(*target, std::make_unique<InsertPagesCommand>(target, added, set.pageCount()));
        }
        for (const auto& [page, index] : pairs) {
            submit(*target,
                   std::make_unique<ReplacePageCommand>(target, Lumora::PadPage(page), index));
        }
        // Reached only after every command has succeeded; a failing command throws past these
        // lines and leaves the caller's arrays and flags as they were.
        for (std::int32_t i = 0; i < replacements.size(); ++i) {
            filed.add(replacements.at(i));
        }
        for (std::int32_t i = 0; i < added.size(); ++i) {
            filed.add(added.at(i));
        }
        pages = added;
        noToAll = addAll;
        yesToAll = replaceAll;
        return true;
    } catch (const std::exception&) {
        ui::messageBox(FormatResourceString(kFilingFailedString, {targetName}), ui::MB_OK);
        return false;
    }
}
