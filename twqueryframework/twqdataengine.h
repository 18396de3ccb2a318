#pragma once

#include "twreports/twrodbcengine.h"

// TWQDataEngine: the product's data engine. Customisation scripts (".tqs"
// program files) take over or follow fixed points of a run: executesql.tqs
// runs every SELECT that goes to the data, select.tqs may change a report's
// generated SELECT, setup.tqs follows the dictionary set-up, and a script
// named after the report follows the processing of its cursor.
//
// Scripts are program text, so they are taken only from folders ordinary
// users cannot change: cScriptFolder (a setting; empty by default, the data
// folder only when an administrator names it there) and then the program
// folder. A script whose file or folder can be written by the group or by
// others, or is owned by another user, is refused with an entry in the error
// log; every script that runs is noted with its path in the diagnostic log.
class TWQDataEngine : public ODBCDataEngine {
    Q_OBJECT
    Q_PROPERTY(QString cScriptFolder MEMBER m_cScriptFolder)
    // Field lists take a table's caption from the table collection when
    // captions are built with table names.
    Q_PROPERTY(bool lSelectFieldsByAliasCaption MEMBER m_lSelectFieldsByAliasCaption)

public:
    explicit TWQDataEngine(QObject* parent = nullptr);

    bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor, const QString& tcAlias) override;
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override;
    bool CreateSQLSelect() override;
    bool SetQueryProperties(const xb::Value& toFieldCollection, const xb::Value& toSortCollection = xb::Value()) override;
    // A failed generated SELECT: recorded with the error manager, then the
    // quiet text (quiet engine), the error manager's answer (developer
    // mode), or the e-mail error dialog with the report attached, after
    // which the run ends without a further message ("*"). When nobody can
    // answer, the dialog is not waited for: the error is logged and the
    // quiet text stays as the run's message.
    void HandleSQLError(const QString& tcSelect, const QString& tcReason) override;
    bool SetCollectionProperties(bool tlNoFilter = false) override;
    QString BeforeExecuteSQLSelect(const QString& tcSelect) override;
    void AfterProcessCursor(const xb::Value& toReport) override;

    // The script file of that name: the path of one that may run, else empty
    // (absent, empty, refused, or a name that would leave its folder).
    QString FindScript(const QString& tcName);
    // Runs the script with the arguments; *ok is false when there is none or
    // it failed.
    xb::Value RunScript(const QString& tcName, const QList<xb::Value>& args, bool* ok);

    QString m_cScriptFolder;
    bool m_lSelectFieldsByAliasCaption = false;

private:
    // The hooks other than executesql.tqs run only inside the application.
    static bool appExists();
    // The main window's current report as an exchange file in the
    // temporary folder; empty when there is none.
    QString exportCurrentReport();
};
