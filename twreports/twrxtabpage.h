#pragma once
// TWRXTabReportOptionsPage (class library TWRXTab): the report-options page
// of cross-tab reports: orientation, left margin, header and footer, the
// filter in the header, the run's time and user, duplicate records, the
// same options next time, the pages to print and the report date. Every
// control is a property of the host form (the main reports window or a
// wizard); the page keeps nothing of its own. A cross-tab is always
// summarised, so there is no summary option.

#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/tweditbox.h"
#include "twcommon/twspinner.h"

#include <QPointer>

class TWRXTabReportOptionsPage : public TWContainer {
    Q_OBJECT

public:
    explicit TWRXTabReportOptionsPage(QWidget* parent = nullptr);

    // Shows the host's settings.
    Q_INVOKABLE void Refresh();

    // The form that holds the settings: the one set here, else the page's window.
    void setHost(QObject* host) { m_host = host; }
    QObject* host() const;

    TWLabel* lblOrientation;
    TWOptionGroup* optOrientation;
    TWLabel* lblMargin;
    TWSpinner* spnMargin;
    TWLabel* lblHeader;
    TWEditBox* edtHeader;
    TWLabel* lblFooter;
    TWEditBox* edtFooter;
    TWCheckBox* chkIncludeFilter;
    TWCheckBox* chkShowTime;
    TWCheckBox* chkShowUser;
    TWCheckBox* chkIncludeDuplicates;
    TWCheckBox* chkSameOptions;
    TWLabel* lblStartPage;
    TWSpinner* spnStartPage;
    TWLabel* lblEndPage;
    TWSpinner* spnEndPage;
    TWLabel* lblReportDate;
    TWTextBox* txtReportDate;

private:
    void set(const char16_t* property, const xb::Value& v);
    xb::Value get(const char16_t* property) const;
    // A keyword line of the host's cReportProp, set or cleared.
    void setKeyword(const QString& keyword, bool on);
    QPointer<QObject> m_host;
    bool m_filling = false;
};
