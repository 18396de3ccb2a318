/*
 * Runs reports from a working report file, to a preview window or to a printer, and builds that
 * file for label sheets. A label report first turns its stored style text into measurements, then
 * lays its columns out in the detail band and saves the working copy. PrintReport runs the file
 * under that same name, so the copy must exist before it is called. Failures come back as false
 * with the reason in m_cErrorMessage.
 */
#include "twreports/twrfrx.h"

#include "platform/runtime/userstop.h"

#include "twreports/twrobjects.h"
#include "twreports/twrpreviewform.h"
#include "twreports/twrreportfile.h"

#include "twcommon/twctrlbase.h"
#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/variables.h"
#include "platform/report/output.h"
#include "platform/report/printers.h"
#include "platform/report/preview.h"
#include "platform/report/runner.h"
#include "platform/sql/localsql.h"
#include "platform/runtime/object.h"
#include "platform/table/table.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

XB_REGISTER_CLASS(TWReportFRX, "TWReports");
XB_REGISTER_CLASS(TWReportLBX, "TWReports");
XB_REGISTER_CLASS(TWReportLabel, "TWRLabel");

using xb::Value;

namespace {
// The check is a static inside the function, so it is created on first use and shared by all
// reports.
std::function<bool()>& printerCheck()
{
    static std::function<bool()> check;
    return check;
}
} // namespace

TWReportFRX::TWReportFRX(QObject* parent) : TWReportNative(parent)
{
    m_cReportOptionPageClass = QStringLiteral("TWRPages");
    m_cReportOptionPageLibrary = QStringLiteral("TWReports");
}

TWReportFRX::~TWReportFRX() = default;

// Null until a run has gone to the preview, and again after ReleaseMembers; the pointer stays
// owned by this report.
xb::report::ReportPreview* TWReportFRX::preview() const
{
    return m_preview ? m_preview->preview() : nullptr;
}

void TWReportFRX::setPrinterCheck(std::function<bool()> check)
{
    printerCheck() = std::move(check);
}

bool TWReportFRX::printersInstalled()
{
    // A check that was set replaces the system's printer list entirely; setting an empty function
    // brings the list back.
    if (printerCheck())
        return printerCheck()();
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

void TWReportFRX::ReleaseMembers()
{
    // The hook is released before the reference to it is dropped, and the preview window is
    // destroyed before the base class cleans up.
    if (m_oHook.isObject())
        if (auto* hook = qobject_cast<TWCustom*>(m_oHook.toObject()))
            hook->Release();
    m_oHook = Value::null();
    m_preview.reset();
    TWReportNative::ReleaseMembers();
}

void TWReportFRX::SetOutputProperties(const Value& toOutput)
{
    TWReportNative::SetOutputProperties(toOutput);
    if (!toOutput.isObject())
        return;
    QObject* writer = toOutput.toObject();
    // The path is handed over only to a writer whose cPath already holds text.
    if (xb::hasProperty(writer, u"cPath") && xb::getProperty(writer, u"cPath").isText())
        xb::setProperty(writer, u"cPath", Value(m_cPath));
}

bool TWReportFRX::PrintReport()
{
    // Case and outer blanks do not matter, so " printer " prints; any other value goes to the
    // preview branch below.
    const bool toPrinter = m_cOutput.trimmed().toUpper() == u"PRINTER";
    // Only printing needs a printer: the preview and the file outputs never do.
    if (toPrinter && !printersInstalled()) {
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_NO_PRINTERS"),
                                          QStringLiteral("There are no printers installed."));
        return false;
    }
    // Expressions in the report file call back into this object as loReport, as the label's detail
    // band does with OnEntryDetail, so the name must stay bound while the report runs.
    xb::Bindings names;
    names.bind(QStringLiteral("loReport"), Value(this));
    xb::report::RunOptions options;
    // The data engine sorts a report's rows under the general collation;
    // its groups break by the same rule.
    options.compareGroupText = xb::sql::compareUnderGeneralCollation;
    // Both switches are needed; a summary without m_lAdvance prints its detail as well.
    options.summaryOnly = m_lSummary && m_lAdvance;
    // A run the user stops (Escape in the window) ends before the next record.
    options.stop = [] { return xb::userstop::poll(); };
    // The start and end page hold for the preview as for the printer; an end
    // page below the start page gives the start page alone.
    options.firstPage = std::max(1, m_nStartPage);
    options.lastPage = std::max(options.firstPage, m_nEndPage);
    xb::report::RunResult result;
    if (!toPrinter) {
        // A new window is made for each run, and the one from the previous run is destroyed with
        // its pages.
        m_preview = std::make_unique<TWRPreviewForm>();
        m_preview->preview()->setPrintAllowed(m_lAllowPrintInPreview);
        m_preview->setUpFor(m_cReportName, QApplication::activeWindow());
        // Over a modal window (a wizard's Preview) a window of its own would
        // take no key or click until that one closed: it is modal over it.
        if (QApplication::activeModalWidget())
            m_preview->setWindowModality(Qt::ApplicationModal);
        result = xb::report::runReportFile(m_cTempFRXName, QString(), *m_preview->preview(), options);
        // The pages are kept either way; the window opens only for a user.
        if (result.ok && !m_lQuiet && TWCanShowDialogs())
            m_preview->show();
    } else {
        QPrinter printer;
        // The printer chosen in Print setup, else the system's default.
        xb::report::useCurrentPrinter(printer);
        // The queue lists the job under the report's name.
        printer.setDocName(m_cReportName.trimmed());
        if (m_lUsePrinterPrompt) {
            // The dialog works on the same printer object, so the choices made in it apply to this
            // run. Cancelling returns true with no message: the user's refusal is not an error.
            QPrintDialog dialog(&printer);
            if (dialog.exec() != QDialog::Accepted)
                return true;
        }
        xb::report::PrinterOutput out(printer, 0);
        result = xb::report::runReportFile(m_cTempFRXName, QString(), out, options);
    }
    if (!result.ok)
        m_cErrorMessage = result.error;
    return result.ok;
}

// Writes seven lines, each ended by a carriage return, in the order fromReportProp reads them.
// Numbers get four decimals, so 2.625 becomes "2.6250"; the padding is trimmed off again. The
// description is not stored.
QString TWLabelStyle::toReportProp() const
{
    auto num = [](double v, int width) { return QStringLiteral("%1").arg(v, width, 'f', 4).trimmed(); };
    return name + u'\r' + QString::number(columns) + u'\r' + num(spacing, 6) + u'\r' + num(leftMargin, 6) + u'\r'
           + num(width, 7) + u'\r' + num(height, 7) + u'\r' + num(topMargin, 6) + u'\r';
}

bool TWLabelStyle::fromReportProp(const QString& prop)
{
    // The closing carriage return can leave empty lines at the end, which are dropped before
    // counting. With fewer than seven lines left the style is untouched.
    QStringList lines = twreports::splitLines(prop);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 7)
        return false;
    // Rounds to the four decimals that toReportProp writes, so 2.62504 is read as 2.625.
    auto num = [&](int i) { return std::round(lines[i].toDouble() * 10000) / 10000; };
    name = lines[0];
    // A count that is zero, negative or not a number becomes one column.
    columns = std::max(1, lines[1].toInt());
    spacing = num(2);
    leftMargin = num(3);
    width = num(4);
    height = num(5);
    topMargin = num(6);
    // Margins and spacing may be zero, but a label needs a size. The members are already
    // overwritten at this point, so the style is usable only when this returns true.
    return width > 0 && height > 0;
}

QList<TWLabelStyle> TWLabelStyle::readStyles(const QString& tablePath)
{
    QList<TWLabelStyle> out;
    xb::TablePtr t = xb::Table::open(tablePath, xb::OpenMode::ReadOnly);
    for (int r = 1; r <= t->recordCount(); ++r) {
        // Records are numbered from 1, and those marked deleted are left out of the list.
        if (t->isDeleted(r))
            continue;
        TWLabelStyle s;
        s.name = t->value(r, u"NAME").toString().trimmed();
        s.description = t->value(r, u"DESCRIP").toString().trimmed();
        s.columns = t->value(r, u"COLUMNS").toInt();
        s.spacing = t->value(r, u"SPACING").toDouble();
        s.leftMargin = t->value(r, u"LEFTMARGIN").toDouble();
        s.width = t->value(r, u"WIDTH").toDouble();
        s.height = t->value(r, u"HEIGHT").toDouble();
        s.topMargin = t->value(r, u"TOPMARGIN").toDouble();
        out << s;
    }
    t->close();
    // Sorted by the text the user sees, without regard to case; styles with the same text keep
    // their table order.
    std::stable_sort(out.begin(), out.end(), [](const TWLabelStyle& a, const TWLabelStyle& b) {
        return a.shown().compare(b.shown(), Qt::CaseInsensitive) < 0;
    });
    return out;
}

int TWLabelStyle::find(const QList<TWLabelStyle>& styles, const QString& reportProp)
{
    const QString first = twreports::splitLines(reportProp).value(0);
    // Every text starts with an empty one, so without this test a report with no style would match
    // the first in the list.
    if (first.isEmpty())
        return -1;
    for (int i = 0; i < styles.size(); ++i)
        if (styles[i].shown().startsWith(first, Qt::CaseInsensitive))
            return i;
    return -1;
}

TWReportLabel::TWReportLabel(QObject* parent) : TWReportFRX(parent)
{
    // The base constructor has already set its own option page, so these assignments replace it.
    m_cReportOptionPageClass = QStringLiteral("TWRLabelOptionsPage");
    m_cReportOptionPageLibrary = QStringLiteral("TWRLabel");
}

// Builds the working copy in three steps: read the style, set up the sheet and its bands, then add
// one field to the detail band for each column that has a width.
bool TWReportLabel::CreateTempFRX()
{
    TWLabelStyle style;
    if (!style.fromReportProp(m_cReportProp)) {
        // Without a complete style there is no sheet to lay labels out on.
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_NO_LABEL_STYLE"),
                                          QStringLiteral("Choose a label style for this report before running it."));
        return false;
    }
    // The name is kept from run to run, so a copy left by an earlier run is erased before the new
    // one is written.
    if (m_cTempFRXName.isEmpty())
        m_cTempFRXName = newWorkingCopyName(QStringLiteral("LBX"));
    eraseWorkingCopy();

    // Lengths go to the model as negative ten-thousandths of an inch.
    auto len = [](double inches) { return Value(-std::round(inches * 10000)); };
    xb::Ref<TWReportFile> file = xb::create<TWReportFile>();
    file->Init();
    xb::setProperty(file.get(), u"cFontName", Value(m_cFontName));
    xb::setProperty(file.get(), u"nFontSize", Value(m_nFontSize));
    xb::setProperty(file.get(), u"cReportFile", Value(m_cTempFRXName));
    xb::setProperty(file.get(), u"lAdjustBandHeight", Value(false));
    xb::setProperty(file.get(), u"lPrintColumns", Value(true));
    xb::setProperty(file.get(), u"lWholePage", Value(true));
    xb::setProperty(file.get(), u"nColumns", Value(style.columns));
    xb::setProperty(file.get(), u"nColumnSpacing", len(style.spacing));
    // Labels never start closer than a quarter inch to the sheet's edge.
    xb::setProperty(file.get(), u"nLeftMargin", len(std::max(0.25, style.leftMargin)));
    xb::setProperty(file.get(), u"nOrientation", Value(1));
    xb::setProperty(file.get(), u"nWidth", len(style.width));

    TWReportBand* header = file->band(QStringLiteral("PAGE HEADER"));
    TWReportBand* detail = file->band(QStringLiteral("DETAIL"));
    // The page header carries nothing but the top margin: its height pushes the first row of
    // labels down. The detail band is one label high.
    xb::setProperty(header, u"nHeight", len(style.topMargin));
    xb::setProperty(detail, u"nHeight", len(style.height));
    xb::setProperty(detail, u"cOnEntry", Value(QStringLiteral("loReport.OnEntryDetail()")));

    if (m_oFieldsCollection.isObject()) {
        QObject* columns = m_oFieldsCollection.toObject();
        const int count = xb::getProperty(columns, u"Count").toInt();
        int line = 0;
        for (int i = 1; i <= count; ++i) {
            QObject* c = xb::callMethod(columns, u"Item", {Value(i)}).toObject();
            if (!c)
                continue;
            int width = xb::getProperty(c, u"nWidth").toInt();
            // Skipped columns create no field and use up no line on the label.
            if (width <= 0)
                continue;
            bool widened = false;
            const QString picture = twreports::columnPicture(xb::getProperty(c, u"cFormat").toString(),
                                                             xb::getProperty(c, u"cInputMask").toString(),
                                                             xb::getProperty(c, u"cFieldType").toString(), &widened);
            // The picture can need one more character than the column has; a width of 10 then
            // becomes 11.
            if (widened)
                ++width;
            QObject* f = file->band(QStringLiteral("DETAIL"))->AddItem(QStringLiteral("Field")).toObject();
            const int align = xb::getProperty(c, u"nFontAlign").toInt();
            QString font = xb::getProperty(c, u"cFontName").toString();
            int size = xb::getProperty(c, u"nFontSize").toInt();
            // A column without a font or size of its own takes the report's, each decided
            // separately.
            if (font.trimmed().isEmpty())
                font = m_cFontName;
            if (size <= 0)
                size = m_nFontSize;
            // Columns nobody placed (-1) go one under the other from the
            // label's top left, never to an invalid position.
            int h = xb::getProperty(c, u"nHPosition").toInt();
            int v = xb::getProperty(c, u"nVPosition").toInt();
            if (h < 0)
                h = 0;
            if (v < 0)
                v = line;
            line = std::max(line, v + 1);
            // Alignment 1 is right, 2 is centred, and any other value is left.
            twr::setProps(Value(f), {{u"cExpression", Value(twreports::cursorColumnOf(c))},
                                     {u"cPicture", Value(picture)},
                                     {u"cAlignment", Value(align == 1 ? QStringLiteral("Right") : align == 2 ? QStringLiteral("Center") : QStringLiteral("Left"))},
                                     {u"cFontName", Value(font)},
                                     {u"nFontSize", Value(size)},
                                     {u"lFontBold", xb::getProperty(c, u"lFontBold")},
                                     {u"lFontItalic", xb::getProperty(c, u"lFontItalic")},
                                     {u"lFontUnderline", xb::getProperty(c, u"lFontUnderline")},
                                     {u"nForeColor", xb::getProperty(c, u"nForeColor")},
                                     {u"nBackColor", xb::getProperty(c, u"nBackColor")},
                                     {u"nHPosition", Value(h)},
                                     {u"nVPosition", Value(v)},
                                     {u"lRemoveLineIfBlank", Value(true)},
                                     {u"nWidth", Value(width)}});
        }
    }
    const bool saved = file->Save();
    file->Release();
    // A message that is already there is kept, and the general one is used only when there is
    // none.
    if (!saved && m_cErrorMessage.isEmpty())
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CAN_NOT_CREATE_OUTPUT"),
                                          QStringLiteral("The output for this report cannot be created."));
    return saved;
}
