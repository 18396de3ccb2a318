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
};
