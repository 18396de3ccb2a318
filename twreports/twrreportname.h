#pragma once
// The report name and group controls (class library TWReports), placed on
// a host form (a new-report wizard or the Copy Report dialog) whose
// cReportName, cGroupName, aGroups, cCaption, oWizardObject, oMessage and
// oUtility they work on.
//
// TWRReportNameTextBox filters every typed key through a valid-character
// rule: an expression in which "<Key>" stands for the typed character.
// TWReportName is the name box (characters that cannot stand in a report
// name refused as typed; a name another report has refused on leaving) and
// the editable combo of report groups (a typed path that is no group yet
// becomes one new last item; "/" cannot be typed).

#include "twcommon/twwizard.h"

class TWRReportNameTextBox : public TWWizardTextBox {
    Q_OBJECT
    Q_PROPERTY(bool lAudibleAlert MEMBER m_lAudibleAlert)
    Q_PROPERTY(QString cCharValid MEMBER m_cCharValid)
    Q_PROPERTY(bool lFirstCharDiff MEMBER m_lFirstCharDiff)
    Q_PROPERTY(QString cFirstCharValid MEMBER m_cFirstCharValid)

public:
    explicit TWRReportNameTextBox(QWidget* parent = nullptr);
    // Whether the typed character satisfies the rule.
    Q_INVOKABLE bool ValidChar(int tnKeyCode, int tnShiftAltCtrl, const QString& tcRule);
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;
    // The character the key types ("" for a key that types none).
    std::function<QString()> typedText;

    bool m_lAudibleAlert = true;
    QString m_cCharValid;
    bool m_lFirstCharDiff = false;
    QString m_cFirstCharValid;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString m_typed;
};

class TWReportName;

class TWRReportNameBox : public TWRReportNameTextBox {
    Q_OBJECT
public:
    explicit TWRReportNameBox(TWReportName* owner);
    xb::Value Validation() override;
    // The text shown was refused when the box was last left.
    bool refused() const { return !m_refused.isNull() && m_refused == text(); }

private:
    QString m_refused;
};

class TWRReportGroupCombo : public TWWizardComboBox {
    Q_OBJECT
public:
    explicit TWRReportGroupCombo(TWReportName* owner);
    void Refresh() override;
    void InteractiveChange() override;
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;

private:
    TWReportName* m_owner;
};

class TWReportName : public TWWizardContainer {
    Q_OBJECT

public:
    explicit TWReportName(QWidget* parent = nullptr);
    // The name box's length from the report engine; the groups of the host.
    Q_INVOKABLE void Refresh();

    // The host form: the window the control sits on.
    QObject* host() const;
    xb::Value hostValue(const char16_t* property) const;
    // The host's steps (a wizard) or its controls (a dialog) follow a change.
    void refreshHost() const;
    // The error sound through the host's utility object.
    void errorSound() const;

    TWWizardLabel* lblDesc;
    TWRReportNameBox* txtDescName;
    TWWizardLabel* lblGroups;
    TWRReportGroupCombo* cboGroups;
};
