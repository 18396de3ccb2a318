#pragma once
// The Open Data Source dialog (form file "OPENDATA", frmOpenData): one of
// the connection manager's data sources, connected before the dialog
// closes; a data source that cannot be connected keeps it open for another
// choice. A connected choice hides the
// dialog, whose cDataSource the caller reads; Cancel releases it.

#include "twcommon/twform.h"

class QListWidget;
class TWCommandButton;
class TWCancelButton;

class TWQOpenDataForm : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cDataSource MEMBER m_cDataSource)

public:
    explicit TWQOpenDataForm(QWidget* parent = nullptr);

    // Creation arguments: the current data source value and the word for a
    // data source with an initial capital ("Database").
    bool Init() override;
    // Connects the chosen data source; the dialog closes when it worked.
    Q_INVOKABLE virtual bool SelectDataSource();

    QString m_cDataSource;
    QListWidget* lstDataSources;
    TWCommandButton* cmdOpen;
    TWCancelButton* cmdCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void choose();
    QStringList m_values;
};
