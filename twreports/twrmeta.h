#pragma once
// The data dictionary (class library twreports): the dictionary table
// (repmeta.dbf: databases, tables, fields and relations, told apart by
// RECTYPE), and its object collections TWRMetaData, TWRFieldMetaData,
// TWRCursorMetaData and TWRRelationMetaData with the items TWRCursor and
// TWRRelation. The collections keep no items: each item is built from its
// record when asked for and writes itself back when released after a change.

#include "twreports/twrcustom.h"
#include "twreports/twrfields.h"

#include "twquery/twfieldcollection.h"

#include "platform/table/dbf.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

namespace xb {
class Table;
class WorkArea;
}

// --- the dictionary table ----------------------------------------------------------------

// The columns in their order (COMMENTS last, left out for the older form).
QList<xb::FieldDef> TWMetaDataFields(bool withComments = true);
// The index tags as (name, key expression), in the order they are made.
QList<std::pair<QString, QString>> TWMetaDataTags();
// The width of OBJECTNAME, to which lookups pad names.
constexpr int TWMetaNameWidth = 119;

// Creates an empty dictionary file with all columns and tags and leaves it
// open in a free work area; returns its alias. Errors of the table engine
// are thrown (xb::Error).
QString TWCreateMetaData(const QString& tcTable);
// Opens the dictionary: one file name, or several, one per line, combined
// into the cursor REPMETACOMBINED (the first file's records first). Returns
// the alias, empty when the first file cannot be opened. Problems of the
// file (columns, record types, names, relations) go to the diagnostic log;
// reading never writes to the file.
QString TWOpenMetaData(const QString& cMetaDataTable);
// Builds the named tags on a work area holding the dictionary (all of them
// when the list is empty), leaving out those whose columns it lacks.
void TWIndexMetaData(xb::WorkArea& area, const QStringList& tags = {});
// Appends the records of `from` that are not deleted (of one record type
// when recType is given) to `to`; memo texts are stored again in its memo
// file; where the layouts differ, values go over in column order.
void TWAppendMetaDataRows(xb::Table& from, xb::Table& to, const QString& recType = QString());
// The names of a DATAGROUP list: split at ",", trimmed, empty ones dropped.
QStringList TWSplitDataGroups(const QString& list);
// The data-group cursor of the dictionary open under metaAlias: one row
// (DATAGROUP C(40), ALIAS C(60)) per table and group, without the word for
// all and without repeated pairs, tags ALIAS, DATAGROUP and COMBINED.
// Returns its alias (cursorAlias, or a generated name).
QString TWBuildDataGroupCursor(const QString& metaAlias, const QString& cursorAlias = QString());
// The localised word for all data groups (STR_ALL).
QString TWAllDataGroupsWord();
// An entry in the diagnostic log (oLogger), when there is one.
void TWMetaLog(const QString& message);

// --- items -------------------------------------------------------------------------------

class TWRCursor : public TWRCustom {
    Q_OBJECT
    Q_PROPERTY(QString cCaption READ get_cCaption WRITE set_cCaption)
    Q_PROPERTY(QString cCursorPath READ get_cCursorPath WRITE set_cCursorPath)
    Q_PROPERTY(QString cAlias READ get_cAlias WRITE set_cAlias)
    Q_PROPERTY(QString cDataGroup READ get_cDataGroup WRITE set_cDataGroup)
    Q_PROPERTY(QString cUser READ get_cUser WRITE set_cUser)
    Q_PROPERTY(QString cDatabase READ get_cDatabase WRITE set_cDatabase)
    Q_PROPERTY(QString cSchema READ get_cSchema WRITE set_cSchema)
    Q_PROPERTY(QString cOriginalTable READ get_cOriginalTable WRITE set_cOriginalTable)
    Q_PROPERTY(QString cSubTableFilter READ get_cSubTableFilter WRITE set_cSubTableFilter)
    Q_PROPERTY(QString cID MEMBER m_cID)
    Q_PROPERTY(bool lChanged MEMBER m_lChanged)
    Q_PROPERTY(xb::Value oCollection MEMBER m_oCollection)
    Q_PROPERTY(bool lVirtual MEMBER m_lVirtual)
    Q_PROPERTY(bool lReportable MEMBER m_lReportable)

public:
    explicit TWRCursor(QObject* parent = nullptr) : TWRCustom(parent) {}
    TWR_TRACKED(QString, cCaption)
    TWR_TRACKED(QString, cCursorPath)
    TWR_TRACKED(QString, cAlias)
    TWR_TRACKED(QString, cDataGroup)
    TWR_TRACKED(QString, cUser)
    TWR_TRACKED(QString, cDatabase)
    TWR_TRACKED(QString, cSchema)
    TWR_TRACKED(QString, cOriginalTable)
    TWR_TRACKED(QString, cSubTableFilter)
    void ReleaseMembers() override;

    QString m_cCaption, m_cCursorPath, m_cAlias, m_cDataGroup, m_cUser, m_cDatabase, m_cSchema, m_cOriginalTable,
        m_cSubTableFilter, m_cID;
    bool m_lChanged = false;
    xb::Value m_oCollection = xb::Value::null();
    bool m_lVirtual = false;
    bool m_lReportable = true;
};

class TWRRelation : public TWRelation {
    Q_OBJECT
    Q_PROPERTY(QString cAlias1 READ get_cAlias1 WRITE set_cAlias1)
    Q_PROPERTY(QString cAlias2 READ get_cAlias2 WRITE set_cAlias2)
    Q_PROPERTY(QString cDatabase1 READ get_cDatabase1 WRITE set_cDatabase1)
    Q_PROPERTY(QString cDatabase2 READ get_cDatabase2 WRITE set_cDatabase2)
    Q_PROPERTY(QString cExpression READ get_cExpression WRITE set_cExpression)
    Q_PROPERTY(QString cExpression1 READ get_cExpression1 WRITE set_cExpression1)
    Q_PROPERTY(QString cExpression2 READ get_cExpression2 WRITE set_cExpression2)
    Q_PROPERTY(QString cName READ get_cName WRITE set_cName)
    Q_PROPERTY(int nOuterJoin READ get_nOuterJoin WRITE set_nOuterJoin)
    Q_PROPERTY(double nWeight READ get_nWeight WRITE set_nWeight)
    Q_PROPERTY(QString cID MEMBER m_cID)
    Q_PROPERTY(bool lChanged MEMBER m_lChanged)
    Q_PROPERTY(xb::Value oCollection MEMBER m_oCollection)

public:
    explicit TWRRelation(QObject* parent = nullptr) : TWRelation(parent) {}
    TWR_TRACKED_BASE(QString, cAlias1)
    TWR_TRACKED_BASE(QString, cAlias2)
    TWR_TRACKED_BASE(QString, cDatabase1)
    TWR_TRACKED_BASE(QString, cDatabase2)
    TWR_TRACKED_BASE(QString, cExpression)
    TWR_TRACKED_BASE(QString, cExpression1)
    TWR_TRACKED_BASE(QString, cExpression2)
    TWR_TRACKED_BASE(QString, cName)
    TWR_TRACKED_BASE(int, nOuterJoin)
    TWR_TRACKED_BASE(double, nWeight)
    void ReleaseMembers() override;

    QString m_cID;
    bool m_lChanged = false;
    xb::Value m_oCollection = xb::Value::null();
};

// --- collections -------------------------------------------------------------------------

class TWRMetaData : public TWRCustom {
    Q_OBJECT
    Q_PROPERTY(QString cMetaDataAlias MEMBER m_cMetaDataAlias)
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)
    Q_PROPERTY(QString cRecType MEMBER m_cRecType)
    Q_PROPERTY(QString cMetaDataTable MEMBER m_cMetaDataTable)
    Q_PROPERTY(QString cItemClass MEMBER m_cItemClass)
    Q_PROPERTY(QString cItemLibrary MEMBER m_cItemLibrary)
    Q_PROPERTY(int Count READ Count WRITE setCount)
    Q_PROPERTY(bool lUseCursor MEMBER m_lUseCursor)
    Q_PROPERTY(QString cDataGroup MEMBER m_cDataGroup)
    Q_PROPERTY(QString cDataGroupCursor MEMBER m_cDataGroupCursor)
    Q_PROPERTY(QString cDatabase READ cDatabase WRITE setCDatabase)
    Q_PROPERTY(bool lEvaluateExpressions MEMBER m_lEvaluateExpressions)

public:
    explicit TWRMetaData(QObject* parent = nullptr);
    ~TWRMetaData() override;

    Q_INVOKABLE virtual xb::Value AddItem(const xb::Value& tuFirst = xb::Value(),
                                          const xb::Value& tuSecond = xb::Value());
    Q_INVOKABLE virtual bool OpenMetaDataTable();
    // Item, SaveItem, GetArray, SetFilter and RemoveItem send an error of the
    // table engine through this object's Error and then give their fallback.
    Q_INVOKABLE xb::Value Item(const xb::Value& tuIndex);
    Q_INVOKABLE virtual xb::Value GetObject() { return xb::Value::null(); }
    Q_INVOKABLE void SaveItem(const xb::Value& toItem);
    Q_INVOKABLE int GetArray(const xb::Value& taArray, const xb::Value& tcFilter = xb::Value());
    Q_INVOKABLE bool SetFilter(const xb::Value& tcFilter = xb::Value());
    Q_INVOKABLE bool RemoveItem(const xb::Value& tuIndex);
    Q_INVOKABLE virtual bool GetCustomMetaData() { return true; }
    Q_INVOKABLE virtual QString GetDatabaseFilter();
    Q_INVOKABLE virtual QString GetDataGroupJoin();
    Q_INVOKABLE virtual void Init();
    void Destroy() override;

    int Count();
    void setCount(int n) { m_Count = n; }
    QString cDatabase() const { return m_cDatabase; }
    void setCDatabase(const QString& v)
    {
        m_cDatabase = v;
        m_Count = 0;
    }

    QString m_cMetaDataAlias;
    QString m_cFilter;
    QString m_cRecType;
    QString m_cMetaDataTable;
    QString m_cItemClass;
    QString m_cItemLibrary;
    int m_Count = 0;
    bool m_lUseCursor = false;
    QString m_cDataGroup;
    QString m_cDataGroupCursor;
    QString m_cDatabase;
    bool m_lEvaluateExpressions = true;

protected:
    // What SaveItem and GetArray do for the record type.
    virtual void saveItem(const xb::Value& toItem) {}
    virtual int fillArray(const xb::Value& taArray, const xb::Value& tcFilter) { return 0; }
    // Runs a public operation under the statement guard.
    template <class R, class F>
    R guarded(const char* method, R fallback, F&& body)
    {
        R result = fallback;
        guard(QString::fromLatin1(method), 0, [&] { result = body(); });
        return result;
    }
    // The collection's work area, nullptr when its alias is closed.
    xb::WorkArea* area() const;
    // Can the collection's alias not be written (a read-only file, another
    // program's index, opened for reading only)?
    bool isReadOnly() const;
    // True (and a note in the diagnostic log) when a save must write nothing.
    bool refuseSave(const QString& name);
    // The column of the data-group join: ALIAS, or OBJECTNAME for tables.
    virtual QString dataGroupColumn() const { return QStringLiteral("ALIAS"); }
    // Tags the private copy carries beyond OBJECT, ALIAS and DATABASE.
    virtual QStringList extraTags() const { return {}; }
    // Should the record be left out of positions and lists (beyond the
    // checks every record type shares)?
    virtual bool skipRecord(int recno) { return false; }

    // A column of a record: null when the dictionary lacks the column.
    xb::Value column(int recno, const char* name) const;
    QString text(int recno, const char* name) const; // trimmed
    bool logical(int recno, const char* name) const;
    double number(int recno, const char* name) const;
    // The "=" text rule, with a failing expression noted in the log.
    QString evaluated(const QString& stored, const QString& where);
    // Seek a record of the collection's type by name (a trailing "*" for the
    // first whose name begins with the rest); 0 when there is none.
    int findRecord(const QString& name);
    // The records of the type that pass the filters, in record order.
    // wholeGroup: the group name must equal cDataGroup, not begin with it.
    std::vector<int> matchingRecords(const QString& extraFilter, bool wholeGroup);
    // Sets up a found item: oCollection this collection, lChanged false.
    xb::Value handOut(const xb::Value& item);
    // Writes column values into a record (an existing one after a record
    // lock, so the save is all or nothing; a new one in one append).
    // Columns the dictionary lacks are left out. Returns false (and logs)
    // when it cannot.
    bool writeRecord(int recno, const QList<std::pair<QString, xb::Value>>& values, const QString& name);
    // The whole save of an item: refused on a read-only alias or for an
    // item without a name; the record found or inserted, then written.
    bool saveRecord(const QString& name, QString& id, const QList<std::pair<QString, xb::Value>>& values);
    // Find or insert the record of a name; 0 and a log entry when it cannot.
    int recordForSave(const QString& name, QString& id);
    QString newId() const;
    // A new item of the collection's class, not yet tied to it (for GetObject).
    xb::Value blankItem();
    // A blank item of class T for the current record, held in item; nullptr
    // when the alias is closed or at its end.
    template <class T>
    T* itemForRecord(xb::Value& item, int& recno)
    {
        xb::WorkArea* a = area();
        if (!a || atEnd())
            return nullptr;
        recno = currentRecord();
        item = blankItem();
        return qobject_cast<T*>(item.toObject());
    }
    bool atEnd() const;
    int currentRecord() const;

private:
    struct PositionCache;
    std::unique_ptr<PositionCache> m_positions;
    const std::vector<int>& positions();
    xb::Value itemOf(const xb::Value& tuIndex);
    bool setFilter(const xb::Value& tcFilter);
    bool removeItem(const xb::Value& tuIndex);
    QSet<QString> groupAliases(bool wholeGroup);
    int columnIndex(const char* name) const;
    mutable xb::WorkArea* m_area = nullptr;
    mutable int m_areaSession = 0;
    mutable quint64 m_areaGeneration = 0;
    mutable QString m_areaAlias;
    mutable QHash<const char*, int> m_columns;
};

class TWRFieldMetaData : public TWRMetaData {
    Q_OBJECT
    Q_PROPERTY(bool lSortAlpha MEMBER m_lSortAlpha)
    Q_PROPERTY(QString cAliasFilter MEMBER m_cAliasFilter)
    Q_PROPERTY(bool lAdjustOutputExpr MEMBER m_lAdjustOutputExpr)
    Q_PROPERTY(QString cCollate MEMBER m_cCollate)

public:
    explicit TWRFieldMetaData(QObject* parent = nullptr);

    Q_INVOKABLE xb::Value AddItem(const xb::Value& tcName = xb::Value(), const xb::Value& tcOther = xb::Value()) override;
    Q_INVOKABLE xb::Value GetObject() override;

    bool m_lSortAlpha = true;
    QString m_cAliasFilter;
    bool m_lAdjustOutputExpr = true;
    QString m_cCollate = QStringLiteral("GENERAL");

protected:
    void saveItem(const xb::Value& toField) override;
    int fillArray(const xb::Value& taArray, const xb::Value& tcFilter) override;
    QStringList extraTags() const override { return {QStringLiteral("REPORTABLE"), QStringLiteral("FILTERABLE")}; }
    xb::Value fieldAt(int recno);
};

class TWRCursorMetaData : public TWRMetaData {
    Q_OBJECT

public:
    explicit TWRCursorMetaData(QObject* parent = nullptr);

    Q_INVOKABLE xb::Value AddItem(const xb::Value& tcAlias = xb::Value(), const xb::Value& tuSecond = xb::Value()) override;
    Q_INVOKABLE xb::Value GetObject() override;
    // The aliases of the sub-tables of a real table; their number.
    Q_INVOKABLE int GetSubTables(const xb::Value& taArray, const QString& tcOriginal);

protected:
    void saveItem(const xb::Value& toItem) override;
    int fillArray(const xb::Value& taArray, const xb::Value& tcFilter) override;
    QString dataGroupColumn() const override { return QStringLiteral("OBJECTNAME"); }
};

class TWRRelationMetaData : public TWRMetaData {
    Q_OBJECT
    Q_PROPERTY(QString cProcessed MEMBER m_cProcessed)

public:
    explicit TWRRelationMetaData(QObject* parent = nullptr);

    // The relations that join tcMain to another table, one per other table.
    Q_INVOKABLE int GetRelated(const QString& tcMain, const xb::Value& taTables);
    // The relation between two aliases, in either order; null when none.
    Q_INVOKABLE xb::Value FindRelation(const QString& tcParent, const QString& tcChild);
    Q_INVOKABLE xb::Value AddItem(const xb::Value& tcName = xb::Value(), const xb::Value& tuSecond = xb::Value()) override;
    Q_INVOKABLE xb::Value GetObject() override;
    Q_INVOKABLE QString GetDatabaseFilter() override;

    QString m_cProcessed;

protected:
    void saveItem(const xb::Value& toItem) override;
    int fillArray(const xb::Value& taArray, const xb::Value& tcFilter) override;
    QStringList extraTags() const override { return {QStringLiteral("RELATION")}; }
    QString dataGroupColumn() const override { return QString(); }
    // A relation that names a table the dictionary does not have is left out.
    bool skipRecord(int recno) override;

private:
    int related(const QString& tcMain, const xb::Value& taTables);
    xb::Value findRelation(const QString& tcParent, const QString& tcChild);
    QSet<QString> knownTables();
    quint64 m_tablesChange = ~0ull;
    QSet<QString> m_tables;
};
