#pragma once
// TWQRepWizard (class library TWQFramework): the product's main reports
// window on TWRWizard, the window the program opens after the login. It
// limits the reports to the data groups of the GoldMine database in use,
// imports the shipped exchange files on a first run, shows the data source
// in its status bar, gives layout and SQL editing to advanced users only,
// and ends the program when it closes.

#include "twreports/twrwizard.h"

class TWQRepWizard : public TWRWizard {
    Q_OBJECT
    Q_PROPERTY(QString cDateFormat MEMBER m_cDateFormat)

public:
    explicit TWQRepWizard(QWidget* parent = nullptr);

    bool Init() override;
    void Show(int tnStyle = 0) override;
    void Activate() override;
    void FilterReportsOnDataGroups() override { FilterReportsOnDataGroups(xb::Value()); }
    Q_INVOKABLE virtual void FilterReportsOnDataGroups(const xb::Value& tlNoReloadTree);
    void SetDateFormat(const QString& tcFormat) override;
    void ShowDataSource(const xb::Value& toStatusBar = xb::Value(), const xb::Value& tcDataSource = xb::Value()) override;
    Q_INVOKABLE virtual void AfterAdvanceEdit();
    // The reports of the shipped exchange files in the data folder's
    // "reports" folder, when the reports table holds none. The number
    // imported; the names of the files that failed in failed.
    int importShippedReports(QStringList* failed = nullptr);

    QString m_cDateFormat;

protected:
    void ReleaseMembers() override;
};
