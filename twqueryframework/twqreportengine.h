#pragma once
// TWQReportEngine (class library TWQFramework): the product's report engine,
// whose field collections are the product's (TWQFieldCollection).

#include "twreports/twrengine.h"

class TWQReportEngine : public TWReportEngine {
    Q_OBJECT
public:
    explicit TWQReportEngine(QObject* parent = nullptr);
};
