#pragma once
// TWRLabelOptionsPage (class library TWRLabel): the report-options page of
// label reports, on which the user picks the label style from the label
// styles table. The chosen style goes into the host form's cReportProp as
// its seven lines; the check box is the host's lStoreLastOptions.

#include "twreports/twrfrx.h"

#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/twlists.h"

#include <QPointer>

class TWRLabelOptionsPage;

// cboLabelStyle: the label styles, eight columns a row (the shown text,
// then name, columns, spacing, left margin, width, height, top margin).
class TWRLabelStyleCombo : public TWComboBox {
    Q_OBJECT
public:
    explicit TWRLabelStyleCombo(TWRLabelOptionsPage* page);
    // Reads every style of the table, ordered by the shown text.
    void initHook() override;
    // Selects the style the host's cReportProp names; none when it names none.
    void Refresh() override;
    // The chosen style becomes the host's cReportProp.
    void InteractiveChange() override;

    QList<TWLabelStyle> styles;

private:
    TWRLabelOptionsPage* m_page;
};

class TWRLabelOptionsPage : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(QString cLabelsTable MEMBER m_cLabelsTable)

public:
    explicit TWRLabelOptionsPage(QWidget* parent = nullptr);

    void initHook() override;
    Q_INVOKABLE void Refresh();

    // The form that offers cReportProp and lStoreLastOptions: the one set
    // here, else the page's window.
    void setHost(QObject* host) { m_host = host; }
    QObject* host() const;

    // The label styles table, found like any table: as named, then on the
    // table search path.
    QString m_cLabelsTable = QStringLiteral("LABELS.DBF");

    TWLabel* lblLabelStyle;
    TWRLabelStyleCombo* cboLabelStyle;
    TWCheckBox* txtLastOptions;

private:
    QPointer<QObject> m_host;
};
