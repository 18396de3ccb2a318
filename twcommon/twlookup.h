#pragma once
// Choosing a record of a lookup table (class library TWCCtrls): the lookup
// box (what is typed is sought on a tag; one match is taken, several or the
// magnifier open a pick list, none offers re-entering, listing, adding or
// editing), the pick-list grid (whole rows, incremental search on the
// current order, headers that set the order) and the "Select Record"
// dialog, which opens the table read-only in a data session of its own.
// TWPickList is that dialog with the lookup box's calling interface.

#include "twcommon/twbutton.h"
#include "twcommon/twcombos.h"
#include "twcommon/twcontainers.h"
#include "twcommon/twform.h"
#include "twcommon/twgrid.h"

class TWPickListGrid : public TWGrid {
    Q_OBJECT
    Q_PROPERTY(QString cSearchString READ cSearchString)
    Q_PROPERTY(double nKeyTime READ nKeyTime WRITE setNKeyTime)
    Q_PROPERTY(double nSearchInterval READ nSearchInterval WRITE setNSearchInterval)

public:
    explicit TWPickListGrid(QWidget* parent = nullptr);

    void SetupColumns() override;
    Q_INVOKABLE virtual bool KeyPress(int tnKeyCode, int tnShiftAltCtrl);
    void Refresh() override;
    // The rows again from the record source, the current record selected.
    void loadRows();
    // The record of the selected row (0 for none).
    int currentRecord() const;
    // Columns and rows fitted to their content; the width they need, which
    // becomes the grid's minimum width.
    int fitWidth();

    QString cSearchString() const { return m_search.m_cSearchString; }
    double nKeyTime() const { return m_search.m_nKeyTime; }
    void setNKeyTime(double t) { m_search.m_nKeyTime = t; }
    double nSearchInterval() const { return m_search.m_nInterval; }
    void setNSearchInterval(double s) { m_search.m_nInterval = s; }
    int m_session = 0;

signals:
    void chosen();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    xb::WorkArea* area() const;
    void selectCurrent();
    void headerClicked(int column);
    QStringList m_tags; // the order each column's header sets (empty: none)
    TWIncrementalSearch m_search;
    bool m_loading = false;
};

class TWPickListForm : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cReturn MEMBER m_cReturn)
    Q_PROPERTY(QString cSelected MEMBER m_cSelected)

public:
    explicit TWPickListForm(QWidget* parent = nullptr);
    ~TWPickListForm() override;

    // Opens the table and sets the dialog up; false (the dialog is not made)
    // when no table could be opened.
    Q_INVOKABLE bool InitPickList(const QString& tcTable, const QString& tcOrder, const xb::ArrayPtr& taColumns,
                                  const QString& tcReturn, const xb::Value& tuInitialValue, const QString& tcCaption,
                                  const QString& tcFilter);
    bool Init() override;
    void Show(int tnStyle = 1) override;
    Q_INVOKABLE virtual void SelectRecord();

    QString m_cReturn;
    QString m_cSelected;
    TWPickListGrid* grdPickList;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;
    int DataSessionId() const { return m_session; }

protected:
    // The expression's value on the record of the selected row; false when there is none.
    bool evaluateOnChosen(const QString& expression, xb::Value* value);
    QString m_alias;
    int m_session = 0;
};

class TWPickList : public TWPickListForm {
    Q_OBJECT
    Q_PROPERTY(bool lSelected MEMBER m_lSelected)
    Q_PROPERTY(xb::Value uKeyValue MEMBER m_uKeyValue)

public:
    explicit TWPickList(QWidget* parent = nullptr);
    // (table, columns, caption, key expression, typed text, tag, filter).
    bool Init() override;
    void SelectRecord() override;

    bool m_lSelected = false;
    xb::Value m_uKeyValue;

private:
    QString m_keyExpression;
};

class TWLookup : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(xb::Value Value MEMBER m_value)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(QString cTag MEMBER m_cTag)
    Q_PROPERTY(QString cSeekExpression MEMBER m_cSeekExpression)
    Q_PROPERTY(QString cReturnExpression MEMBER m_cReturnExpression)
    Q_PROPERTY(QString cControlSource MEMBER m_cControlSource)
    Q_PROPERTY(QString cLookupOptions MEMBER m_cLookupOptions)
    Q_PROPERTY(bool lDisplayDuplicates MEMBER m_lDisplayDuplicates)
    Q_PROPERTY(QString cPickListClass MEMBER m_cPickListClass)
    Q_PROPERTY(QString cPickListLibrary MEMBER m_cPickListLibrary)
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)
    Q_PROPERTY(bool lAdded MEMBER m_lAdded)
    Q_PROPERTY(xb::ArrayPtr aColumns MEMBER m_aColumns)

public:
    explicit TWLookup(QWidget* parent = nullptr);

    Q_INVOKABLE bool LookupValue(const QString& tcOptions);
    Q_INVOKABLE bool DisplayPickList(const QString& tcSeek);
    Q_INVOKABLE void UpdateValue();
    Q_INVOKABLE virtual void Refresh();
    Q_INVOKABLE virtual void LookupFound() {}
    Q_INVOKABLE virtual void ChangeExistingValue() {}
    Q_INVOKABLE virtual bool AddNewValue() { return true; }
    void initHook() override;

    xb::Value m_value = xb::Value(QString());
    QString m_cAlias;
    QString m_cTag;
    QString m_cSeekExpression = QStringLiteral("trim(Value)");
    QString m_cReturnExpression;
    QString m_cLookupOptions = QStringLiteral("LA");
    bool m_lDisplayDuplicates = true;
    QString m_cPickListClass = QStringLiteral("TWPickList");
    QString m_cPickListLibrary = QStringLiteral("TWForms");
    QString m_cCaption;
    QString m_cFilter;
    bool m_lAdded = false;
    xb::ArrayPtr m_aColumns;

    TWTextBox* txtLookup;
    TWPictureButton* cmdPickList;

private:
    // The lookup on leaving the box: a refused value keeps the focus.
    bool validateTyped();
    void accepted();
    xb::Value returnValue();
    // The text typed, and the lookup table.
    QString typed() const;
    xb::WorkArea* lookupArea() const;
};
