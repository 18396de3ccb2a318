#pragma once
// GoldMineReportEngine (class library GoldMine): the report engine of the
// GoldMine edition. Reports saved while the detail tables had numbered names
// (XX2, XX3, ...) are repaired as they are loaded: their field list, sort
// list and filter name the detail tables by their current names.

#include "twreports/twrengine.h"

class GoldMineReportEngine : public TWReportEngine {
    Q_OBJECT

public:
    explicit GoldMineReportEngine(QObject* parent = nullptr);

    // Rewrites the old table names in the current reports-table record (only
    // the memos that change are written), then the inherited loading.
    bool LoadReportProperties() override;
};
