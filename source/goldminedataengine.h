#pragma once
// GoldMineDataEngine (class library GoldMine): the GoldMine edition's data
// engine. Here it carries the Tools-menu commands that tie the program into
// a running GoldMine: a GoldMine group from the selected report's contacts
// and GoldMine File-menu entries.

#include "twqueryframework/twqdataengine.h"

#include <QSet>

class TWQueryEngine;
struct GoldMineSupplementJoin;

class GoldMineDataEngine : public TWQDataEngine {
    Q_OBJECT

public:
    explicit GoldMineDataEngine(QObject* parent = nullptr);

    // The group of the report selected in the main window. The group dialog
    // gives the group's name and code; until it exists they are the
    // arguments, and without a name nothing happens.
    Q_INVOKABLE void CreateGoldMineGroup(const xb::Value& tcGroup = xb::Value(), const xb::Value& tcCode = xb::Value());
    Q_INVOKABLE bool CanCreateGoldMineGroup();
    // The entry of the program, or with tlCurrentReport of the report
    // selected in the main window.
    Q_INVOKABLE void AddToGoldMineMenu(const xb::Value& tlCurrentReport = xb::Value());

    // The main reports window (oWizardForm of oApp); nullptr without one.
    static QObject* mainWindow();

    // --- set-up and the saved dictionary (goldminedatasetup.cpp) ---
    // The edition's dictionary collections and the field lists by table
    // caption, then the inherited set-up.
    void Init() override;
    // GMMeta.dbf of the data folder while the option that keeps the
    // dictionary is on and the copy is there (alias GMMETA), else the shipped
    // REPMETA.DBF.
    QString OpenMetaData() override;
    // Erases the saved copy, points everything at the shipped dictionary and
    // clears the environment, so that the dictionary is built again.
    void ClearDataEnvironment() override;
    // "Refresh Data Dictionary...": clears the environment when the saved
    // copy is in use and says what becomes of it.
    Q_INVOKABLE void RefreshMetaData();
    // Saves the dictionary built in this run to GMMeta.dbf: field rows, then
    // table rows, then relation rows.
    void ReleaseMembers() override;
    // Every table of a report is selected on its own.
    bool CheckSelectAnyTables(const QString& tcAlias) override;

    // Whether the last ClearDataEnvironment could erase GMMeta.dbf (false
    // also when there was none to erase).
    bool m_metaCopyErased = false;

    // ---- Report queries over GoldMine's tables (goldminequery*.cpp) ----
    // ExecuteSQLSelect takes the fields GoldMine keeps in CONTSUPP rows
    // (e-mail addresses, web sites, details, referrals) out of the statement,
    // lets the per-table path run the rest and joins those rows in locally;
    // SelectFromSingleTable maps the dictionary's virtual tables onto
    // GoldMine's real ones and the connection that holds them.
    Q_PROPERTY(QString cSelect MEMBER m_cSelect)
    Q_PROPERTY(QString cSelectFields MEMBER m_cSelectFields)
    Q_PROPERTY(QString cRecType MEMBER m_cRecType)
    Q_PROPERTY(bool lJoins MEMBER m_lJoins)
    Q_PROPERTY(bool lRedoQuery MEMBER m_lRedoQuery)
    Q_PROPERTY(int nQuoteWerksHandle MEMBER m_nQuoteWerksHandle)
    Q_PROPERTY(QString cQuoteWerksPath MEMBER m_cQuoteWerksPath)

public:
    bool ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor = QString()) override;
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override;
    // A DBF-folder connection compares as the local filter does: an AND of
    // field = 'text' comparisons on a table whose statement goes to it with
    // its WHERE clause as it stands goes there as well.
    bool SourceTakesLocalFilter(const QString& tcAlias, const QString& tcFilter) override;
    Q_INVOKABLE bool HandleContSuppField(const QString& tcField, const QString& tcRecType);
    Q_INVOKABLE void ReplaceFieldInSelect(const QString& tcField1, const QString& tcField2);
    // Every statement that goes to a GoldMine server: the pass-through
    // function on the contact-set connection (tnHandle 0) or on the handle.
    virtual bool SendStatement(const QString& tcSelect, const QString& tcCursor, int tnHandle = 0);

    QString m_cSelect;
    QString m_cSelectFields;
    QString m_cRecType;
    bool m_lJoins = false;
    bool m_lRedoQuery = false;
    int m_nQuoteWerksHandle = 0;
    QString m_cQuoteWerksPath;

protected:
    // The common-folder connection of oApp (0 or below: not usable).
    static int commonHandle();
    // Sends on the common-folder connection; false without one.
    bool sendCommon(const QString& tcSelect, const QString& tcCursor);
    // A local statement into a read-write cursor; errors go to cErrorMessage.
    bool runLocal(const QString& statement, const QString& cursor);
    static void closeCursors(const QStringList& names);
    // Appends a column to the select list of cSelect unless it is there.
    void addSelectColumn(const QString& column);
    // The statement with its WHERE clause built again from the condition
    // rows left (each row's SQL text, unqualified for `table` when the
    // statement reads one table by itself).
    QString regenerate(const QString& statement, const QString& table);
    // A condition's text for a local cursor, its values written as literals
    // of the local language.
    QString localCondition(const QString& tcField, const xb::Value& toCondition);
    // The local filter from the condition rows of a table (empty when none).
    QString localFilterForTable(const QString& table);
    // The condition rows' texts joined by their connections, balanced.
    static QString joinConditions(const QStringList& texts, const QStringList& connections);
    // ExecuteSQLSelect's steps, in their order. The statement for the
    // server: literals of the conditions written again for the server's SQL;
    // the whole filter kept for the joined rows when an OR ties a condition
    // on a virtual field to others (true then); the CONTSUPP fields taken
    // out of the statement (the fields taken); the WHERE clause built again
    // and the order left to the joins.
    void writeLiteralsForServer(TWQueryEngine* q);
    bool moveWholeFilterLocal(TWQueryEngine* q);
    QSet<QString> takeOutSupplementFields(const QString& tcSelect, TWQueryEngine* q);
    void finishServerStatement(TWQueryEngine* q);
    // After the server's rows: the local filter over the joined rows, the
    // joins of the CONTSUPP rows, their run (the rows so far end in
    // *current, joined as *source) and the caller's columns, filter and
    // order into tcCursor; true when it holds a record.
    QString supplementFilter(const QList<xb::Value>& conditions, bool wholeFilterLocal, const QSet<QString>& used);
    QList<GoldMineSupplementJoin> planSupplementJoins(const QSet<QString>& used);
    bool joinSupplements(const QList<GoldMineSupplementJoin>& joins, const QString& tcCursor, QString* current,
                         QString* source);
    bool selectJoinedRows(const QString& tcSelect, const QString& tcCursor, const QString& filter,
                          const QString& current, const QString& source, bool ok);
    bool selectCalWithDBase(const QString& statement, const QString& table, const QString& local,
                            const QString& tcCursor);
    bool selectMainCont(const QString& tcSelect, const QString& tcCursor);
    bool selectCalHist(const QString& tcSelect, const QString& tcCursor);
    bool selectQuoteWerks(const QString& tcSelect, const QString& tcCursor);
};

// Helpers over SQL text that work on identifiers outside quoted literals.
namespace gmsql {
// The select list (after "select" and a DISTINCT/TOP clause, up to FROM).
QString selectList(const QString& statement);
// Whether the identifier (a name or a dotted name) occurs outside literals.
bool hasName(const QString& sql, const QString& name);
// The select list of a statement replaced.
QString withSelectList(const QString& statement, const QString& list);
// The text of the WHERE clause (empty without one) and the statement without it.
QString whereText(const QString& statement);
QString withoutWhere(const QString& statement);
// A contact's e-mail address from its CONTSUPP row under alias `a`: the
// reference and its continuation, padded to 80.
QString emailText(const QString& a);
} // namespace gmsql
