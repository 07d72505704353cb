#pragma once

#include <QByteArray>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <memory>

#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

class CPadInfo;
class CPadType;
class QuenbyService;
class IApplicationAdaptor;
class IArchiveAdaptor;
class IArchiveListingAdaptor;
class IPadTypesAdaptor;
class IPadTypeAdaptor;

// The server's objects on the bus: each forwards to the archive's object and
// turns failure codes into error replies. What the bus sees of each is its
// adaptor, generated from the interface's description in platform/bus: the
// adaptor calls the members below, so a member the description names and the
// object lacks fails the build.

// A variant argument as the archive sees it: i and n as integers, ai and an
// as integer arrays, anything else as another kind.
zoq::platform::com::Variant variantFromBus(const QDBusVariant& value);

class BusObject : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit BusObject(QuenbyService& service) : service_(service) {}

protected:
    // True for success; a failure becomes the error reply of the current call.
    bool check(zoq::platform::com::HRESULT hr);
    QuenbyService& service_;
};

class ApplicationObject : public BusObject {
public:
    explicit ApplicationObject(QuenbyService& service);
    ~ApplicationObject() override;

    QDBusObjectPath Archive();
    QDBusObjectPath PadTypes();

private:
    std::unique_ptr<IApplicationAdaptor> adaptor_;
};

class ArchiveObject : public BusObject {
public:
    explicit ArchiveObject(QuenbyService& service);
    ~ArchiveObject() override;

    int Count();
    QDBusObjectPath Item(const QDBusVariant& index);
    QList<QDBusObjectPath> _NewEnum();  // NOLINT(bugprone-reserved-identifier): the bus name
    QDBusObjectPath ActivePad();
    QString GetAppSpecificDataPath(const QString& appName);
    // IArchiveListing: every pad with its values, in one answer.
    QByteArray ListPads();

private:
    std::unique_ptr<IArchiveAdaptor> adaptor_;
    std::unique_ptr<IArchiveListingAdaptor> listingAdaptor_;
};

// One pad's calls, made for a message the pads' object (PadObjects) answers.
// Its adaptor is generated but never made: it checks at build time that every
// member the description names is here, and it carries the pads'
// introspection data. A failure is kept for the reply rather than sent.
class PadInfoObject : public QObject {
public:
    explicit PadInfoObject(std::shared_ptr<CPadInfo> pad);
    ~PadInfoObject() override;

    QString FileName();
    qlonglong StartTime();
    qlonglong EndTime();
    int PadNo();
    void HideInk(int pageIndex, const QDBusVariant& scribbleArray);
    void InsertPageEvent(int pageIndex, int scribbleIndex, int newPageIndex, int propagate);
    int Visible();
    int put_Visible(int value);
    int IsEmpty();
    void MoveInk(int pageIndex, int scribbleIndex, int count, int newPageIndex);

    // The first failure of the calls made, S_OK when there was none.
    zoq::platform::com::HRESULT failure() const { return failure_; }

private:
    void check(zoq::platform::com::HRESULT hr);

    std::shared_ptr<CPadInfo> pad_;
    zoq::platform::com::HRESULT failure_ = zoq::platform::com::S_OK;
};

class PadTypesObject : public BusObject {
public:
    explicit PadTypesObject(QuenbyService& service);
    ~PadTypesObject() override;

    int Count();
    QDBusObjectPath CurrentType();
    void put_CurrentType(const QString& name);
    QDBusObjectPath Item(const QDBusVariant& index);
    QList<QDBusObjectPath> _NewEnum();  // NOLINT(bugprone-reserved-identifier): the bus name

private:
    std::unique_ptr<IPadTypesAdaptor> adaptor_;
};

class PadTypeObject : public BusObject {
public:
    PadTypeObject(QuenbyService& service, std::shared_ptr<CPadType> type);
    ~PadTypeObject() override;

    QString Name();
    int PadWidth();
    int PadHeight();
    int XAdjust();
    int YAdjust();

private:
    std::shared_ptr<CPadType> type_;
    std::unique_ptr<IPadTypeAdaptor> adaptor_;
};
