#pragma once
// The field step of the new-report wizards (class library TWReports):
// TWRFieldPage moves dictionary fields from the available list into the
// report's ordered list of fields and checks at once that the tables of
// the chosen fields can be joined; TWRFieldAndTablePage offers the fields
// of one table at a time through a table list. The page keeps no state of
// its own: it works on its host wizard (TWRWizardNew).

#include "twcommon/twcontainers.h"
#include "twcommon/twmover.h"
#include "twcommon/twwizard.h"

class QGridLayout;
class TWRWizardNew;
class TWRFieldPage;

// The page's mover: its hooks are the page's.
class TWRFieldMover : public TWMoverList {
    Q_OBJECT
public:
    explicit TWRFieldMover(TWRFieldPage* page, QWidget* parent);
    int AddAvailableFromSelected(int tnSelectedItem) override;
    void HandleChange(bool tlAdd = false, bool tlAll = false) override;
    void AfterAddItem(int tnAvailableItem, int tnNewSelectedIndex) override;

protected:
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TWRFieldPage* m_page;
};

class TWRFieldPage : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(QString cSelectedAlias MEMBER m_cSelectedAlias)
    Q_PROPERTY(bool lDisplayPropertiesButton MEMBER m_lDisplayPropertiesButton)

public:
    explicit TWRFieldPage(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void SetupFieldMover();
    Q_INVOKABLE virtual void SetupAvailableFieldMoverList(const xb::Value& toMover = xb::Value());
    Q_INVOKABLE virtual void SetupSelectedFieldMoverList(const xb::Value& toMover = xb::Value());
    Q_INVOKABLE virtual void Refresh();

    // The mover's hooks.
    virtual int putBack(int selectedRow);
    virtual void handleChange(bool adding, bool all);
    void afterAdd(int availableRow, int selectedRow);
    void moverLostFocus();

    TWRWizardNew* host() const;
    TWRFieldMover* mover() const { return oFieldMover; }
    // The selected list's shortcut menu (the page is its hook): the field
    // properties, where the page offers them.
    void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject) override;
    Q_INVOKABLE void ShowSelectedFieldProperties() { showProperties(); }

    QString m_cSelectedAlias;
    bool m_lDisplayPropertiesButton = true;
    // The join checks asked for since the page was made (for the log and tests).
    int m_joinChecks = 0;

    TWLabel* lblAvailable;
    TWLabel* lblSelected;
    TWRFieldMover* oFieldMover;
    TWCommandButton* cmdValues;
    TWCommandButton* cmdFieldProperties;

protected:
    // The dictionary's field of a key, or nullptr.
    // Held by the value: the dictionary hands out an item of its own.
    xb::Value dictionaryField(const QString& key) const;
    // The caption of a field's table.
    QString tableCaption(const QString& key) const;
    void checkJoins();
    void showProperties();
    QGridLayout* m_grid;
};

class TWRFieldAndTablePage : public TWRFieldPage {
    Q_OBJECT
public:
    explicit TWRFieldAndTablePage(QWidget* parent = nullptr);

    void SetupFieldMover() override;
    void SetupAvailableFieldMoverList(const xb::Value& toMover = xb::Value()) override;
    void Refresh() override;
    Q_INVOKABLE virtual void UIEnable(bool tlEnable);
    int putBack(int selectedRow) override;

    TWLabel* lblTables;
    TWWizardComboBox* cboTables;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void requeryTables();
    void tableChosen(int index);
};
