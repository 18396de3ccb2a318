#pragma once
// The product's login dialogs (class library TWQFramework): TWQLoginForm
// remembers the last user name typed; TWQLoginFormDataSource, the dialog the
// product shows, also picks the data source and connects to it before it
// closes, so that a user who gets past it is logged in and connected.

#include "libs/twloginform.h"

class QComboBox;
class TWHelpButton;

class TWQLoginForm : public TWLoginForm {
    Q_OBJECT

public:
    explicit TWQLoginForm(QWidget* parent = nullptr);

    // The base's, then the user-name box filled with the name last typed.
    bool Init() override;
    // The name in the box is remembered, whatever ended the dialog.
    void ReleaseMembers() override;

    TWHelpButton* cmdHelp;

protected:
    // The focus starts in the password box when a name is there.
    void showEvent(QShowEvent* e) override;
};

class TWQLoginFormDataSource : public TWQLoginForm {
    Q_OBJECT

public:
    explicit TWQLoginFormDataSource(QWidget* parent = nullptr);

    // The data sources of oConnection, the one used last preselected.
    bool Init() override;
    // A valid login connects the chosen data source before the dialog hides.
    void OKClick() override;
    // The data-source value of the selected row.
    QString selectedDataSource() const;

    TWLabel* lblDataSource;
    // Rows kept by the dialog (description shown, value aside).
    QComboBox* cboDataSource;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QStringList m_values;
};
