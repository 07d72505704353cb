/*
 * Loads an ODBC driver manager at run time and uses it to create tables and insert rows for forms.
 * OdbcValue holds the entry points and the open handles, which FormDB's operations share;
 * connectDB has to succeed before createDB or updateDB can run. Both build their SQL text with
 * names passed through Identifiers, and updateDB sends the values separately as bound parameters.
 * Return codes go through check, which turns failures into SQLException, while the destructors of
 * Statement and OdbcValue give back the handles that an exception leaves open.
 */
#include "lumcore/forms/FormDB.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <ostream>
#include <utility>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/forms/Field.h"

namespace Lumora {

namespace {

// The code for failures found here rather than returned by ODBC. SQL_ERROR has the same value, so
// only the message tells the two apart.
constexpr SQLRETURN failedSetup = -1;
// Both limits only serve to explain a CREATE TABLE that has already failed; neither is enforced
// beforehand.
constexpr std::size_t longestFieldName = 64;
constexpr std::int32_t mostColumns = 82;

using AllocHandle = SQLRETURN(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
using Connect = SQLRETURN(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                          SQLSMALLINT);
using Disconnect = SQLRETURN(SQLHDBC);
using ExecDirect = SQLRETURN(SQLHSTMT, SQLCHAR*, SQLINTEGER);
using FreeHandle = SQLRETURN(SQLSMALLINT, SQLHANDLE);
using SetEnvAttr = SQLRETURN(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
using BindParameter = SQLRETURN(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT,
                                SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
using GetInfo = SQLRETURN(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);

// ODBC takes text through non-const pointers even where it only reads. The result points into
// `text`, which must stay alive and unchanged during the call.
SQLCHAR* sqlText(const std::string& text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

void check(SQLRETURN code, const std::string& message) {
    if (code != SQL_SUCCESS) {
        throw SQLException(code, message);
    }
}

}  // namespace

// The loaded driver manager, its entry points and the ODBC handles.
class OdbcValue : public TakesHandle {
public:
    // Does not throw when loading fails: the reason is kept in failure_, and checkUsable raises it
    // at the first operation that needs the library.
    explicit OdbcValue(const std::string& library) {
        // The driver manager stays loaded once loaded: unloaded, it loses
        // the state it allocated for the process, a few kilobytes each time.
        module_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!module_) {
            // Read once into a variable, since dlerror clears its message and a second call would
            // return null.
            const char* reason = dlerror();
            failure_ = "Unable to load ODBC library " + library + (reason ? ": " : "") +
                       (reason ? reason : "");
            return;
        }
        bind(allocHandle, "SQLAllocHandle");
        bind(connect, "SQLConnect");
        bind(disconnect, "SQLDisconnect");
        bind(execDirect, "SQLExecDirect");
        bind(freeHandle, "SQLFreeHandle");
        bind(setEnvAttr, "SQLSetEnvAttr");
        bind(bindParameter, "SQLBindParameter");
        bind(getInfo, "SQLGetInfo");
    }

    ~OdbcValue() override {
        // Handles still open, after a failed operation or without a
        // disconnect, go back before the driver manager is unloaded.
        if (connection != nullptr && disconnect != nullptr && freeHandle != nullptr) {
            disconnect(connection);
            freeHandle(SQL_HANDLE_DBC, connection);
        }
        // The environment goes last because the connection was allocated from it. disconnectDB
        // nulls each handle it has freed, so none is freed a second time here.
        if (environment != nullptr && freeHandle != nullptr) {
            freeHandle(SQL_HANDLE_ENV, environment);
        }
        if (module_) {
            dlclose(module_);
        }
    }

    // A copy would free the same handles and close the module twice.
    OdbcValue(const OdbcValue&) = delete;
    OdbcValue& operator=(const OdbcValue&) = delete;

    // Throws the reason the library cannot be used, before any ODBC call.
    void checkUsable() const {
        if (!failure_.empty()) {
            throw SQLException(failedSetup, failure_);
        }
    }

    // These stay null until bound. Once checkUsable has passed, all of them are set, because a
    // single missing one fills failure_.
    AllocHandle* allocHandle = nullptr;
    Connect* connect = nullptr;
    Disconnect* disconnect = nullptr;
    ExecDirect* execDirect = nullptr;
    FreeHandle* freeHandle = nullptr;
    SetEnvAttr* setEnvAttr = nullptr;
    BindParameter* bindParameter = nullptr;
    GetInfo* getInfo = nullptr;

    SQLHENV environment = nullptr;
    SQLHDBC connection = nullptr;
    // Set only while a Statement object lives. There is one slot for all users of this object, so
    // two statements must not overlap.
    SQLHSTMT statement = nullptr;

private:
    template <class Function>
    void bind(Function*& entry, const char* name) {
        entry = reinterpret_cast<Function*>(dlsym(module_, name));
        // Only the first missing entry point is reported: without SQLConnect and SQLGetInfo, the
        // message names SQLConnect.
        if (!entry && failure_.empty()) {
            failure_ = std::string("ODBC library lacks ") + name;
        }
    }

    void* module_ = nullptr;
    std::string failure_;
};

namespace {

// Writes identifiers from forms (table and field names) so that they can only
// ever name something: delimited by the driver's quote character, or, when the
// driver has none, restricted to letters, digits and underscores.
class Identifiers {
public:
    // Needs an open connection, because the quote character is a property of the connected driver.
    explicit Identifiers(OdbcValue& odbc) {
        SQLCHAR quote[8] = {};
        SQLSMALLINT length = 0;
        check(
            odbc.getInfo(odbc.connection, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length),
            "Unable to read the identifier quote character");
        quote_ = reinterpret_cast<const char*>(quote);
        // A blank is ODBC's way of saying that quoted identifiers are not supported; an empty
        // quote_ then selects the restricted form.
        if (quote_ == " ") {
            quote_.clear();
        }
    }

    std::string operator()(const std::string& name) const {
        // The statement is passed as zero-terminated text, so a zero byte in a name would cut it
        // short.
        if (name.empty() || name.find('\0') != std::string::npos) {
            reject(name);
        }
        if (quote_.empty()) {
            if (!plain(name)) {
                reject(name);
            }
            return name;
        }
        // A name that contains the quote character could end its own quoting, so it is refused
        // rather than escaped. With a double quote as delimiter, my col becomes "my col", while
        // a"b throws.
        if (name.find_first_of(quote_) != std::string::npos) {
            reject(name);
        }
        return quote_ + name + quote_;
    }

private:
    static bool plain(const std::string& name) {
        const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        // Reading name[0] relies on the caller having refused empty names. The first character
        // must be a letter: f_1 passes, _f and 1f do not.
        if (!letter(name[0])) {
            return false;
        }
        for (char c : name) {
            if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') {
                return false;
            }
        }
        return true;
    }

    [[noreturn]] static void reject(const std::string& name) {
        throw SQLException(failedSetup, "Invalid identifier for a table or column: " + name);
    }

    std::string quote_;
};

// Allocates the statement handle for one statement and frees it afterwards.
class Statement {
public:
    // If the allocation fails, the constructor throws and the destructor does not run, so no
    // handle is freed that was never obtained.
    explicit Statement(OdbcValue& odbc) : odbc_(odbc) {
        check(odbc.allocHandle(SQL_HANDLE_STMT, odbc.connection, &odbc.statement),
              "Unable to allocate statement handle");
    }
    // Frees the handle; a failure here is the caller's to see.
    void free() {
        const SQLRETURN code = odbc_.freeHandle(SQL_HANDLE_STMT, odbc_.statement);
        // Set before the check, so that the destructor does not free the handle again when the
        // check throws.
        freed_ = true;
        odbc_.statement = nullptr;
        check(code, "Unable to free statement handle");
    }
    ~Statement() {
        // Reached when the operation threw before free(). The return code is dropped, since a
        // second exception during unwinding would end the program.
        if (!freed_) {
            odbc_.freeHandle(SQL_HANDLE_STMT, odbc_.statement);
            odbc_.statement = nullptr;
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

private:
    OdbcValue& odbc_;
    bool freed_ = false;
};

// Looks for a likely cause of the failure. Overlong names are reported before too many columns, so
// when both apply only the names are mentioned.
std::string createFailure(HandleVector<Field>& fields, const std::string& table,
                          const std::string& statement) {
    std::string message = "Unable to create database table: " + table;
    std::string longNames;
    for (std::int32_t i = 0; i < fields.size(); ++i) {
        const std::string& name = fields.at(i)->name();
        // Counts bytes: a name of 64 is accepted, one of 65 is listed.
        if (name.size() > longestFieldName) {
            longNames += name + " ";
        }
    }
    if (!longNames.empty()) {
        return message + ", because these field-names have length > " +
               std::to_string(longestFieldName) + ": " + longNames;
    }
    if (fields.size() > mostColumns) {
        return message + ", because the maximum number of columns " + std::to_string(mostColumns) +
               " < the number requested " + std::to_string(fields.size()) + ": " + statement;
    }
    return message;
}

}  // namespace

OdbcManager::~OdbcManager() = default;

FormDB::FormDB(const std::string& library, std::ostream* log)
    : odbc_(makeHandle<OdbcValue>(library)), log_(log) {}
FormDB::FormDB(const FormDB& other) = default;
FormDB& FormDB::operator=(const FormDB& other) = default;
FormDB::~FormDB() = default;

void FormDB::connectDB(const std::string& dataSource, const std::string& user,
                       const std::string& password) {
    OdbcValue& odbc = *odbc_;
    odbc.checkUsable();
    // Each handle is stored in the shared object as soon as it is obtained, so if a later step
    // throws, the destructor still finds it.
    check(odbc.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &odbc.environment),
          "Unable to allocate environment handle");
    // The version has to be declared before a connection handle can be allocated from the
    // environment. The number itself travels in the pointer argument.
    check(odbc.setEnvAttr(odbc.environment, SQL_ATTR_ODBC_VERSION,
                          reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), SQL_IS_INTEGER),
          "Unable to set environment handle attributes");
    check(odbc.allocHandle(SQL_HANDLE_DBC, odbc.environment, &odbc.connection),
          "Unable to allocate connection handle");
    check(odbc.connect(odbc.connection, sqlText(dataSource), SQL_NTS, sqlText(user), SQL_NTS,
                       sqlText(password), SQL_NTS),
          "Unable to open database connection");
}

void FormDB::disconnectDB() {
    OdbcValue& odbc = *odbc_;
    // A connection can only exist after connectDB has passed checkUsable, so the entry points used
    // below are known to be set.
    if (!odbc.connection) {
        return;
    }
    check(odbc.disconnect(odbc.connection), "Unable to close connection");
    check(odbc.freeHandle(SQL_HANDLE_DBC, odbc.connection), "Unable to free connection handle");
    // Nulled at once, so that a failure to free the environment leaves only the environment to the
    // destructor.
    odbc.connection = nullptr;
    check(odbc.freeHandle(SQL_HANDLE_ENV, odbc.environment), "Unable to free environment handle");
    odbc.environment = nullptr;
}

void FormDB::createDB(HandleVector<Field>& fields, const std::string& table) {
    OdbcValue& odbc = *odbc_;
    odbc.checkUsable();
    if (!odbc.connection) {
        throw SQLException(SQL_INVALID_HANDLE, "Unable to allocate statement handle");
    }
    // Names are checked while the text is being built, before a statement is allocated, so a
    // refused name leaves the database unchanged.
    const Identifiers identifier(odbc);
    std::string statement = "CREATE TABLE " + identifier(table) + " (";
    for (std::int32_t i = 0; i < fields.size(); ++i) {
        const Handle<Field> field = fields.at(i);
        // For fields a and b of types INTEGER and CHAR, and a double quote as delimiter, the list
        // reads "a" INTEGER, "b" CHAR.
        statement += (i > 0 ? ", " : "") + identifier(field->name()) + " " + field->typeAsString();
    }
    statement += ")";
    if (log_) {
        *log_ << "FormDB::createDB :\n\t" << statement << std::endl;
    }
    Statement handle(odbc);
    const SQLRETURN code = odbc.execDirect(odbc.statement, sqlText(statement), SQL_NTS);
    if (code != SQL_SUCCESS) {
        throw SQLException(code, createFailure(fields, table, statement));
    }
    // Freed explicitly so that a failure is reported. The table has already been created by then,
    // even if this throws.
    handle.free();
}

void FormDB::updateDB(HandleVector<Field>& fields, const std::string& table, bool withColumnNames) {
    OdbcValue& odbc = *odbc_;
    odbc.checkUsable();
    if (!odbc.connection) {
        throw SQLException(SQL_INVALID_HANDLE, "Unable to allocate statement handle");
    }
    const Identifiers identifier(odbc);
    std::string statement = "INSERT INTO " + identifier(table);
    std::string columns;
    std::string markers;
    for (std::int32_t i = 0; i < fields.size(); ++i) {
        // Built even when withColumnNames is false, so a name that cannot be written fails the
        // insert in both cases.
        columns += (i > 0 ? ", " : "") + identifier(fields.at(i)->name());
        markers += i > 0 ? ", ?" : "?";
    }
    // Without the column list, values are matched by position, so the fields must come in the
    // order of the table's columns.
    if (withColumnNames) {
        statement += " (" + columns + ")";
    }
    // The text holds only markers, "?, ?, ?" for three fields, so a quote inside a value stays
    // data.
    statement += " VALUES (" + markers + ")";
    if (log_) {
        *log_ << "FormDB::updateDB :\n\t" << statement << std::endl;
    }
    Statement handle(odbc);
    // The bound buffers must live until the statement has run.
    std::vector<std::string> values;
    std::vector<SQLLEN> lengths;
    // ODBC keeps the addresses passed to bindParameter until execution. Growing either vector
    // would move its elements, including the characters of short strings, so the full capacity is
    // reserved first.
    values.reserve(static_cast<std::size_t>(fields.size()));
    lengths.reserve(static_cast<std::size_t>(fields.size()));
    for (std::int32_t i = 0; i < fields.size(); ++i) {
        std::string& value = values.emplace_back(fields.at(i)->value());
        SQLLEN& length = lengths.emplace_back(static_cast<SQLLEN>(value.size()));
        // Parameters count from 1. The value 42 is bound with column size 2, buffer size 3 for the
        // terminator and length 2; an empty value gets column size 1 but length 0, which makes it
        // an empty string and not a null.
        check(odbc.bindParameter(odbc.statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                 SQL_C_CHAR, SQL_VARCHAR, std::max<SQLULEN>(value.size(), 1), 0,
                                 value.data(), static_cast<SQLLEN>(value.size() + 1), &length),
              "Unable to bind the value of field " + fields.at(i)->name());
    }
    check(odbc.execDirect(odbc.statement, sqlText(statement), SQL_NTS),
          "Unable to update database table: " + table);
    handle.free();
}

}  // namespace Lumora
