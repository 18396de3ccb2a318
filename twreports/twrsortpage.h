#pragma once
// TWRSortPage (class library TWReports): the wizard page on which the user
// picks the report's sort fields and the direction of each. Group columns
// always sort first and are not offered here; the page names them in a
// sentence it writes into the host's cGroupString. The page edits the host
// form's sort collection (the main reports window or a new-report wizard),
// reached by property and method names.

#include "twcommon/twctrls.h"
#include "twcommon/twmover.h"
#include "twcommon/twwizard.h"

#include "platform/runtime/array.h"

class TWRSortPage;

class TWRSortMover : public TWMoverList {
    Q_OBJECT
public:
    explicit TWRSortMover(TWRSortPage* page, QWidget* parent);
    void HandleChange(bool tlAdd = false, bool tlAll = false) override;
    void AfterAddItem(int tnAvailableItem, int tnNewSelectedIndex) override;

private:
    TWRSortPage* m_page;
};

class TWRSortPage : public TWWizardContainer {
    Q_OBJECT
    Q_PROPERTY(xb::ArrayPtr aSortableFields MEMBER m_aSortableFields)
    Q_PROPERTY(xb::ArrayPtr aGroupFields MEMBER m_aGroupFields)

public:
    explicit TWRSortPage(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void SetupSortMover();
    Q_INVOKABLE virtual void FillSortCollection();
    Q_INVOKABLE virtual bool GetAllSortFields();
    Q_INVOKABLE virtual void SetupAvailableSortMoverList();
    Q_INVOKABLE virtual void SetupSelectedSortMoverList();
    Q_INVOKABLE virtual void CreateGroupString();
    Q_INVOKABLE virtual void Refresh();

    void handleChange(bool adding);
    void afterAdd(int availableRow, int selectedRow);
    // The form whose sort collection the page edits.
    QObject* host() const;
    // True once the page was shown (its lists then hold the sort).
    bool wasShown() const { return m_shown; }

    xb::ArrayPtr m_aSortableFields;
    xb::ArrayPtr m_aGroupFields;

    TWLabel* lblAvailable;
    TWLabel* lblSelected;
    TWRSortMover* oSortMover;
    TWCheckBoxGraphical* chkAsc;
    TWCheckBoxGraphical* chkDesc;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QObject* hostObject(const char16_t* name) const;
    // Held by the value: the dictionary hands out an item of its own.
    xb::Value dictionaryField(const QString& key) const;
    void setAscending(bool on);
    bool m_setting = false;
    bool m_shown = false;
};
