#pragma once
// The Create/Update GoldMine Group dialog (form file "GetGroup",
// frmCreateGroup): the name of one of the user's GoldMine groups, or a new
// one typed, and its code. The names come from the cursor CONTGRPS (column
// REF) that the caller has open; the dialog hands name and code back as
// they were typed (putting them into SQL and DDE safely is the caller's).

#include "twcommon/twform.h"

class QComboBox;
class TWLabel;
class TWOKButton;
class TWCancelButton;
class TWTextBox;

class MyCreateGroupForm : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(bool lOK MEMBER m_lOK)
    Q_PROPERTY(QString cGroup MEMBER m_cGroup)
    Q_PROPERTY(QString cCode MEMBER m_cCode)

public:
    explicit MyCreateGroupForm(QWidget* parent = nullptr);
    bool Init() override;
    // The group box was left: a typed name joins the list, OK follows it.
    Q_INVOKABLE void GroupLeft();
    Q_INVOKABLE void OKClick();

    bool m_lOK = false;
    QString m_cGroup;
    QString m_cCode;

    TWLabel* lblGroup;
    // An editable list whose typed names join it (not a data control: it
    // is bound to nothing, the dialog reads it).
    QComboBox* cboGroup;
    TWLabel* lblCode;
    TWTextBox* txtCode;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
};
