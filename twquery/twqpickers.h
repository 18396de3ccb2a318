#pragma once
// The small dialogs of the filter dialog and the condition dialog:
// TWParameters (the answers of the saved-filter dialogs), TWGetSavedFilterName
// ("Save Filter": name and description to store under), TWGetSavedFilter
// ("Select Filter": the saved filters the filter object sees) and TWGetValues
// ("Select Values": a field's distinct values, or the list its values method
// makes, several rows selectable).

#include "twquery/twqform.h"

#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/tweditbox.h"
#include "twcommon/twlists.h"

class TWParameters : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(xb::ArrayPtr aParameters MEMBER m_aParameters)

public:
    explicit TWParameters(QObject* parent = nullptr);

    xb::ArrayPtr m_aParameters;
};

// Entry n (1-based) of the aParameters of a parameter object (any object
// with that array); an empty value past its end. Setting grows the array.
xb::Value TWParameterEntry(const xb::Value& toParameters, int n);
void TWSetParameterEntry(const xb::Value& toParameters, int n, const xb::Value& v);

class TWGetSavedFilterName : public TWQForm {
    Q_OBJECT
    Q_PROPERTY(xb::Value oParameters MEMBER m_oParameters)
    Q_PROPERTY(xb::Value oCaller MEMBER m_oCaller)

public:
    explicit TWGetSavedFilterName(QWidget* parent = nullptr);

    bool Init() override;
    void ReleaseMembers() override;
    // The name box's check as the focus leaves it: false (the focus stays)
    // for the name of another saved filter the filter object sees.
    Q_INVOKABLE virtual bool ValidateName();
    Q_INVOKABLE virtual void OK();

    TWLabel* lblName;
    TWTextBox* txtName;
    TWLabel* lblDescrip;
    TWEditBox* edtDescrip;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;

    xb::Value m_oParameters = xb::Value::null();
    xb::Value m_oCaller = xb::Value::null();

private:
    void refreshOK();
    // The last name refused by ValidateName (its message was shown).
    QString m_refusedName;
};

class TWGetSavedFilter : public TWQForm {
    Q_OBJECT
    Q_PROPERTY(xb::Value oParameters MEMBER m_oParameters)

public:
    explicit TWGetSavedFilter(QWidget* parent = nullptr);

    bool Init() override;
    void ReleaseMembers() override;
    Q_INVOKABLE virtual void BuildList();
    Q_INVOKABLE virtual void OK();

    TWListBox* lstFilters;
    TWEditBox* edtDescrip;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;

    xb::Value m_oParameters = xb::Value::null();

private:
    void showDescription();
};

class TWGetValues : public TWQForm {
    Q_OBJECT
    Q_PROPERTY(bool lOK MEMBER m_lOK)
    Q_PROPERTY(QString cCursor MEMBER m_cCursor)
    Q_PROPERTY(bool lKeepAlive MEMBER m_lKeepAlive)
    Q_PROPERTY(xb::Value lstValues READ listValue)
    Q_PROPERTY(xb::Value cmdOK READ okValue)
    Q_PROPERTY(xb::Value cmdCancel READ cancelValue)

public:
    explicit TWGetValues(QWidget* parent = nullptr);
    ~TWGetValues() override;

    // Made with (tcField, tcAlias, toFilter, tcMethod, tnLength, tcExpr,
    // tlKeepAlive); refused when no values cursor results.
    bool Init() override;
    void Destroy() override;
    Q_INVOKABLE virtual void OK();

    // Escape presses OK when the caller made OK the cancel button.
    void Show(int tnStyle = 1) override;
    // The numbers (1-based) of the rows the user chose.
    QList<int> selectedRows() const;

    TWListBox* lstValues;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;

    bool m_lOK = false;
    QString m_cCursor;
    bool m_lKeepAlive = false;

private:
    xb::Value listValue() const { return xb::Value(static_cast<QObject*>(lstValues)); }
    xb::Value okValue() const { return xb::Value(static_cast<QObject*>(cmdOK)); }
    xb::Value cancelValue() const { return xb::Value(static_cast<QObject*>(cmdCancel)); }
    // Makes the values cursor; false (with the reason) when none results.
    bool makeValuesCursor(const QString& tcField, const QString& tcAlias, const QString& tcMethod, int tnLength,
                          const QString& tcExpr, QString* reason);
    bool runValuesMethod(const QString& tcField, const QString& tcAlias, const QString& tcMethod, QString* reason);
    void closeCursor();
    bool m_cursorClosed = false;
    bool m_escapeOnOK = false;
};
