// Execute of TWQApplication: one saved report run from the start-up
// parameters through the main reports window, with nobody there to answer:
// every question the run would ask ends it with a message instead, every
// failure goes to the error log, and the exit status tells a scheduler
// whether the report was written.

#include "twqueryframework/twqapplication.h"

#include "libs/twapplic.h"
#include "platform/runtime/object.h"
#include "programs/parameters.h"
#include "twcommon/twmessage.h"
#include "twquery/twcondition.h"
#include "twreports/twrengine.h"
#include "twreports/twrwizard.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>
#include <optional>

using xb::Value;

namespace {

// Exit statuses of a run named on the command line.
enum RunStatus { Written = 0, Failed = 1, BadParameters = 2 };

// The status ends up in m_nExitStatus, the message in the log and on stderr.
struct RunFailure {
    RunStatus status;
    QString message;
};

// Every box the run would show is taken down here instead; the texts
// explain a failure that the engine left no words for.
class UnattendedBoxes {
public:
    // The presenters in force are saved before they are replaced. The new ones capture this object
    // and write to its texts, so they must not stay installed after it is gone; the destructor
    // puts the saved ones back while texts still exists.
    UnattendedBoxes() : m_box(TWCurrentMessageBox()), m_errorBox(TWCurrentErrorMessageBox())
    {
        TWSetMessageBox([this](const QString& text, const QString&, int style) {
            texts.append(text);
            // Cancel or No where the box has them: nothing goes ahead unasked.
            const QList<int> results = TWMessageBoxResults(style);
            // A box that offers both 2 and 7 is answered with 2, one that offers 7 but not 2 with
            // 7, and a box with neither gets its default result.
            return results.contains(2) ? 2 : results.contains(7) ? 7 : TWMessageBoxDefaultResult(style);
        });
        TWSetErrorMessageBox([this](const QString& text, const QString&) {
            texts.append(text);
            return 2; // Cancel
        });
    }
    ~UnattendedBoxes()
    {
        TWSetMessageBox(m_box);
        TWSetErrorMessageBox(m_errorBox);
    }
    QStringList texts;

private:
    TWMessageBoxPresenter m_box;
    TWErrorMessageBox m_errorBox;
};

} // namespace

// The count in values only decides whether to split; it does not limit the number of pieces. With
// 1 or less the text comes back whole, commas and quotes included, so "Smith, John" stays one
// value. Otherwise a, "b, c" ,d gives three pieces: a, then b, c with its inner comma, then d.
QStringList TWQRunValuePieces(const QString& text, int values)
{
    if (values <= 1)
        return {text};
    QStringList pieces;
    QString piece;
    bool quoted = false, wasQuoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            // Drops the blanks between the comma and the first quote. Once a quote was seen the
            // piece is no longer trimmed, because blanks inside quotes belong to the value; those
            // after the closing quote are left out by the last branch.
            if (!wasQuoted)
                piece = piece.trimmed();
            quoted = !quoted;
            wasQuoted = true;
        } else if (c == u',' && !quoted) {
            pieces << (wasQuoted ? piece : piece.trimmed());
            piece.clear();
            wasQuoted = false;
        } else if (quoted || !wasQuoted || !c.isSpace()) {
            piece += c;
        }
    }
    // The last piece has no comma behind it and is added here. A text that ends in a comma
    // therefore yields an empty last piece, and an empty text one empty piece.
    pieces << (wasQuoted ? piece : piece.trimmed());
    return pieces;
}

// Converts one piece to the condition's field type and returns false, with out untouched, when it
// does not fit. A type T piece with a colon is matched here as date and time; without one it goes
// through type D below and gets midnight, so "2024-3-5" becomes 2024-03-05 00:00.
bool TWQRunValue(const QString& piece, const QString& type, Value* out)
{
    const QString t = type.trimmed().toUpper();
    if (t == u"D" || (t == u"T" && piece.contains(u':'))) {
        static const QRegularExpression re(
            QStringLiteral("^(\\d{1,4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
        const QRegularExpressionMatch m = re.match(piece);
        if (!m.hasMatch())
            return false;
        // The pattern only counts digits, so 2024-2-30 gets this far and is refused by isValid.
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!date.isValid())
            return false;
        if (t == u"D") {
            // A date field does not take a time: "2024-3-5 14:30" is refused rather than cut to
            // its date.
            if (!m.captured(4).isEmpty())
                return false;
            *out = Value(date);
            return true;
        }
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (m.captured(4).isEmpty() || !time.isValid())
            return false;
        *out = Value(QDateTime(date, time));
        return true;
    }
    if (t == u"T") {
        Value d;
        if (!TWQRunValue(piece, QStringLiteral("D"), &d))
            return false;
        *out = Value(QDateTime(d.toDate(), QTime(0, 0)));
        return true;
    }
    // Logical values cannot fail: a text that starts with T, .T. or Y in either case is true, and
    // anything else, the empty text included, is false.
    if (t == u"L") {
        const QString u = piece.toUpper();
        *out = Value(u.startsWith(u".T.") || u.startsWith(u'T') || u.startsWith(u'Y'));
        return true;
    }
    if (t.isEmpty() || t == u"C" || t == u"M") {
        *out = Value(piece);
        return true;
    }
    bool ok = false;
    const double n = piece.toDouble(&ok);
    if (!ok)
        return false;
    *out = Value(n);
    return true;
}

namespace {

// The file extensions an output type's extension stands for: its own, and
// the longer spelling of the files its writers write.
QStringList outputExtensions(const QString& extension)
{
    if (extension == u"HTM")
        return {extension, QStringLiteral("HTML")};
    if (extension == u"XLS")
        return {extension, QStringLiteral("XLSX")};
    return {extension};
}

// Used only after TWQRunValue has refused a piece. Text and logical types are never refused there,
// so whatever is not D or T was wanted as a number.
QString typeName(const QString& type)
{
    const QString t = type.trimmed().toUpper();
    if (t == u"D")
        return QStringLiteral("a date (year-month-day)");
    if (t == u"T")
        return QStringLiteral("a date and time (year-month-day hours:minutes)");
    return QStringLiteral("a number");
}

QObject* obj(const Value& v) { return v.isObject() ? v.toObject() : nullptr; }

} // namespace

// Runs in stages that each start only while no failure is recorded: select the report, choose the
// output, fill in the asked values, run. Whatever the outcome, the code then reaches the common
// end, which resets the flags of window, engine and query and sets m_nExitStatus. A new stage
// should record its trouble through fail and not return early, or those flags would stay set. An
// action that is not an array goes to the base class.
bool TWQApplication::Execute(const Value& tuAction)
{
    if (!tuAction.isArray())
        return TWApplication::Execute(tuAction);
    // The start-up parameters, read by the main program's own reader: the
    // flags PREVIEW, NOSHOW and EXIT are bare words, never the beginning
    // of another parameter's value.
    const TWStartupParameters ps = TWStartupParameters::fromTable(tuAction.toArray());
    // REPORT is preferred and REPORT1 is looked at only when REPORT is absent; with neither, the
    // name stays empty and the run ends as BadParameters.
    const int reportRow = ps.hasExact(QStringLiteral("REPORT")) ? ps.findExact(QStringLiteral("REPORT"))
                                                                 : ps.findExact(QStringLiteral("REPORT1"));
    const QString reportName = reportRow >= 0 ? ps.rows()[reportRow].value.trimmed() : QString();
    const bool exitAfter = ps.hasBareWord(QStringLiteral("EXIT"));
    const auto byPrefix = [&](const QString& word) -> const TWStartupParameter* {
        const int row = ps.findPrefix(word);
        return row >= 0 ? &ps.rows()[row] : nullptr;
    };

    auto* window = qobject_cast<TWRWizard*>(obj(m_oWizardForm));
    // Created before the window is touched, so boxes raised during setup and selection are caught
    // too. It lives to the end of the method and gives the presenters back there.
    UnattendedBoxes boxes;
    std::optional<RunFailure> failure;
    // Only the first failure is kept, so a later one that merely follows from it cannot hide the
    // cause or change the status.
    const auto fail = [&](RunStatus status, const QString& message) {
        if (!failure)
            failure = RunFailure{status, message};
    };

    TWReportEngine* engine = nullptr;
    QObject* query = nullptr;
    if (!window) {
        fail(Failed, QStringLiteral("The report ") + reportName + QStringLiteral(" was not run: the main reports window could not be made."));
    } else {
        // Set before FinishSetup and SelectReport, which already run under it; the end of the
        // method sets it back to false.
        window->m_lQuiet = true;
        // A run nobody watches leaves the shared report as it was: values
        // given on the command line are this run's only.
        window->m_lSaveAfterRun = false;
        window->FinishSetup();
        engine = window->engine();
        if (engine)
            engine->m_lQuiet = true;
        if (reportName.isEmpty()) {
            fail(BadParameters, QStringLiteral("No report was named: REPORT is empty."));
        } else if (!window->SelectReport(reportName)) {
            const QString why = engine ? engine->m_cErrorMessage.trimmed() : QString();
            const QStringList names = engine ? engine->reportNames() : QStringList();
            // Without an engine the list of names is empty, so the report counts as missing.
            const bool missing = !names.contains(reportName, Qt::CaseInsensitive);
            // A name that is not there is told quoted, with the names that
            // are; any other reason is the engine's, which names the report.
            QString text = missing || !why.contains(reportName, Qt::CaseInsensitive)
                               ? QStringLiteral("The report \"") + reportName + QStringLiteral("\" cannot be found.")
                               : why;
            if (!missing && text != why && !why.isEmpty())
                text += u' ' + why;
            if (missing && !names.isEmpty())
                text += QStringLiteral(" The saved reports are: ") + names.join(QStringLiteral(", ")) + u'.';
            else if (missing && !why.isEmpty())
                text += u' ' + why; // no reports at all: the reports table's reason, which names its file
            fail(Failed, text);
        }
    }

    bool preview = false;
    if (!failure) {
        query = obj(window->m_oQuery);
        // The order of these branches is the precedence: FILENAME wins over MAILTO, and MAILTO
        // over PREVIEW. With none of them the output chosen with the report stands.
        if (const TWStartupParameter* file = byPrefix(QStringLiteral("FILENAME"))) {
            const QString given = file->value.trimmed();
            const QString suffix = QFileInfo(given).suffix();
            if (given.isEmpty() || suffix.isEmpty()) {
                // The save dialog would ask for the type; nobody is there.
                fail(BadParameters, QStringLiteral("The file name \"") + given
                                        + QStringLiteral("\" has no extension, so the output type cannot be chosen. "
                                                         "Give a file name such as report.csv or report.pdf."));
            } else {
                // Made absolute once, against the folder current now, so that the writer and the
                // check after the run use the same path.
                const QString full = QDir::cleanPath(QDir::current().absoluteFilePath(given));
                const TWStartupParameter* type = byPrefix(QStringLiteral("TYPE"));
                if (!window->m_cOutputClass.trimmed().isEmpty()) {
                    // The report brings its own writer: it writes the given file.
                    window->m_cOutput = QStringLiteral("FILE");
                    window->m_cOutputFileName = full;
                } else {
                    const xb::ArrayPtr rows = window->outputTypes();
                    bool matched = false;
                    QStringList accepted;
                    // The loop does not stop at a match, so when several rows fit, the last one
                    // decides. Going through all rows also collects the extensions that the
                    // message below lists when none fits.
                    for (int r = 1; r <= rows->rows(); ++r) {
                        const QString ext = rows->get(r, 3).toString().trimmed().toUpper();
                        const QString user = rows->get(r, 6).toString().trimmed().toLower();
                        for (const QString& e : outputExtensions(ext))
                            if (!accepted.contains(e.toLower()))
                                accepted << e.toLower();
                        // The whole extension: "docx" is not a "doc" file.
                        if (ext.isEmpty() || !outputExtensions(ext).contains(suffix.toUpper()))
                            continue;
                        // The beginning of the row's word is enough for a match, and an empty TYPE
                        // value narrows nothing, since every text starts with the empty one.
                        if (type && !user.startsWith(type->value.trimmed()))
                            continue;
                        matched = true;
                        window->m_cOutput = QStringLiteral("FILE");
                        window->m_cOutputFileType = rows->get(r, 2).toString().trimmed();
                        window->m_cOutputClass = rows->get(r, 4).toString().trimmed();
                        window->m_cOutputLibrary = rows->get(r, 5).toString().trimmed();
                        window->m_cOutputUser = rows->get(r, 6).toString().trimmed();
                        window->m_cOutputFileName = full;
                    }
                    // An empty extension in the first row together with an engine message is a
                    // failure of the run, not of the command line, hence Failed here and
                    // BadParameters in the branch below.
                    if (!matched && rows->get(1, 3).toString().trimmed().isEmpty() && engine
                        && !engine->m_cErrorMessage.trimmed().isEmpty())
                        // No output types at all: the wizards table could not be read.
                        fail(Failed, QStringLiteral("The report ") + reportName + QStringLiteral(" could not be run: ")
                                         + engine->m_cErrorMessage.trimmed());
                    else if (!matched)
                        // The report's own output would print or preview
                        // instead of writing the file that was asked for.
                        fail(BadParameters, QStringLiteral("No output type writes files ending in .") + suffix
                                                + (type ? QStringLiteral(" of type ") + type->value.trimmed() : QString())
                                                + QStringLiteral(". The file name may end in .")
                                                + accepted.join(QStringLiteral(", ."))
                                                + QStringLiteral("; type=data or type=full narrows the choice."));
                }
            }
        } else if (const TWStartupParameter* mail = byPrefix(QStringLiteral("MAILTO"))) {
            window->m_cOutput = QStringLiteral("EMAIL");
            if (mail->value.trimmed().isEmpty())
                fail(BadParameters, QStringLiteral("No recipients were given for the e-mail: MAILTO is empty."));
            QObject* r = engine ? obj(engine->m_oReport) : nullptr;
            // Does nothing when there is no report object or it lacks the property, so the calls
            // below need no test of their own.
            const auto set = [&](const char16_t* name, const QString& v) {
                if (r && xb::hasProperty(r, name))
                    xb::setProperty(r, name, Value(v));
            };
            set(u"cRecipients", mail->value);
            if (const TWStartupParameter* p = byPrefix(QStringLiteral("SUBJECT")))
                set(u"cEmailSubject", p->value);
            if (const TWStartupParameter* p = byPrefix(QStringLiteral("BODY")))
                set(u"cEmailBody", p->value);
        } else if (ps.hasBareWord(QStringLiteral("PREVIEW"))) {
            preview = true;
        }
    }

    // The ask-at-run-time values, in the order the conditions stand.
    if (!failure && query) {
        // Values are taken in the order of the parameter rows. The number in a name such as VALUE2
        // is not read; the first VALUE row goes to the first asking condition.
        QStringList values;
        for (const TWStartupParameter& p : ps.rows())
            if (p.name.startsWith(QLatin1String("VALUE"), Qt::CaseInsensitive))
                values.append(p.value);
        const int conditions = xb::getProperty(query, u"nConditions").toInt();
        // Holds condition numbers, counted from 1. If conditions 2 and 4 of four ask, the list is
        // 2, 4, and the first value goes to condition 2, the second to condition 4.
        QList<int> asking;
        for (int n = 1; n <= conditions; ++n) {
            const Value condition = xb::callMethod(query, u"GetCondition", {Value(n)});
            QObject* c = obj(condition);
            if (c && xb::getProperty(c, u"lAskAtRuntime").toBool())
                asking.append(n);
        }
        // The counts must agree exactly. A surplus value is refused as well as a missing one,
        // before a single condition is changed.
        if (values.size() != asking.size()) {
            // The rest would be asked for in a dialog.
            if (!asking.isEmpty() || !values.isEmpty())
                fail(BadParameters, QStringLiteral("The report ") + reportName + QStringLiteral(" asks for ")
                                        + QString::number(asking.size())
                                        + (asking.size() == 1 ? QStringLiteral(" value") : QStringLiteral(" values"))
                                        + QStringLiteral(" when it runs, and ") + QString::number(values.size())
                                        + QStringLiteral(" VALUE parameters were given."));
        }
        QObject* data = obj(window->m_oData);
        if (!data && engine)
            data = obj(engine->m_oData);
        for (int k = 0; !failure && k < values.size() && k < asking.size(); ++k) {
            const Value cv = xb::callMethod(query, u"GetCondition", {Value(asking[k])});
            QObject* c = obj(cv);
            const QString type = xb::getProperty(c, u"cFieldType").toString();
            // Only an operator that takes several values splits at commas.
            QString opClass = xb::getProperty(c, u"cOperatorClass").toString().trimmed();
            // A condition without an operator class has it derived from its operator text, since
            // the class is needed to learn how many values the operator takes.
            if (opClass.isEmpty())
                opClass = TWOperatorClassOfLegacyText(xb::getProperty(c, u"cOperator").toString());
            const xb::ObjectRef op = xb::createObject(opClass, QStringLiteral("twquery"));
            // When the operator object cannot be made or does not say how many values it needs, 1
            // is assumed, and the text is then not split at commas.
            const int most = op.get() && xb::hasProperty(op.get(), u"nNeedValues")
                                 ? xb::getProperty(op.get(), u"nNeedValues").toInt()
                                 : 1;
            const QStringList pieces = TWQRunValuePieces(values[k], most);
            // One row for each piece: the converted value in column 1 and an empty text in column
            // 2. Array rows count from 1, hence i + 1 below.
            const xb::ArrayPtr list = xb::Array::make(int(pieces.size()), 2);
            for (int i = 0; i < pieces.size(); ++i) {
                const QString& piece = pieces[i];
                Value v;
                if (!TWQRunValue(piece, type, &v)) {
                    fail(BadParameters, QStringLiteral("VALUE%1 \"%2\" is not %3, which the condition on %4 needs.")
                                            .arg(k + 1)
                                            .arg(piece, typeName(type), xb::getProperty(c, u"cFieldName").toString()));
                    break;
                }
                list->set(i + 1, 1, v);
                list->set(i + 1, 2, Value(QString()));
            }
            // Leaves before aValues is set, so a condition does not receive a list in which a
            // piece failed. Conditions handled in earlier rounds keep their new values, but the
            // report is not run.
            if (failure)
                break;
            xb::setProperty(c, u"aValues", Value(list));
            xb::setProperty(c, u"cDisplay", Value(QString()));
            // The part before the first dot: "orders.total" gives "orders".
            const QString alias = xb::getProperty(c, u"cFieldName").toString().section(u'.', 0, 0);
            if (data && xb::hasMethod(data, u"IsCursorLocal"))
                xb::setProperty(c, u"lLocalData", xb::callMethod(data, u"IsCursorLocal", {Value(alias)}));
            // Has to follow the setting of aValues and lLocalData, so that the condition is worked
            // out from the new values, and to precede SaveCondition, which hands the result to the
            // query under the condition's own number.
            xb::callMethod(c, u"CalcCondition");
            xb::callMethod(query, u"SaveCondition", {cv, Value(asking[k])});
        }
        // Called once, after the loop has saved the last condition, so the filter is built from
        // all the new values together.
        if (!failure && !values.isEmpty())
            xb::callMethod(query, u"CreateFilter");
        // Stays false while Finish runs; the code after the run sets it to true again, also when
        // the run failed.
        if (xb::hasProperty(query, u"lResolveFilter"))
            xb::setProperty(query, u"lResolveFilter", Value(false));
    }

    if (!failure) {
        window->m_lShowFileAfterCreation = !ps.hasBareWord(QStringLiteral("NOSHOW"));
        // Empty for output that is not a file, which switches off the check for a written file
        // below.
        const QString file = window->m_cOutput == u"FILE" ? window->m_cOutputFileName : QString();
        // A file that stands there already is kept until the run replaces
        // it; afterwards it must be one this run wrote.
        const QFileInfo before(file);
        // Read before the run. If the file did not exist, the time is invalid and its mere
        // existence afterwards is enough; if it was there with a time of 09:00, it must show
        // another time, or the old file would pass for a new report.
        const QDateTime beforeTime = before.exists() ? before.lastModified() : QDateTime();
        const auto written = [&] {
            const QFileInfo after(file);
            return after.exists() && (!beforeTime.isValid() || after.lastModified() != beforeTime);
        };
        if (!window->Finish(Value(preview))) {
            // The engine's own message comes first; the texts of the suppressed boxes serve only
            // when it left none.
            QString why = engine ? engine->m_cErrorMessage.trimmed() : QString();
            if (why.isEmpty() && !boxes.texts.isEmpty())
                why = boxes.texts.join(u' ').trimmed();
            fail(Failed, QStringLiteral("The report ") + reportName + QStringLiteral(" could not be run")
                             + (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why));
        } else if (!file.isEmpty() && !written()) {
            fail(Failed, QStringLiteral("The report ") + reportName + QStringLiteral(" ran but did not write ") + file
                             + (boxes.texts.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + boxes.texts.join(u' ')));
        }
    }

    if (query && xb::hasProperty(query, u"lResolveFilter"))
        xb::setProperty(query, u"lResolveFilter", Value(true));
    // The window outlives this run, so both flags are put to fixed values, quiet off and saving
    // on, whatever they were before.
    if (window) {
        window->m_lQuiet = false;
        window->m_lSaveAfterRun = true;
    }
    if (engine) {
        engine->m_lQuiet = false;
        // Can be cleared here because the failure message already holds its own copy of the text;
        // left in place it could be taken for the reason of a later failure.
        engine->m_cErrorMessage.clear();
    }

    if (failure) {
        // One line for the log and the terminal.
        static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
        failure->message = failure->message.replace(breaks, QStringLiteral(" ")).simplified();
        m_nExitStatus = failure->status;
        TWLogNotice(QStringLiteral("TWQApplication.Execute"), failure->message);
        QTextStream err(stderr);
        err << failure->message << "\n";
    } else {
        // Written explicitly, so a good run does not leave the status of an earlier failed one
        // standing.
        m_nExitStatus = Written;
    }
    // The result depends on EXIT alone: false with it, true without, whether or not the report was
    // written. Success or failure is told by m_nExitStatus.
    return !exitAfter;
}
