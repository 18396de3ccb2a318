#pragma once
// TWReportCrystal (class library TWRCrystal): a report whose layout is a
// Crystal Reports file. The report's data does not come from the data
// engine: the Crystal Reports runtime (an automation server found by its
// ProgID) reads it over the connections the file names, after the program
// logged its tables on to their data sources and merged the user's filter
// and sort order into its SQL query. The runtime does not exist on this
// system; its object model is reached by member names, so a fake of it
// serves the tests.

#include "twreports/twrreport.h"

// The report's SQL query with the run's filter and sort order merged in: a
// line that is exactly WHERE takes "AND filter", else "WHERE filter" is
// added; the filter goes before an ORDER BY, a sort order replaces the one
// after ORDER BY or is appended as "ORDER BY sort". Without either the query
// is returned as it is.
QString TWCrystalMergeQuery(const QString& query, const QString& filter, const QString& sort);
// The field list of a query: the names between SELECT and FROM, backquotes
// and line breaks removed, trimmed.
QStringList TWCrystalQueryFields(const QString& query);

class TWReportCrystal : public TWReport {
    Q_OBJECT
    Q_PROPERTY(xb::Value oCrystal MEMBER m_oCrystal)
    Q_PROPERTY(bool lWindowShowGroupTree MEMBER m_lWindowShowGroupTree)
    Q_PROPERTY(bool lWindowShowSearchBtn MEMBER m_lWindowShowSearchBtn)
    Q_PROPERTY(bool lWindowShowCloseBtn MEMBER m_lWindowShowCloseBtn)
    Q_PROPERTY(QString cCrystalProgID MEMBER m_cCrystalProgID)

public:
    explicit TWReportCrystal(QObject* parent = nullptr);

    Q_INVOKABLE void AddField(const xb::Value& toReportEngine, const QString& tcField, int tnOrder);
    Q_INVOKABLE bool GetCrystalObject();
    Q_INVOKABLE void ConnectToDatabase(const xb::Value& toReport, const xb::Value& toDataEngine);
    void GetFieldsCollection(const xb::Value& toReportEngine) override;
    bool CreateFile() override { return PrintReport(); }
    QString Error(int tnError, const QString& tcMethod, int tnLine) override;
    bool PrintReport() override;
    void ReleaseMembers() override;

    // The ProgIDs tried in order (the first is cCrystalProgID as it stands).
    QStringList progIds() const;

    xb::Value m_oCrystal = xb::Value::null();
    bool m_lWindowShowGroupTree = true;
    bool m_lWindowShowSearchBtn = true;
    bool m_lWindowShowCloseBtn = true;
    QString m_cCrystalProgID = QStringLiteral("CrystalRuntime.Application");

private:
    // The opened report file with its tables logged on; null when a step
    // failed (the reason is in cErrorMessage).
    xb::Value openReport(const xb::Value& dataEngine);
    QString queryText(const xb::Value& report);
};
