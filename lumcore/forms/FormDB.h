#pragma once

#include <iosfwd>
#include <string>

#include "lumcore/base/Handle.h"
#include "lumcore/base/HandleVector.h"

namespace Lumora {

class Field;
class OdbcValue;

class OdbcManager {
public:
    virtual ~OdbcManager();
    virtual void connectDB(const std::string& dataSource, const std::string& user,
                           const std::string& password) = 0;
    virtual void disconnectDB() = 0;
    virtual void createDB(HandleVector<Field>& fields, const std::string& table) = 0;
    virtual void updateDB(HandleVector<Field>& fields, const std::string& table,
                          bool withColumnNames) = 0;

protected:
    OdbcManager() = default;
    OdbcManager(const OdbcManager&) = default;
    OdbcManager& operator=(const OdbcManager&) = default;
};

// Writes forms into a table of an ODBC data source: one column per field,
// one row per form. The ODBC driver manager is the shared library the caller
// names ("libodbc.so.2"); copies share the library and the connection.
// Failures are SQLException with the return code of the failing call; a
// library that cannot be loaded, or lacks an entry point, fails every
// operation with the code -1 before any call. Identifiers that cannot be
// written safely fail with -1 too.
class FormDB : public OdbcManager {
public:
    FormDB(const std::string& library, std::ostream* log);
    FormDB(const FormDB& other);
    FormDB& operator=(const FormDB& other);
    ~FormDB() override;

    void connectDB(const std::string& dataSource, const std::string& user,
                   const std::string& password) override;
    // Does nothing when not connected.
    void disconnectDB() override;
    void createDB(HandleVector<Field>& fields, const std::string& table) override;
    void updateDB(HandleVector<Field>& fields, const std::string& table,
                  bool withColumnNames) override;

private:
    Handle<OdbcValue> odbc_;
    std::ostream* log_;
};

}  // namespace Lumora
