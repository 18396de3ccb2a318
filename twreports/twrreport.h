/*
 * Declares the settings of a report run and the steps a subclass can replace. A caller fills the
 * members, directly or by property name, and calls RunReport, which uses m_cOutput to choose
 * between printing, a file and e-mail. Writers are named by class and library texts and made at
 * run time, so a further kind of output needs a registered class and no change to this one. The
 * reason for a failed writer comes back in the inherited m_cErrorMessage.
 */
#pragma once
// The report object base (class library twreports): TWReport holds the run
// settings of one saved report, is driven through its hooks while the data
// set is built, and sends the prepared report to the preview, the printer,
// a file writer or the e-mail writer. TWReportCollection keeps the loaded
// report objects of the report engine.

#include "twreports/twrcustom.h"

#include "twcommon/twcollection.h"

#include <QDate>

// The properties are bound straight to the members, so setting one by name has no range check and
// no side effect, in contrast to the records of a report definition. Values are judged only when a
// run uses them.
class TWReport : public TWRCustom {
    Q_OBJECT
    Q_CLASSINFO("xbSideEffectFree", "GetReportHeader GetReportFooter")
    Q_PROPERTY(xb::Value dReportDate MEMBER m_dReportDate)
    Q_PROPERTY(QString cHeader MEMBER m_cHeader)
    Q_PROPERTY(QString cFooter MEMBER m_cFooter)
    Q_PROPERTY(int nMargin MEMBER m_nMargin)
    Q_PROPERTY(QString cReportFileName MEMBER m_cReportFileName)
    Q_PROPERTY(QString cOutputFileName MEMBER m_cOutputFileName)
    Q_PROPERTY(QString cOutput MEMBER m_cOutput)
    Q_PROPERTY(QString cCursor MEMBER m_cCursor)
    Q_PROPERTY(QString cFontName MEMBER m_cFontName)
    Q_PROPERTY(int nFontSize MEMBER m_nFontSize)
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER m_oFieldsCollection)
    Q_PROPERTY(QString cOutputClass MEMBER m_cOutputClass)
    Q_PROPERTY(QString cOutputLibrary MEMBER m_cOutputLibrary)
    Q_PROPERTY(QString cDisplay MEMBER m_cDisplay)
    Q_PROPERTY(QString cReportOptionPageClass MEMBER m_cReportOptionPageClass)
    Q_PROPERTY(QString cReportOptionPageLibrary MEMBER m_cReportOptionPageLibrary)
    Q_PROPERTY(bool lQuiet MEMBER m_lQuiet)
    Q_PROPERTY(QString cGroupName MEMBER m_cGroupName)
    Q_PROPERTY(bool lUsePrinterPrompt MEMBER m_lUsePrinterPrompt)
    Q_PROPERTY(bool lUsePrinter MEMBER m_lUsePrinter)
    Q_PROPERTY(int nStartPage MEMBER m_nStartPage)
    Q_PROPERTY(int nEndPage MEMBER m_nEndPage)
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)
    Q_PROPERTY(QString cSQLSelect MEMBER m_cSQLSelect)
    Q_PROPERTY(QString cOutputFileType MEMBER m_cOutputFileType)
    Q_PROPERTY(QString cReportProp MEMBER m_cReportProp)
    Q_PROPERTY(QString cSortExpr MEMBER m_cSortExpr)
    Q_PROPERTY(int nOrientation MEMBER m_nOrientation)
    Q_PROPERTY(QString cOutputUser MEMBER m_cOutputUser)
    Q_PROPERTY(xb::Value oStatus MEMBER m_oStatus)
    Q_PROPERTY(bool lSummary MEMBER m_lSummary)
    Q_PROPERTY(bool lDisplayFilter MEMBER m_lDisplayFilter)
    Q_PROPERTY(bool lHaveGroupedFields MEMBER m_lHaveGroupedFields)
    Q_PROPERTY(xb::Value oSortCollection MEMBER m_oSortCollection)
    Q_PROPERTY(QString cPath MEMBER m_cPath)
    Q_PROPERTY(QString cSortDisplay MEMBER m_cSortDisplay)
    Q_PROPERTY(QString cEmailClass MEMBER m_cEmailClass)
    Q_PROPERTY(QString cEmailLibrary MEMBER m_cEmailLibrary)
    Q_PROPERTY(QString cMailServer MEMBER m_cMailServer)
    Q_PROPERTY(QString cMailUser MEMBER m_cMailUser)
    Q_PROPERTY(QString cPassword MEMBER m_cPassword)
    Q_PROPERTY(QString cSenderEmail MEMBER m_cSenderEmail)
    Q_PROPERTY(bool lUseMAPI MEMBER m_lUseMAPI)
    Q_PROPERTY(QString cRecipients MEMBER m_cRecipients)
    Q_PROPERTY(QString cEmailSubject MEMBER m_cEmailSubject)
    Q_PROPERTY(QString cEmailBody MEMBER m_cEmailBody)
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(QString cSenderName MEMBER m_cSenderName)
    Q_PROPERTY(bool lAdvance MEMBER m_lAdvance)
    Q_PROPERTY(bool lShowUser MEMBER m_lShowUser)
    Q_PROPERTY(int HelpContextID MEMBER m_HelpContextID)

public:
    explicit TWReport(QObject* parent = nullptr);

    // Returns the result of the step it chose; the status text is set before and cleared after a
    // file or e-mail step.
    Q_INVOKABLE virtual bool RunReport();
    Q_INVOKABLE virtual bool CreateFile();
    // The base answers true without looking at the engine, so a subclass overrides it only when it
    // has something to prepare or refuse.
    Q_INVOKABLE virtual bool BeforeCreateCursor(const xb::Value& toReportEngine);
    Q_INVOKABLE virtual void AfterCreateCursor(const xb::Value& toReportEngine, bool tlCursorCreated);
    Q_INVOKABLE virtual void GetFieldsCollection(const xb::Value& toReportEngine);
    // Called without an argument it passes an empty text, which is how RunReport ends a status
    // message.
    Q_INVOKABLE void ShowStatus(const QString& tcMessage = QString());
    // The header text is an expression that is evaluated on each call, with the filter description
    // added on a new line when lDisplayFilter is set.
    Q_INVOKABLE QString GetReportHeader();
    Q_INVOKABLE QString GetReportFooter();
    // Runs for both file and e-mail writers, before the mail settings are applied, so those have
    // the last word on a setting both touch.
    Q_INVOKABLE virtual void SetOutputProperties(const xb::Value& toOutput);
    Q_INVOKABLE virtual bool CreateEmail();
    void ReleaseMembers() override;
    Q_INVOKABLE virtual bool PrepareReport() { return true; }
    // Prints nothing here and reports success; a subclass has to override it for the PRINTER and
    // PREVIEW outputs to have an effect.
    Q_INVOKABLE virtual bool PrintReport() { return true; }

    // Taken once, when the object is made: a report object kept past midnight still holds the day
    // before.
    xb::Value m_dReportDate = xb::Value(QDate::currentDate());
    QString m_cHeader, m_cFooter;
    int m_nMargin = 0;
    // The output name is compared without regard to case or outer spaces, and an empty cursor name
    // leaves the selected work area as it is.
    QString m_cReportFileName, m_cOutputFileName, m_cOutput, m_cCursor;
    QString m_cFontName = QStringLiteral("Arial");
    int m_nFontSize = 10;
    QString m_cReportName;
    xb::Value m_oFieldsCollection = xb::Value::null();
    // With the output class left empty, CreateFile makes no writer, raises the class error and
    // returns false.
    QString m_cOutputClass, m_cOutputLibrary, m_cDisplay, m_cReportOptionPageClass, m_cReportOptionPageLibrary;
    // Status messages are off until this is cleared, even if m_oStatus has been set.
    bool m_lQuiet = true;
    QString m_cGroupName;
    bool m_lUsePrinterPrompt = false, m_lUsePrinter = false;
    // Together the defaults run from page 1 to a number high enough to stand for the end of
    // ordinary reports.
    int m_nStartPage = 1, m_nEndPage = 99999;
    QString m_cFilter, m_cSQLSelect, m_cOutputFileType, m_cReportProp, m_cSortExpr;
    int m_nOrientation = 0;
    QString m_cOutputUser;
    // Null means no status display; ShowStatus tests for an object and then for the method, so an
    // object without that method is passed over.
    xb::Value m_oStatus = xb::Value::null();
    bool m_lSummary = false, m_lDisplayFilter = false, m_lHaveGroupedFields = false;
    xb::Value m_oSortCollection = xb::Value::null();
    QString m_cPath, m_cSortDisplay;
    // E-mail has a writer from the start, unlike file output; other names here replace it without
    // a subclass.
    QString m_cEmailClass = QStringLiteral("TWROutputEmail");
    QString m_cEmailLibrary = QStringLiteral("TWReports");
    QString m_cMailServer, m_cMailUser, m_cPassword, m_cSenderEmail;
    bool m_lUseMAPI = false;
    QString m_cRecipients, m_cEmailSubject, m_cEmailBody, m_cUserName, m_cSenderName;
    bool m_lAdvance = false, m_lShowUser = false;
    int m_HelpContextID = 0;

private:
    // Makes the writer of a class and library through the class factory and
    // has it write; its reason is copied whether it is empty or not.
    bool runWriter(const QString& cls, const QString& library, bool mail);
};

// The report engine's loaded report objects, by position or report name.
class TWReportCollection : public TWCollection {
    Q_OBJECT
public:
    explicit TWReportCollection(QObject* parent = nullptr) : TWCollection(parent) {}
};
