#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/AlmErrors.h"
#include "almanor/almutil/AlmUtil.h"
#include "platform/paths/Paths.h"
#include "platform/sqlite/Sqlite.h"

namespace almback {
namespace {

namespace sql = zoq::platform::sqlite;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY, inbox TEXT NOT NULL, "
    "kind INTEGER NOT NULL, posted TEXT, subject TEXT, v1 INTEGER, v2 INTEGER, v3 INTEGER, "
    "v4 INTEGER, v5 INTEGER, flag INTEGER, second INTEGER, third INTEGER)";

struct OpenInbox {
    std::string name;
    std::unique_ptr<sql::Connection> db;
};

struct Inboxes {
    std::mutex mutex;
    pid_t owner = 0;
    std::map<Handle, std::unique_ptr<OpenInbox>> open;
    Handle next = 0;
};

// The process's open inboxes; a forked child starts with none (an SQLite
// connection must not be used across fork).
Inboxes& inboxes() {
    static auto* all = new Inboxes;
    if (all->owner != getpid()) {
        for (auto& [h, inbox] : all->open) {
            static_cast<void>(inbox.release());
        }
        all->open.clear();
        all->owner = getpid();
    }
    return *all;
}

std::filesystem::path inboxFile() {
    return zoq::platform::paths::dataRoot() / "Almanor" / "inbox.db";
}

std::unique_ptr<sql::Connection> connect(sql::OpenMode mode) {
    const std::filesystem::path file = inboxFile();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    auto db = std::make_unique<sql::Connection>(file, mode, [file](const sql::Error& e) {
        almutil::raise(e.context == "open" ? kErrorFile : kErrorStore,
                       {file.string() + ": " + e.message});
    });
    db->useWriteAheadLog(sql::Durability::full);
    db->exec(kSchema);
    return db;
}

std::string formatTime(const AlmDateTime* t) {
    if (t == nullptr) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t->wYear, t->bMonth, t->bDay,
                  t->bHour, t->bMinute, t->bSecond);
    return text;
}

}  // namespace

int AlmInbox::ownerName(int32_t owner, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const std::string name = "Inbox " + std::to_string(owner);
    if (name.size() + 1 > static_cast<std::size_t>(size)) {
        return 0;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 1;
}

Handle AlmInbox::open(int32_t /*owner*/, const char* name, int /*reserved*/) {
    if (name == nullptr || *name == '\0') {
        return kNoHandle;
    }
    Inboxes& all = inboxes();
    std::lock_guard lock(all.mutex);
    auto inbox = std::make_unique<OpenInbox>();
    inbox->name = name;
    inbox->db = connect(sql::OpenMode::create);
    do {
        all.next = all.next + 1 == kBadHandle ? 1 : all.next + 1;
    } while (all.open.count(all.next) != 0);
    all.open[all.next] = std::move(inbox);
    return all.next;
}

int AlmInbox::post(Handle inbox, const AlmInboxMessage* message) {
    Inboxes& all = inboxes();
    std::lock_guard lock(all.mutex);
    auto it = all.open.find(inbox);
    if (it == all.open.end() || message == nullptr) {
        return 0;
    }
    sql::Statement st = it->second->db->prepare(
        "INSERT INTO messages(inbox, kind, posted, subject, v1, v2, v3, v4, v5, flag, second, "
        "third) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    st.bind(1, it->second->name).bind(2, message->kind);
    if (message->posted != nullptr) {
        st.bind(3, formatTime(message->posted));
    }
    if (message->subject != nullptr) {
        st.bind(4, std::string_view(message->subject));
    }
    for (int i = 0; i < 5; ++i) {
        st.bind(5 + i, message->values[i]);
    }
    st.bind(10, message->flag).bind(11, message->second).bind(12, message->third).run();
    return 1;
}

int AlmInbox::close(Handle inbox, int /*flags*/) {
    Inboxes& all = inboxes();
    std::lock_guard lock(all.mutex);
    return all.open.erase(inbox) != 0 ? 1 : 0;
}

std::vector<AlmInbox::Stored> AlmInbox::messages(const char* name) {
    std::vector<Stored> out;
    if (name == nullptr || !std::filesystem::exists(inboxFile())) {
        return out;
    }
    auto db = connect(sql::OpenMode::existing);
    sql::Statement st = db->prepare(
        "SELECT kind, coalesce(posted, ''), coalesce(subject, ''), v1, v2, v3, v4, v5, flag "
        "FROM messages WHERE inbox = ?1 ORDER BY id");
    st.bind(1, std::string_view(name));
    while (st.step()) {
        Stored m;
        m.kind = static_cast<int32_t>(st.integer(0));
        m.posted = std::string(st.text(1));
        m.subject = std::string(st.text(2));
        for (int i = 0; i < 5; ++i) {
            m.values[i] = static_cast<int32_t>(st.integer(3 + i));
        }
        m.flag = static_cast<int32_t>(st.integer(8));
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace almback
