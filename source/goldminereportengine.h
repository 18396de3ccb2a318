#pragma once
// GoldMineReportEngine (class library GoldMine): the report engine of the
// GoldMine edition. Reports saved while the detail tables had numbered names
// (XX2, XX3, ...) are repaired as they are loaded: their field list, sort
// list and filter name the detail tables by their current names. It is the
// product's report engine otherwise, and the application's (MyApplication
// names it), so the repair applies to every report the program loads.

#include "twqueryframework/twqreportengine.h"

class GoldMineReportEngine : public TWQReportEngine {
    Q_OBJECT

public:
    explicit GoldMineReportEngine(QObject* parent = nullptr);

    // Rewrites the old table names in the current reports-table record (only
    // the memos that change are written), then the inherited loading.
    bool LoadReportProperties() override;
};
