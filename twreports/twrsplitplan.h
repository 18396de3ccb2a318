#pragma once
// The per-table path's table list: what PerformQuery works out before it
// chooses the path, and what the per-table path then runs (twrdatasplit.cpp).

#include "twreports/twrdataengine.h"

#include <QList>
#include <QString>

struct TWDataEngine::SplitPlan {
    struct Row {
        QString alias;
        QString fields;
        QString server, local;
        int serverOpen = 0, serverClose = 0, localOpen = 0, localClose = 0;
        QString cursor;
        QString sourceFilter; // the local filter given to the source as well
    };
    QString select;    // as given
    QString statement; // the conditions with expression values carry the values
    QString selectList;
    QString clause;    // "distinct", "top N [percent]" or empty
    QList<Row> rows;   // the main table first
    bool deferred = false;

    bool hasLocalFilter() const
    {
        for (const Row& r : rows)
            if (!r.local.isEmpty())
                return true;
        return false;
    }
};
