/*
 * Lets scripts and C++ callers use one set of calls for both office programs, with the shared
 * sequence in a base class and the differences in two subclasses. Init and OpenDocument are fixed
 * sequences that call the virtual OpenServer, so a subclass changes their course by overriding
 * that step. The server value, the two names and the create-on-init flag are state that scripts
 * can also set as properties.
 */
#pragma once
// The office automation classes. There is no automation server on this
// system: OpenServer answers that the program is not installed, and every
// operation that needs the server fails with its message. The interface is
// kept for callers and scripts; no writer depends on it.

#include "twcommon/twbase.h"

#include "platform/runtime/value.h"

class TWOffice : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(xb::Value oServer MEMBER m_oServer)
    Q_PROPERTY(xb::Value oDocument READ oDocument)
    Q_PROPERTY(QString cServerName MEMBER m_cServerName)
    Q_PROPERTY(QString cApplicationName MEMBER m_cApplicationName)
    Q_PROPERTY(bool lCreateServerOnInit MEMBER m_lCreateServerOnInit)

public:
    explicit TWOffice(QObject* parent = nullptr) : TWCustom(parent) {}

    // The undefined default lets Init tell an omitted argument from an explicit false, which would
    // switch m_lCreateServerOnInit off.
    Q_INVOKABLE void Init(const xb::Value& tlCreateServerOnInit = xb::Value::undefined());
    Q_INVOKABLE virtual bool OpenServer();
    Q_INVOKABLE bool OpenDocument(const QString& tcDocument);
    // The null default is not an object, so a call without arguments ends at the missing-document
    // message and not at the missing-server one.
    Q_INVOKABLE virtual bool SaveDocument(const xb::Value& toDocument = xb::Value::null(),
                                          const QString& tcFileName = QString());
    Q_INVOKABLE xb::Value GetFileDateTime(const QString& tcFileName);
    Q_INVOKABLE virtual bool IsServerOpen() { return false; }
    Q_INVOKABLE virtual bool IsDocumentOpen() { return false; }
    Q_INVOKABLE virtual bool OpenServerDocument(const QString& tcDocument);
    Q_INVOKABLE virtual bool CloseServer();
    Q_INVOKABLE virtual bool CloseDocument(const xb::Value& tcDocument = xb::Value::undefined(),
                                           const xb::Value& tlSaveFirst = xb::Value(),
                                           const QString& tcFileName = QString());
    Q_INVOKABLE virtual bool HideServer() { return false; }
    Q_INVOKABLE virtual bool ShowServer() { return false; }
    Q_INVOKABLE virtual bool NewDocument(const xb::Value& tcTemplate = xb::Value::undefined());
    void ReleaseMembers() override;

    // The property has no setter and reads as null, so a script must test it before using it as an
    // object.
    xb::Value oDocument() const { return xb::Value::null(); }

    xb::Value m_oServer = xb::Value::null();
    QString m_cServerName;
    QString m_cApplicationName;
    // True from the start, so a plain Init call already runs OpenServer and leaves its message
    // behind.
    bool m_lCreateServerOnInit = true;

protected:
    // Sets the message and returns false, so that an operation can end with its result directly.
    bool notAvailable();
};

class TWExcel : public TWOffice {
    Q_OBJECT
    Q_PROPERTY(bool lShouldBeVisible MEMBER m_lShouldBeVisible)
    Q_PROPERTY(xb::Value oChart MEMBER m_oChart)
    Q_PROPERTY(int nChartType MEMBER m_nChartType)
    Q_PROPERTY(int nChartFormat MEMBER m_nChartFormat)
    Q_PROPERTY(int nChartPlotBy MEMBER m_nChartPlotBy)

public:
    explicit TWExcel(QObject* parent = nullptr);
    bool OpenServer() override;
    bool SaveDocument(const xb::Value& toDocument = xb::Value::null(), const QString& tcFileName = QString()) override;
    Q_INVOKABLE bool CreateGraph(const xb::Value& oGraphRange, const xb::Value& cSheetName = xb::Value(),
                                 const xb::Value& cTitle = xb::Value());
    void ReleaseMembers() override;

    // OpenServer puts this back to false at each call, whatever its result, so a value set earlier
    // does not survive it.
    bool m_lShouldBeVisible = false;
    xb::Value m_oChart = xb::Value::null();
    int m_nChartType = 3;
    int m_nChartFormat = 1;
    int m_nChartPlotBy = 2;
};

class TWWord : public TWOffice {
    Q_OBJECT

public:
    explicit TWWord(QObject* parent = nullptr);
    Q_INVOKABLE xb::Value CursorToTable(const xb::Value& oRange = xb::Value::null(), const QString& cAlias = QString(),
                                        const xb::Value& lAddHeader = xb::Value(), const xb::Value& lAutoFit = xb::Value());
};
