#pragma once
// GoldMineDataEngine (class library GoldMine): the GoldMine edition's data
// engine. Here it carries the Tools-menu commands that tie the program into
// a running GoldMine: a GoldMine group from the selected report's contacts
// and GoldMine File-menu entries.

#include "twreports/twrdataengine.h"

class GoldMineDataEngine : public TWDataEngine {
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
};
