#pragma once
// The GoldMine edition's dictionary collections (class library GoldMine).
// The field collection builds the installation's part of the dictionary each
// time its private copy is opened: global and local field labels, the user
// fields of CONTACT2, the detail tables (XX<detail name>, with their old
// numbered names XX2, XX3, ... in ALIAS1), the opportunity manager's user
// fields and labels, the detail fields an add-on describes in its INI file,
// and the QuoteWerks tables, hidden when their database is not there. The rows go straight into the private cursors of the three
// collections of the data engine (oApp.oData); the shipped dictionary file
// is never written.

#include "twqueryframework/twqmeta.h"
#include "twreports/twrmeta.h"

#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace xb {
class WorkArea;
}

class GoldMineFieldMetaData : public TWQFieldMetaData {
    Q_OBJECT
    Q_PROPERTY(bool lAddedCursors MEMBER m_lAddedCursors)

public:
    explicit GoldMineFieldMetaData(QObject* parent = nullptr);

    Q_INVOKABLE bool GetGlobalLabels();
    Q_INVOKABLE bool GetLocalLabelsAndUserFields();
    Q_INVOKABLE bool GetDetailTypes();
    Q_INVOKABLE bool GetDuzuvovOdizFields();
    Q_INVOKABLE bool HandleQuoteWerks();
    Q_INVOKABLE bool GetOPMgrFields();
    Q_INVOKABLE bool GetCustomMetaData() override;
    // The inherited lookup; a name beginning with XX that it does not know
    // is looked up as an old numbered name in ALIAS1.
    Q_INVOKABLE xb::Value Item(const xb::Value& tuIndex);

    bool m_lAddedCursors = false;
    // Whether the last build ran to its end (or was skipped for the saved
    // copy); only such a dictionary is saved.
    bool m_buildComplete = false;

private:
    // The record of a field of this collection by its full name, 0 if none.
    int field(const QString& name);
    QString caption(const QString& name);
    void setCaption(int recno, const QString& name, const QString& caption);
    // Appends a field row to this collection's cursor.
    void addField(const QList<std::pair<QString, xb::Value>>& columns);
    // The caption of CONTACT1.<prefix><phone field of an EXT name> and the label.
    QString extensionCaption(const QString& prefix, const QString& name, const QString& label);
    void applyReferralLabel(const QString& name, const QString& label);
    void addDetailTable(const QString& table, const QString& oldName, const QString& detail, const QString& user,
                        bool bothRelations);
    // The cursor of the data engine's table collection, opened when it is not yet.
    xb::WorkArea* tableCursor();
};

class GoldMineCursorMetaData : public TWQCursorMetaData {
    Q_OBJECT

public:
    explicit GoldMineCursorMetaData(QObject* parent = nullptr);
};

class GoldMineRelationMetaData : public TWRRelationMetaData {
    Q_OBJECT

public:
    explicit GoldMineRelationMetaData(QObject* parent = nullptr);

protected:
    // The tables the build adds (the detail tables) are rows of the table
    // collection, not of the dictionary file: a relation of theirs stays
    // while the table collection lists both its tables.
    bool skipRecord(int recno) override;

private:
    QSet<QString> m_builtTables;
    const void* m_builtTablesOf = nullptr;
    quint64 m_builtTablesChange = ~0ull;
};

// Replaces the table name oldName by newName where it stands as a whole
// identifier outside quoted literals: with oldName XX2, "XX2.TITLE" becomes
// "XXPHONES.TITLE", while "XX20.TITLE" and 'XX2 LTD' stay.
QString GoldMineReplaceTableName(const QString& text, const QString& oldName, const QString& newName);

// The (old name, current name) pairs of the detail tables: ALIAS1 and
// OBJECTNAME of every table row of the dictionary cursor that has an ALIAS1.
QList<std::pair<QString, QString>> GoldMineRenamedTables(const QString& tableAlias);

// Whether the saved field list (QUICKFLDS) of the current record of a
// reports table holds the text XX.
bool GoldMineReportNamesXX(xb::WorkArea& reports);

// Repairs the saved field list (QUICKFLDS), sort list (SORTARRAY) and filter
// (FILTER) of the current record of a reports table: rows whose table is an
// old name get the current one. Only the memos in which something changed
// are written back. Returns true when the record was changed.
bool GoldMineRepairReportAliases(xb::WorkArea& reports, const QList<std::pair<QString, QString>>& renamed);

// Writes the dictionary rows of a text source (a header line of column
// names, then one row per line, tab-separated; "T" is true in logical
// columns) into a new dictionary file, left open; returns its alias, empty
// when the source cannot be read.
QString GoldMineWriteDictionary(const QString& sourceFile, const QString& table);

// Writes the saved dictionary GMMeta.dbf into the folder: the field rows of
// the first cursor, then the table rows, then the relation rows (cursors
// that are null are left out), replacing an earlier copy. Errors of the
// table engine are thrown (xb::Error).
void GoldMineSaveDictionary(const QString& folder, xb::WorkArea* fields, xb::WorkArea* tables,
                            xb::WorkArea* relations);

// Whether LOG.TXT in the program folder switches the diagnostic notes on.
bool GoldMineDiagnosticsOn();
// A diagnostic table of that name (TABLESLOG, DETAILLOG) in the program
// folder, replacing an earlier one; failures go to the diagnostic log.
void GoldMineWriteLogTable(const QString& name, const QList<xb::FieldDef>& fields,
                           const QList<QList<xb::Value>>& rows);
