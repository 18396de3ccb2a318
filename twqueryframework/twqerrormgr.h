#pragma once
// TWQErrorMgr (class library TWQFramework): the product's error manager. It
// shows the error dialog with the e-mail button, fills it with the
// product's version and the user's contact details, and adds the folders
// and the data source in use to the variable listing of the log.

#include "libs/twerrormgr.h"

class TWQErrorMgr : public TWErrorMgr {
    Q_OBJECT

public:
    explicit TWQErrorMgr(QObject* parent = nullptr);

    void SetDialogProperties(const xb::Value& toDialog) override;
    QString GetMemVars() override;
};
