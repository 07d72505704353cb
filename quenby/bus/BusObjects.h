#pragma once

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

// The server's objects on the bus: each forwards to the archive's object and
// turns failure codes into error replies.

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
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zoq.Quenby.IApplication")
public:
    using BusObject::BusObject;
public slots:
    QDBusObjectPath Archive();
    QDBusObjectPath PadTypes();
};

class ArchiveObject : public BusObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zoq.Quenby.IArchive")
public:
    using BusObject::BusObject;
public slots:
    int Count();
    QDBusObjectPath Item(const QDBusVariant& index);
    QList<QDBusObjectPath> _NewEnum();
    QDBusObjectPath ActivePad();
    QString GetAppSpecificDataPath(const QString& appName);
signals:
    // Sent through the service from whichever thread the archive fires on.
    void OnAddNewPad(const QDBusObjectPath& pad);
    void OnAppendData(const QDBusObjectPath& pad);
    void OnSetActivePad(const QDBusObjectPath& pad);
};

class PadInfoObject : public BusObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zoq.Quenby.IPadInfo")
public:
    PadInfoObject(QuenbyService& service, std::shared_ptr<CPadInfo> pad)
        : BusObject(service), pad_(std::move(pad)) {}
public slots:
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

private:
    std::shared_ptr<CPadInfo> pad_;
};

class PadTypesObject : public BusObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zoq.Quenby.IPadTypes")
public:
    using BusObject::BusObject;
public slots:
    int Count();
    QDBusObjectPath CurrentType();
    void put_CurrentType(const QString& name);
    QDBusObjectPath Item(const QDBusVariant& index);
    QList<QDBusObjectPath> _NewEnum();
};

class PadTypeObject : public BusObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zoq.Quenby.IPadType")
public:
    PadTypeObject(QuenbyService& service, std::shared_ptr<CPadType> type)
        : BusObject(service), type_(std::move(type)) {}
public slots:
    QString Name();
    int PadWidth();
    int PadHeight();
    int XAdjust();
    int YAdjust();

private:
    std::shared_ptr<CPadType> type_;
};
