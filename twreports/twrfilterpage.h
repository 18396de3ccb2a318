#pragma once
// TWRFilterPage (class library TWReports): the filter page of the main
// reports window and of the new-report wizards. "Filter..." opens the
// query engine's filter dialog over every table; the box below shows the
// filter as the query engine describes it (read-only, no text cursor). A
// filter that changed clears the form's data environment, so the next run
// fetches the data again.

#include "twcommon/twwizard.h"

class TWRFilterEditBox : public TWWizardEditBox {
    Q_OBJECT
public:
    explicit TWRFilterEditBox(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

class TWRFilterPage : public TWWizardContainer {
    Q_OBJECT

public:
    explicit TWRFilterPage(QWidget* parent = nullptr);

    // The Filter... button: the filter dialog, then the form follows it.
    Q_INVOKABLE void FilterClick();
    // Shows the query engine's filter description.
    Q_INVOKABLE void Refresh();

    TWWizardCommandButton* cmdFilter;
    TWRFilterEditBox* edtFilter;
};
