#pragma once
// TWReportInformationPage (class library TWReports): the first step page of
// the new-report wizards: the data group, the report's name and group
// (TWReportName) and its comments, all properties of the wizard (the host:
// aDataGroups, cDataGroup, lUseDataGroups, ChangeDataGroup, cComments and
// what TWReportName asks of it). A wizard that uses no data groups shows
// no data group combo: the comments take its place.

#include "twreports/twrreportname.h"

#include "twcommon/tweditbox.h"

class QGridLayout;
class TWReportInformationPage;

class TWRDataGroupCombo : public TWWizardComboBox {
    Q_OBJECT
public:
    explicit TWRDataGroupCombo(TWReportInformationPage* page);
    void Refresh() override;
    // Leaving the combo lets the host follow the data group.
    xb::Value Validation() override;

private:
    TWReportInformationPage* m_page;
};

class TWReportInformationPage : public TWContainer {
    Q_OBJECT

public:
    explicit TWReportInformationPage(QWidget* parent = nullptr);
    Q_INVOKABLE void Refresh();

    QObject* host() const { return oReportName->host(); }
    xb::Value hostValue(const char16_t* property) const { return oReportName->hostValue(property); }

    TWWizardLabel* lblGroups;
    TWRDataGroupCombo* cboDataGroups;
    TWReportName* oReportName;
    TWWizardLabel* lblComments;
    TWEditBox* edtComments;

private:
    void arrange(bool withDataGroups);
    QGridLayout* m_grid;
    int m_arranged = -1;
};
