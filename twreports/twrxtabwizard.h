#pragma once
// TWRXTabWizard (class library TWRXTab): the five-step wizard in which a
// user makes or changes a cross-tab report: report information, options,
// fields, layout and filter. On the layout step the fields chosen are
// dragged from the available list into the row, column and data lists
// (TWRXTabField); a field's role is its nGroup (2 row, 3 column, 0 data,
// -1 in no list) and its summary its cTotalType. Only placed fields reach
// the report: row fields first, then the column field, then the data
// fields, numbered in that order.

#include "twreports/twrwizardnew.h"

#include <QPointer>

class TWRFieldPage;
class TWRFilterPage;
class TWReportInformationPage;
class TWRReportOptions;
class TWRXTabWizard;
class TWSelectFont;
class QFrame;

// One role list of the layout step. Its rows are (caption shown, the
// report field itself, the field's nOrder when the row was made).
class TWRXTabField : public TWListBox {
    Q_OBJECT
    Q_PROPERTY(QString cAssignedFormProperty MEMBER m_cAssignedFormProperty)
    Q_PROPERTY(int nGroup MEMBER m_nGroup)
    Q_PROPERTY(int nCount MEMBER m_nCount)

public:
    TWRXTabField(TWRXTabWizard* wizard, const QString& name, const QString& property, int group,
                 QWidget* parent = nullptr);

    Q_INVOKABLE void AddToListArray(const xb::Value& toField);
    Q_INVOKABLE int FillXTabCollection(const xb::Value& toFieldsCollection, int tnOrder);
    Q_INVOKABLE void RemoveItemFromList(const QString& tcItem);
    Q_INVOKABLE void SetupListBox();
    Q_INVOKABLE bool AllowAdd(const xb::Value& toSource);
    Q_INVOKABLE void AdjustField(const xb::Value& toField);
    Q_INVOKABLE void DragDrop(const xb::Value& toSource);
    Q_INVOKABLE void DblClick();
    void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject) override;
    Q_INVOKABLE bool KeyPress(int tnKeyCode, int tnShiftAltCtrl);

    // The role key of the list: STR_ROW, STR_COLUMN or STR_DATA.
    QString roleKey() const;
    // The captions and fields shown, in list order.
    QStringList captions() const;
    TWRField* fieldAt(int row) const;
    // The field of the selected row, or nullptr.
    TWRField* selectedField() const;

    QString m_cAssignedFormProperty;
    int m_nGroup = 0;
    int m_nCount = 0;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    struct Row {
        QString caption;
        xb::Value field;
        int order = 0;
    };
    void redisplay();
    QList<Row> m_rows;
    TWRXTabWizard* m_wizard;
};

class TWRXTabWizard : public TWRWizardNew {
    Q_OBJECT
    Q_PROPERTY(xb::Value oXTabFieldsCollection MEMBER m_oXTabFieldsCollection)
    Q_PROPERTY(xb::Value oRow READ rowList)
    Q_PROPERTY(xb::Value oColumn READ columnList)
    Q_PROPERTY(xb::Value oDataList READ dataList)
    Q_PROPERTY(QString cXTabField MEMBER m_cXTabField)
    Q_PROPERTY(QString cDragIcon MEMBER m_cDragIcon)
    Q_PROPERTY(QString cNoDropIcon MEMBER m_cNoDropIcon)
    Q_PROPERTY(int nDragThreshold MEMBER m_nDragThreshold)
    Q_PROPERTY(int nMouseX MEMBER m_nMouseX)
    Q_PROPERTY(int nMouseY MEMBER m_nMouseY)
    Q_PROPERTY(xb::Value oFieldPage READ fieldPageObject)
    Q_PROPERTY(int nSelectedFields READ selectedFieldCount)
    Q_PROPERTY(bool lRolesFilled READ rolesFilled)

public:
    explicit TWRXTabWizard(QWidget* parent = nullptr);

    bool Init() override;
    Q_INVOKABLE void FillXTabCollection();
    Q_INVOKABLE void SelectField(const QString& tcName);
    QString GetFieldsFilter(const QString& tcAlias) override;
    void GetNewWizardProperties() override;
    void RunPreviewReport() override;
    void SetNewWizardProperties(const QString& tcMode, const xb::Value& toWizardForm) override;
    void FillFieldCollection(const xb::Value& toMover) override;
    void Show(int tnStyle = 1) override;
    Q_INVOKABLE void CheckWidth(const xb::Value& toField);
    bool StepDone(int tnStep) override;
    void StepSelected(int tnStep) override;
    void SetupSteps() override;
    // The field page calls it with its mover; the role lists with a field
    // and the role key.
    void ShowFieldProperties(const xb::Value& toMover) override;
    Q_INVOKABLE void ShowFieldProperties(const xb::Value& toField, const QString& tcType);
    void ReleaseMembers() override;

    // The layout step's lists.
    void refillAvailable();
    // A drop of the selected row of source on target (a role list or the
    // available list), as the mouse gives it.
    void drop(QWidget* source, QWidget* target);
    // Whether target would take a drag from source (the drop cursor).
    bool acceptsDrop(QWidget* source, QWidget* target) const;
    TWRXTabField* roleList(const QString& name) const;
    TWRFieldCollection* xtabFields() const;
    // The dictionary's field of a report field (the value holds it).
    xb::Value dictionaryField(const TWRField* field) const;
    // The dictionary caption of a report field.
    QString dictionaryCaption(const TWRField* field) const;

    xb::Value rowList() const { return xb::Value(static_cast<QObject*>(lstRow)); }
    xb::Value columnList() const { return xb::Value(static_cast<QObject*>(lstColumn)); }
    xb::Value dataList() const { return xb::Value(static_cast<QObject*>(lstData)); }
    xb::Value fieldPageObject() const;

    xb::Value m_oXTabFieldsCollection = xb::Value::null();
    QString m_cXTabField;
    QString m_cDragIcon = QStringLiteral("dragmove.cur");
    QString m_cNoDropIcon = QStringLiteral("nodrop01.cur");
    int m_nDragThreshold = 4;
    int m_nMouseX = 0;
    int m_nMouseY = 0;

    TWReportInformationPage* oInformationPage;
    TWWizardCheckBox* chkAllowFilter;
    TWWizardCheckBox* chkPublic;
    TWWizardCheckBox* chkAllowEditOrDelete;
    TWRReportOptions* oReportOptions;
    TWSelectFont* cntFont;
    TWWizardLabel* lblFieldsDescription;
    TWRFieldPage* oFieldPage;
    TWLabel* lblAvailable;
    TWListBox* lstFields;
    TWLabel* lblRow;
    TWRXTabField* lstRow;
    TWLabel* lblColumn;
    TWRXTabField* lstColumn;
    TWLabel* lblData;
    TWRXTabField* lstData;
    QFrame* shpFields;
    TWWizardLabel* lblFields;
    TWWizardCommandButton* cmdFieldProperties;
    TWWizardLabel* lblFilter;
    TWRFilterPage* oFilterPage;

    int selectedFieldCount() const;
    // Each of the three role lists holds a field.
    bool rolesFilled() const;

private:
    void refreshPageControls();
};
