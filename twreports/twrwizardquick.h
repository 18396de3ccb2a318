/*
 * Declares the window that collects the user's choices for a quick report, as a layer over
 * TWRWizardNew. The base's step and finish hooks are overridden here, so control enters mostly
 * through virtual calls, while the Q_INVOKABLE methods can also be called by name through the
 * meta-object. Text and flag settings live in public fields that double as Qt properties, and the
 * page controls are public pointers, so the step methods and outside callers work on the same
 * state.
 */
#pragma once
// TWRWizardQuick (class library TWReports): the five-step wizard in which a
// user makes or changes a quick report: report information, options,
// fields, filter and sort. It gives each chosen field its column defaults,
// opens the field properties dialog, keeps the group fields first in the
// sort order and previews the report as defined so far.

#include "twreports/twrwizardnew.h"

// The page types are only forward declared, so a source file that uses their members must include
// their own headers.
class TWRFieldPage;
class TWRFilterPage;
class TWRSortPage;
class TWReportInformationPage;
class TWRReportOptions;
class TWSelectFont;

// The MEMBER properties read and write the fields directly. No setter runs on a write, so nothing
// on an open page follows such a change by itself.
class TWRWizardQuick : public TWRWizardNew {
    Q_OBJECT
    Q_PROPERTY(QString cSortPageClass MEMBER m_cSortPageClass)
    Q_PROPERTY(QString cSortPageLibrary MEMBER m_cSortPageLibrary)
    Q_PROPERTY(bool lSummary MEMBER m_lSummary)
    Q_PROPERTY(bool lAllowLayout MEMBER m_lAllowLayout)
    Q_PROPERTY(bool lAllowEditSQLSelect MEMBER m_lAllowEditSQLSelect)
    Q_PROPERTY(bool lAdvanceCurrent MEMBER m_lAdvanceCurrent)
    Q_PROPERTY(QString cResourceFileName MEMBER m_cResourceFileName)
    Q_PROPERTY(QString cToolMenu MEMBER m_cToolMenu)
    Q_PROPERTY(QString cSQLSelectCommand MEMBER m_cSQLSelectCommand)
    Q_PROPERTY(QString cGroupString MEMBER m_cGroupString)
    Q_PROPERTY(xb::Value oFieldPage READ fieldPageObject)

public:
    explicit TWRWizardQuick(QWidget* parent = nullptr);

    bool Init() override;
    Q_INVOKABLE int AddGroupsToSortCollection(const xb::Value& toFieldsCollection, const xb::Value& toSortCollection);
    Q_INVOKABLE void CleanupTempFRX();
    bool ChangeDataGroup() override;
    void GetNewWizardProperties() override;
    void SetupSteps() override;
    bool StepDone(int tnStep) override;
    void StepSelected(int tnStep) override;
    // The default style comes from the static type of the pointer used, not from the override that
    // runs, so a redeclaration should keep the same value.
    void Show(int tnStyle = 1) override;
    void RunPreviewReport() override;
    void ShowFieldProperties(const xb::Value& toMover) override;
    void FillFieldCollection(const xb::Value& toMover) override;
    void SetNewWizardProperties(const QString& tcMode, const xb::Value& toWizardForm) override;
    void RemoveSortableFields() override;
    Q_INVOKABLE void CheckWidth(const xb::Value& toField);
    bool Finish() override;
    void Cancel() override;
    void ReleaseMembers() override;

    // The advanced layout and the custom SELECT (twrwizardadvance.cpp).
    Q_INVOKABLE void Customize();
    Q_INVOKABLE void SetSQLSelectCommand();
    Q_INVOKABLE QString CreateSQLSelectString();
    Q_INVOKABLE bool EditAdvanceLayout();
    // The mover may be left out; the method then receives an empty Value.
    Q_INVOKABLE void DeleteAdvanceLayout(const xb::Value& toMover = xb::Value());

    // Getter behind the oFieldPage property, which has no WRITE part: callers can reach the page
    // through it but can't replace it.
    xb::Value fieldPageObject() const;

    QString m_cSortPageClass = QStringLiteral("TWRSortPage");
    QString m_cSortPageLibrary = QStringLiteral("TWReports");
    bool m_lSummary = false;
    bool m_lAllowLayout = false;
    bool m_lAllowEditSQLSelect = false;
    bool m_lAdvanceCurrent = false;
    QString m_cResourceFileName;
    QString m_cToolMenu;
    QString m_cSQLSelectCommand;
    QString m_cGroupString;

    TWReportInformationPage* oInformationPage;
    TWWizardCheckBox* chkAllowFilter;
    TWWizardCheckBox* chkAllowSort;
    TWWizardCheckBox* chkAllowEditorDelete;
    TWWizardCheckBox* chkPublic;
    TWSelectFont* cntFont;
    TWRReportOptions* oReportOptions;
    TWWizardCheckBox* chkSummary;
    TWWizardLabel* lblFields;
    TWRFieldPage* oFieldPage;
    TWWizardCheckBox* chkAdvanceLayout;
    TWWizardCommandButton* cmdAdvanceEdit;
    TWWizardCommandButton* cmdShowSQL;
    TWWizardLabel* lblFilter;
    TWRFilterPage* oFilterPage;
    TWWizardLabel* lblSort;
    TWRSortPage* oSortPage;
    TWWizardLabel* lblGroupString;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void connectAdvanceControls();
    void advanceLayoutToggled(bool ticked);
    void refreshPageControls();
    bool m_cancelled = false;
};
