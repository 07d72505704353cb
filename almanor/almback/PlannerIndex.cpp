#include <cstring>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/PlannerStore.h"

// Index walks and searches of the planner store: every search is one query
// over the field's values, never a load of each record.
namespace almback {
namespace {

// The clauses of a search; the statement text is built from these fixed
// pieces only, and every value is bound.
std::string searchClauses(bool list, bool textual, PlannerStore::Match match, bool collate) {
    const bool trim = collate && textual;
    const std::string v = trim ? "ltrim(v.value, ' ')" : "v.value";
    const std::string k = trim ? "ltrim(?4, ' ')" : "?4";
    std::string sql =
        "FROM field_values v JOIN records r ON r.id = v.record "
        "WHERE r.section = ?1 AND v.field = ?2 AND v.value IS NOT NULL AND v.value <> '' ";
    if (!list) {
        sql += "AND v.element = 0 ";
    }
    switch (match) {
        case PlannerStore::Match::atOrAfter:
            sql += "AND " + v + " >= " + k + " COLLATE ALMTEXT ";
            break;
        case PlannerStore::Match::equal:
            sql += "AND " + v + " = " + k + " COLLATE ALMTEXT ";
            break;
        case PlannerStore::Match::prefix:
            if (textual) {
                sql += "AND substr(" + v + ", 1, length(" + k + ")) = " + k + " COLLATE ALMTEXT ";
            } else {
                sql += "AND " + v + " = " + k + " ";
            }
            break;
    }
    return sql;
}

bool isTextual(int type) {
    return (type & kTypeArray) == 0 && ((type & 0xFF) == kTypeText || (type & 0xFF) == kTypeMemo);
}

}  // namespace

std::vector<PlannerStore::IndexEntry> PlannerStore::orderedEntries(long long section, int index,
                                                                   bool list) {
    std::vector<IndexEntry> out;
    if (index == 0) {
        for (long long row : ordered(section, 0)) {
            out.push_back({row, 0});
        }
        return out;
    }
    Statement st = db_->prepare(
        "SELECT r.id, coalesce(v.element, 0) FROM records r LEFT JOIN field_values v "
        "ON v.record = r.id AND v.field = ?2 "
        "AND ((?3 = 0 AND v.element = 0) OR (?3 <> 0 AND v.value <> '')) "
        "WHERE r.section = ?1 "
        "ORDER BY (v.value IS NULL OR v.value = ''), v.value COLLATE ALMTEXT, r.serial, r.tick, "
        "v.element");
    st.bind(1, section).bind(2, index).bind(3, list ? 1 : 0);
    while (st.step()) {
        out.push_back({st.integer(0), static_cast<int>(st.integer(1))});
    }
    return out;
}

std::optional<PlannerStore::IndexEntry> PlannerStore::findEntry(long long section, int index,
                                                                bool list, int type,
                                                                const std::vector<char>& key,
                                                                Match match, bool collate) {
    const std::string sql = "SELECT r.id, v.element " +
                            searchClauses(list, isTextual(type), match, collate) +
                            "ORDER BY v.value COLLATE ALMTEXT, r.serial, r.tick, v.element LIMIT 1";
    Statement st = db_->prepare(sql.c_str());
    st.bind(1, section).bind(2, index);
    bindKey(st, 4, type, key);
    if (!st.step()) {
        return std::nullopt;
    }
    return IndexEntry{st.integer(0), static_cast<int>(st.integer(1))};
}

long long PlannerStore::countEntries(long long section, int index, bool list, int type,
                                     const std::vector<char>& key, Match match, bool collate) {
    const std::string sql =
        "SELECT count(*) " + searchClauses(list, isTextual(type), match, collate);
    Statement st = db_->prepare(sql.c_str());
    st.bind(1, section).bind(2, index);
    bindKey(st, 4, type, key);
    return st.step() ? st.integer(0) : 0;
}

std::string PlannerStore::entryText(long long row, int index, int element) {
    Statement st = db_->prepare(
        "SELECT value FROM field_values WHERE record = ?1 AND field = ?2 AND element = ?3");
    st.bind(1, row).bind(2, index).bind(3, element);
    if (!st.step() || !st.isText(0)) {
        return {};
    }
    return std::string(st.text(0));
}

}  // namespace almback
