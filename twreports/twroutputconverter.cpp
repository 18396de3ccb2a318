/*
 * Makes a document out of a report definition by running it over the current work area into a page
 * writer for the wanted type. CreateFile drives one job in a fixed order: SetParameters checks
 * type and target, SetConverterProperties adds what a subclass needs, ProcessReport lays out the
 * pages into a work file, and Finalize puts that file in place of the old one. Problems the job
 * reports end up as text in m_cErrorMessage. Afterwards tables the job opened are closed and the
 * earlier work area is selected again.
 */
#include "twreports/twroutputconverter.h"

#include "platform/lang/settings.h"
#include "platform/pagedocs/pagedocuments.h"
#include "platform/report/output.h"
#include "platform/report/runner.h"
#include "platform/runtime/userstop.h"
#include "platform/ui/escapestop.h"
#include "platform/sql/localsql.h"
#include "platform/table/session.h"
#include "twcommon/twbase.h"
#include "twcommon/twutility.h"
#include "twreports/twrfields.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>

#include <memory>

using xb::Value;

XB_REGISTER_CLASS(TWRDocumentConverter, "twreports");
XB_REGISTER_CLASS(TWROutputConverter, "twreports");
XB_REGISTER_CLASS(TWROutputPDF, "twreports");
XB_REGISTER_CLASS(TWROutputRTF, "twreports");
XB_REGISTER_CLASS(TWROutputHTML2, "twreports");
XB_REGISTER_CLASS(TWROutputWord2, "twreports");
XB_REGISTER_CLASS(TWROutputExcel3, "twreports");


bool TWRDocumentConverter::knownType(const QString& type)
{
    // ProcessReport picks the page writer by the same names, and its last branch takes whatever is
    // left as a spreadsheet. A type added here needs its own branch there, or it would come out as
    // .xlsx.
    static const QStringList types{QStringLiteral("PDF"), QStringLiteral("RTF"), QStringLiteral("HTML"),
                                   QStringLiteral("FDOC"), QStringLiteral("XLS")};
    return types.contains(type.trimmed().toUpper());
}

// The type is checked before the file, so a bad type gives -1 even when the path is bad as well.
// Just the output file and the type decide the result.
int TWRDocumentConverter::SetParameters(const QString& tcOutputFile, const QString& tcTempFolder, bool, const QString&,
                                        bool, bool, const QString& tcType)
{
    m_type = tcType.trimmed().toUpper();
    m_file = tcOutputFile.trimmed();
    if (!knownType(m_type))
        return -1;
    const QFileInfo fi(m_file);
    if (m_file.isEmpty() || fi.isDir())
        return -3;
    // The folder itself must be writable, because the work file is created in it. The target need
    // not exist, but if it does it must be writable too.
    const QFileInfo folder(fi.absolutePath());
    if (!folder.isDir() || !folder.isWritable() || (fi.exists() && !fi.isWritable()))
        return -3;
    return 0;
}

// A later value for the same name replaces the earlier one, while the number of writes keeps
// growing. Names are trimmed and upper-cased here; option() only upper-cases, so look names up
// without blanks around them.
void TWRDocumentConverter::SetOption(const QString& tcOption, const Value& tuValue)
{
    const QString name = tcOption.trimmed().toUpper();
    m_options.insert(name, tuValue);
    m_optionWrites[name] += 1;
}

bool TWRDocumentConverter::ProcessReport(const QString& tcReportFile)
{
    // Cleared first, so a run that fails cannot be finalized on the strength of an earlier one.
    m_processed = false;
    if (tcReportFile.trimmed().isEmpty() || !QFileInfo(tcReportFile).isFile()) {
        m_error = TWROutput::resourceText(QStringLiteral("ERR_CANNOT_START_WORD"),
                                          QStringLiteral("The document cannot be made: the report has no layout."));
        return false;
    }
    // The document is written beside the output file and takes its place
    // in Finalize: a stopped or failed job leaves the old file as it was.
    m_out = std::make_unique<xb::FileReplacement>(m_file);
    if (!m_out->isValid()) {
        m_error = m_out->errorString();
        m_out.reset();
        return false;
    }
    const QString work = m_out->workPath();
    // The page writer gets the work path, never the output file. It is local to this method and so
    // is destroyed before the caller can reach Finalize, while m_out lives on as a member to be
    // committed there. HTML receives the bookmark test only when PRINT_BOOKMARKS is set; otherwise
    // it gets an empty function.
    std::unique_ptr<xb::report::PageSink> sink;
    if (m_type == u"PDF")
        sink = std::make_unique<xb::report::PdfOutput>(work, m_title);
    else if (m_type == u"RTF")
        sink = std::make_unique<xb::pagedocs::RtfPages>(work, m_title);
    else if (m_type == u"HTML")
        sink = std::make_unique<xb::pagedocs::HtmlPages>(
            work, m_title, option(QStringLiteral("PRINT_BOOKMARKS")).toBool() ? bookmarked : nullptr);
    else if (m_type == u"FDOC")
        sink = std::make_unique<xb::pagedocs::OdtPages>(work, m_title);
    else
        sink = std::make_unique<xb::pagedocs::XlsxPages>(work, m_title);
    xb::report::RunOptions options;
    // The data engine sorts a report's rows under the general collation;
    // its groups break by the same rule.
    options.compareGroupText = xb::sql::compareUnderGeneralCollation;
    // The stop is looked at before each record; Escape reaches it through
    // the events handled every tenth of a second.
    options.stop = [this] {
        // Once set, the flag stays set, so every later check also says stop. A caller can end the
        // run the same way by setting nStop.
        if (xb::userstop::poll())
            m_nStop = 1;
        return m_nStop != 0;
    };
    xb::SettingsScope scope; // the documents print four-digit years
    xb::langSettings().century = true;
    const xb::report::RunResult r = xb::report::runReportFile(tcReportFile, QString(), *sink, options);
    if (!r.ok) {
        m_error = r.error.isEmpty() ? TWROutput::resourceText(QStringLiteral("ERR_CANNOT_START_WORD"),
                                                              QStringLiteral("The document cannot be made."))
                                    : r.error;
        // Dropping the replacement uncommitted discards the half-written document, and leaves
        // Finalize nothing to commit.
        m_out.reset();
        return false;
    }
    m_processed = true;
    return true;
}

bool TWRDocumentConverter::Finalize()
{
    // After a failed run the text from ProcessReport stays in m_error. A second call also ends
    // here, since the first one gives up m_out whether or not the commit worked.
    if (!m_processed || !m_out)
        return false;
    const bool ok = m_out->commit();
    // The reason belongs to the replacement object, so it is copied before that object is dropped.
    if (!ok)
        m_error = m_out->errorString();
    m_out.reset();
    return ok;
}

QString TWROutputConverter::converterMessage(int code)
{
    if (code == 0)
        return QString();
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    // Built ahead of the switch because several codes end with it. Without an application object
    // the company and the address are left blank.
    const QString contact =
        resourceText(QStringLiteral("ERR_CONTACT_SUPPORT"), QStringLiteral("Please contact <Insert1> technical support at <Insert2>."))
            .replace(QLatin1String("<Insert1>"), app ? xb::getProperty(app, u"cOEMCompany").toString().trimmed() : QString())
            .replace(QLatin1String("<Insert2>"), app ? xb::getProperty(app, u"cSupportEmail").toString().trimmed() : QString());
    switch (code) {
    case -1:
        return resourceText(QStringLiteral("ERR_CANNOT_START_WORD"), QStringLiteral("The word processor cannot be started."));
    case -2:
        return resourceText(QStringLiteral("ERR_WRONG_WORD_VERSION"),
                            QStringLiteral("This version of the word processor is not supported."));
    case -3:
        return resourceText(QStringLiteral("ERR_CANT_ACCESS_FILE"), QStringLiteral("The file cannot be accessed."));
    case -5:
        return resourceText(QStringLiteral("ERR_BAD_HNDLIB"),
                            QStringLiteral("The handler library of the document converter is missing or damaged.")) +
               u' ' + contact;
    case -6:
        return resourceText(QStringLiteral("ERR_BAD_CONVERTERLIB"),
                            QStringLiteral("The converter library of the document converter is missing or damaged.")) +
               u' ' + contact;
    case -7:
        return resourceText(QStringLiteral("ERR_BAD_ZLIB"),
                            QStringLiteral("The compression library of the document converter is missing or damaged.")) +
               u' ' + contact;
    default:
        // A code with no text of its own is shown by number: -9 gives "The document converter
        // reported error -9." in the English text, followed by the support contact.
        return resourceText(QStringLiteral("STR_ERROR_CODE"), QStringLiteral("The document converter reported error <Insert1>."))
                   .replace(QLatin1String("<Insert1>"), QString::number(code)) +
               u' ' + contact;
    }
}

bool TWROutputConverter::CreateFile()
{
    return guarded([this] {
        xb::DataSession& s = xb::currentSession();
        // Remembered by number, since running the report may select other work areas.
        const int area = s.selected();
        // The aliases open before the job (an array has at least one element).
        const auto used = s.usedAliases();
        const xb::ArrayPtr before = xb::Array::make(qMax(1, int(used.size())));
        // With no table open this empty name is the sole element; otherwise the loop overwrites
        // it. The array counts from 1 and the list from 0, hence i + 1.
        before->set(1, Value(QString()));
        for (int i = 0; i < used.size(); ++i)
            before->set(i + 1, Value(used[i].first));
        auto job = xb::create<TWRDocumentConverter>();
        m_lastJob = job;
        const QString type = m_cOutputType.trimmed().isEmpty() ? m_cOutputUser.trimmed() : m_cOutputType.trimmed();
        const int code = job->SetParameters(m_cOutputFileName, utility()->GetTempDirectory(), true, QString(), true,
                                            false, type);
        bool ok = code == 0;
        if (!ok) {
            m_cErrorMessage = converterMessage(code);
        } else {
            // Lives to the end of this block, so it spans both the layout and the replacement of
            // the file.
            xb::ui::EscapeStop watch;
            job->SetTitle(m_cReportName);
            // Has to come before ProcessReport, which reads the options and the bookmark test when
            // it creates the page writer.
            SetConverterProperties(job.get());
            // A stopped or failed job leaves the old file as it was and no
            // half document behind.
            if (!job->ProcessReport(m_cReportFile) || !job->Finalize()) {
                // Reached when either step fails; Finalize is not called at all after a failed
                // ProcessReport, so the text is that of the step that went wrong.
                m_cErrorMessage = job->errorText();
                ok = false;
            }
        }
        // What the job opened goes away; the work area is the one before.
        utility()->CloseOpenedTables(Value(before));
        // Comes after the closing, so that whatever area the closing leaves selected does not stay
        // current.
        s.select(area);
        return ok;
    });
}

void TWROutputHTML2::SetConverterProperties(TWRDocumentConverter* toConverter)
{
    toConverter->m_nShrinkHeight = 0;
    QStringList names;
    for (TWRField* f : reportFields())
        if (f->get_lBookmark()) {
            // Both names of a column are collected, in upper case, because the layout may refer to
            // it by either one.
            const QString cursorName = f->m_cCursorFieldName.trimmed().toUpper();
            if (!cursorName.isEmpty())
                names << cursorName;
            const QString fieldName = f->get_cFieldName().trimmed().toUpper();
            if (!fieldName.isEmpty())
                names << fieldName;
        }
    // Without bookmarked columns neither the option nor the test is set, and the HTML pages are
    // made without bookmarks.
    if (names.isEmpty())
        return;
    // The option and the test belong together: ProcessReport passes the test on only when this
    // option is true.
    toConverter->SetOption(QStringLiteral("PRINT_BOOKMARKS"), Value(true));
    // A text of the layout is a bookmark when its field expression names
    // such a column, alone or after an alias.
    toConverter->bookmarked = [names](const QString& expression) {
        // The names are captured by copy, as the test runs after this method has returned. With
        // CITY bookmarked, "rep.city" matches through its part after the last dot, while
        // "UPPER(city)" does not match, being more than a plain column name.
        QString e = expression.trimmed().toUpper();
        const qsizetype dot = e.lastIndexOf(u'.');
        const QString bare = dot >= 0 ? e.mid(dot + 1) : e;
        return names.contains(e) || names.contains(bare);
    };
}
