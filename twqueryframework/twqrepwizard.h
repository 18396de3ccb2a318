#pragma once
// TWQRepWizard (class library TWQFramework): the product's main reports
// window on TWRWizard. It names the GoldMine edition's report engine and the
// product's query engine; the application opens it hidden, hands it its
// engines and drives it for a run named on the command line.

#include "twreports/twrwizard.h"

class TWQRepWizard : public TWRWizard {
    Q_OBJECT

public:
    explicit TWQRepWizard(QObject* parent = nullptr);
};
