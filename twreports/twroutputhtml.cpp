/*
 * Writes a report as an HTML page with group headings, group footers and totals, by merging a
 * template whose scripts call back into the writer. createPage sets up the fields, the group
 * levels and the totals, chooses the template and passes it to writeMerged. The table comes from
 * writeTableRows, which scans the session's current cursor and compares each row with the values
 * kept in m_groups to see where a group ends. Formatting a cell through GetFieldValue also feeds
 * the totals in m_totals, which the footers then read. Setup must therefore be complete before any
 * template script runs, and a group's footer must be written before its level is reset.
 */
#include "twreports/twroutputhtml.h"

#include "twreports/twrfields.h"
#include "twreports/twroutputpicture.h"

#include "platform/lang/format.h"
#include "platform/lang/settings.h"
#include "platform/report/runner.h"
#include "platform/sql/localsql.h"
#include "platform/lang/variables.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twtextmerge.h"
#include "twcommon/twutility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using xb::Value;
using namespace twoutputpicture;

XB_REGISTER_CLASS(TWROutputHTML, "twreports");
XB_REGISTER_CLASS(TWROutputWord, "twreports");

namespace {

const QString CrLf = QStringLiteral("\r\n");


} // namespace

TWROutputHTML::TWROutputHTML(QObject* parent) : TWROutput(parent), m_utility(std::make_unique<TWUtility>()) {}

// Defined here, where twutility.h is included: a unique_ptr needs the complete type to delete its
// object.
TWROutputHTML::~TWROutputHTML() = default;

QString TWROutputHTML::defaultTemplateFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("templates"));
}

QString TWROutputHTML::HTMLText(const QString& tcText)
{
    return m_lNoHTMLEscaping ? tcText : tcText.toHtmlEscaped(); // & < > "
}

bool TWROutputHTML::shown(const TWRField* f) const
{
    // The header row, the data rows, the footers and the count in m_nColumns all go by this one
    // test. They must agree, or cells and colspans no longer line up. Fields with cursor status 2
    // are group columns and appear in the heading rows instead.
    return f->m_nWidth > 0 && outputType(f) != u"G" && fieldType(f) != u"G" && f->m_nCursorStatus == 1;
}

Value TWROutputHTML::currentValue(const QString& expression) const
{
    xb::WorkArea& a = xb::currentSession().current();
    // The expression is looked up as a column name and not evaluated; an unknown or empty one
    // gives null, as does a work area without a table.
    if (!a.isUsed() || a.table()->fieldIndex(expression) < 0)
        return Value::null();
    return a.value(QStringView(expression));
}

// --- templates -----------------------------------------------------------------------------

QString TWROutputHTML::PerformOutput(const QString& tcTemplate)
{
    TWTextMergeProcessor merge;
    merge.m_cLeftDelimiter = m_cLeftDelimiter;
    merge.m_cRightDelimiter = m_cRightDelimiter;
    const QString page = merge.Output(tcTemplate);
    // Replaced on each merge, also by an empty text when all went well; writeMerged therefore
    // keeps the first error of a page itself.
    m_cErrorMessage = merge.m_cErrorMessage;
    return page;
}

// writeMerged calls this again to see whether a template is the built-in one, and looks for the
// line that writes the table rows. That line must stay the same text as the directive there,
// otherwise the page is merged whole in memory.
QString TWROutputHTML::CreateTemplate()
{
    // Texts from the report come in through expressions, so that markup or
    // delimiters inside them are never taken for template pieces.
    // A whole document: the encoding declared first, the style sheet in
    // the head, the headings and the table inside the body.
    const QString charset = m_lUTF8 ? QStringLiteral("utf-8") : QStringLiteral("windows-1252");
    QStringList t;
    t << QStringLiteral("<!DOCTYPE html>") << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral("<meta charset=\"%1\">").arg(charset)
      << QStringLiteral("<title><%= loOutput.HTMLText(loOutput.cReportName) %></title>");
    for (const QString& l : CreateStyleSheet().split(CrLf, Qt::SkipEmptyParts))
        t << l;
    t << QStringLiteral("</head>") << QStringLiteral("<%= loOutput.GetBodyTag() %>")
      << QStringLiteral("<% Response.Write(loOutput.GetHeading()) %>") << QString()
      << QStringLiteral("<table class=\"report\" border=\"1\">")
      << QStringLiteral("<% Response.Write(loOutput.GetTableRows()) %>") << QStringLiteral("</table>")
      << QStringLiteral("</body>") << QStringLiteral("</html>");
    return t.join(CrLf) + CrLf;
}

QString TWROutputHTML::styleRule(const QString& selector, const QStringList& properties) const
{
    // For "TD" with "A: 1" and "B: 2" this gives "TD { A: 1; B: 2 }" and a line break.
    return selector + QStringLiteral(" { ") + properties.join(QStringLiteral("; ")) + QStringLiteral(" }") + CrLf;
}

QString TWROutputHTML::styleSheet(bool word, const QStringList& classes)
{
    // The flag chooses between two looks: Times New Roman 12pt without colours, or Verdana 9pt
    // with coloured backgrounds. Borders and spacing are common to both.
    const QString family = word ? QStringLiteral("FONT-FAMILY: Times New Roman") : QStringLiteral("FONT-FAMILY: Verdana");
    const QString size = word ? QStringLiteral("FONT-SIZE: 12pt") : QStringLiteral("FONT-SIZE: 9pt");
    const QString normal = QStringLiteral("FONT-WEIGHT: normal");
    const QString bold = QStringLiteral("FONT-WEIGHT: bold");
    QString s = QStringLiteral("<style>") + CrLf;
    s += styleRule(QStringLiteral("TABLE"), {family, size, normal, QStringLiteral("PADDING: 5px"),
                                             QStringLiteral("BORDER: 1px solid"), QStringLiteral("BORDER-SPACING: 1px")});
    s += styleRule(QStringLiteral("TD"), {family, size, normal, QStringLiteral("VERTICAL-ALIGN: Top"),
                                          QStringLiteral("BORDER: 1px solid")});
    QStringList th{family, size, bold, QStringLiteral("BORDER: 1px solid")};
    if (!word)
        th << QStringLiteral("BACKGROUND: Yellow");
    s += styleRule(QStringLiteral("TH"), th);
    QStringList body;
    if (!word)
        body << QStringLiteral("BACKGROUND: #ffffeb");
    body << family << size << normal;
    s += styleRule(QStringLiteral("BODY"), body);
    QStringList group;
    if (!word)
        group << QStringLiteral("BACKGROUND-COLOR: #eeeeee") << QStringLiteral("COLOR: darkred");
    group << family << size << bold << QStringLiteral("MARGIN-BOTTOM: 0pt") << QStringLiteral("MARGIN-TOP: 0pt")
          << QStringLiteral("PADDING-BOTTOM: 6pt") << QStringLiteral("PADDING-TOP: 6pt");
    // Class names passed in take the place of the numbered group classes; they all get the same
    // group rule.
    if (!classes.isEmpty()) {
        for (const QString& c : classes)
            s += styleRule(u'.' + c, group);
        return s + QStringLiteral("</style>") + CrLf;
    }
    // Headings start at 1 because the outermost group is level 2 and its row uses the class number
    // level - 1.
    for (int i = 1; i <= 6; ++i)
        s += styleRule(QStringLiteral(".groupheader%1").arg(i), group);
    // Footers start at 0, the class of the whole report's footer, which is level 1. A deeper level
    // than these has no rule of its own and looks like any other cell.
    for (int i = 0; i <= 6; ++i)
        s += styleRule(QStringLiteral(".groupfooter%1").arg(i), group);
    return s + QStringLiteral("</style>") + CrLf;
}

QString TWROutputHTML::CreateStyleSheet()
{
    return styleSheet(false);
}

QString TWROutputWord::CreateStyleSheet()
{
    return styleSheet(true);
}

QString TWROutputHTML::cellStyle(TWRField* f)
{
    // The alignment is given in each case, the font when the column has one that differs from the
    // report's in name or size. The result begins with a blank, so callers put it directly behind
    // the tag name.
    QString style = QStringLiteral("text-align: ") + GetFieldAlignment(Value(f)).toLower();
    if (f && !f->m_cFontName.trimmed().isEmpty()
        && (f->m_cFontName.trimmed().compare(m_cFontName.trimmed(), Qt::CaseInsensitive) != 0
            || f->m_nFontSize != m_nFontSize))
        style += QStringLiteral("; font-family: %1; font-size: %2pt")
                     .arg(HTMLText(f->m_cFontName.trimmed()))
                     .arg(f->m_nFontSize);
    return QStringLiteral(" style=\"%1\"").arg(style);
}

QString TWROutputHTML::GetHeading()
{
    // The heading is escaped first and its carriage returns become tags afterwards, so the tags
    // survive. m_cHeader itself is not changed.
    QString out = QStringLiteral("<h2>") + HTMLText(m_cHeader).replace(u'\r', QStringLiteral("<br>"))
                  + QStringLiteral("</h2>") + CrLf;
    if (m_lDisplayFilter) {
        QString display = m_cDisplay;
        // Takes the marker of an asked-for condition out of the filter's description, with the
        // blank before it: with the default text, "City = Rome (ask)" is printed as "City = Rome".
        display.remove(u' ' + resourceText(QStringLiteral("STR_ASK_DISPLAY"), QStringLiteral("(ask)")));
        out += QStringLiteral("<h3>") + HTMLText(display) + QStringLiteral("</h3>") + CrLf;
    }
    QString date = resourceText(QStringLiteral("STR_DATE"), QStringLiteral("Date")) + QStringLiteral(": ")
                   + xb::valueText(m_dReportDate);
    if (m_lShowUser)
        date += u' ' + resourceText(QStringLiteral("STR_USER"), QStringLiteral("User")) + QStringLiteral(": ")
                + m_cUserName;
    return out + QStringLiteral("<h3>") + HTMLText(date) + QStringLiteral("</h3>") + CrLf;
}

QString TWROutputHTML::GetBodyTag()
{
    return QStringLiteral("<body>");
}

QString TWROutputHTML::templatePath(const QString& folder, const QString& name, bool* outside)
{
    if (outside)
        *outside = false;
    if (name.trimmed().isEmpty())
        return QString();
    // Canonical paths have links and ".." resolved, so the comparison below is between real places
    // on the disk and not between spellings.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(QDir(folder).filePath(name.trimmed()));
    const QString path = file.canonicalFilePath();
    // A missing file gives an empty path without setting outside; templateText then goes on to the
    // built-in template. This test has to come before the folder test, because a missing file has
    // an empty canonical path.
    if (!file.exists())
        return QString();
    // The slash at the end matters: without it a file in "templates2" would pass for one in
    // "templates".
    if (root.isEmpty() || !path.startsWith(QDir(root).absolutePath() + u'/')) {
        if (outside)
            *outside = true;
        return QString();
    }
    return path;
}

// Tries three sources in turn: the text set on the object, a file in the template folder, the
// built-in template. A file that exists but lies elsewhere or cannot be read ends the run with an
// error and does not fall through to the built-in page.
bool TWROutputHTML::templateText(QString* text)
{
    if (!m_cHTMLTemplateText.trimmed().isEmpty()) {
        *text = m_cHTMLTemplateText;
        return true;
    }
    // Without a template name the value of m_cOutputUser is tried as the file name.
    const QString name = (m_cHTMLTemplate.trimmed().isEmpty() ? m_cOutputUser : m_cHTMLTemplate).trimmed();
    const QString folder = m_cTemplateFolder.trimmed().isEmpty() ? defaultTemplateFolder() : m_cTemplateFolder;
    bool outside = false;
    const QString path = templatePath(folder, name, &outside);
    if (outside) {
        m_cErrorMessage = QStringLiteral("The template %1 is not in the template folder.").arg(name);
        return false;
    }
    if (!path.isEmpty()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fileFailed(f.errorString(), f.error() == QFileDevice::PermissionsError);
        const QByteArray bytes = f.readAll();
        *text = m_lUTF8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
        return true;
    }
    *text = CreateTemplate();
    return true;
}

// --- values, groups and totals -------------------------------------------------------------

QString TWROutputHTML::GetFieldAlignment(const Value& toField)
{
    // Anything but 1 or 2, and a value that is not a field, counts as left-aligned.
    const auto* f = qobject_cast<TWRField*>(toField.toObject());
    const int a = f ? f->m_nFontAlign : 0;
    return a == 1 ? QStringLiteral("Right") : a == 2 ? QStringLiteral("Center") : QStringLiteral("Left");
}

QString TWROutputHTML::GetFieldFont(const Value& toField)
{
    const auto* f = qobject_cast<TWRField*>(toField.toObject());
    if (!f || f->m_cFontName.trimmed().isEmpty()
        || (f->m_cFontName.trimmed().compare(m_cFontName.trimmed(), Qt::CaseInsensitive) == 0
               && f->m_nFontSize == m_nFontSize))
        return QString();
    return QStringLiteral("font=\"%1\" size=\"%2\"").arg(HTMLText(f->m_cFontName.trimmed().toUpper())).arg(f->m_nFontSize);
}

QString TWROutputHTML::GetFieldValue(const Value& toField, const Value& tuValue, const Value& tlNoUpdate)
{
    // Does two jobs: it returns the cell's text ready for HTML, and it adds the value to the
    // totals unless tlNoUpdate is set. Calling it twice for the same cell of a row would count the
    // value twice.
    auto* f = qobject_cast<TWRField*>(toField.toObject());
    if (!f)
        return QString();
    // An undefined value means "take it from the current row"; a null passed in is a real value
    // and is handled below.
    Value v = tuValue.isUndefined() ? currentValue(f->m_cCursorFieldName.trimmed()) : tuValue;
    // From here on a null is the blank of the field's type, and that blank is also what goes into
    // the totals.
    if (v.isNull())
        v = m_utility->GetBlankValue(Value(fieldType(f)));
    const bool numeric = numericColumn(f);
    const QString format = f->get_cFormat().trimmed();
    const QString mask = f->get_cInputMask();
    const QString formatPart = format.isEmpty() ? QString() : u'@' + format + u' ';
    QString pic = picture(f);
    if (numeric && format.contains(u'$'))
        pic = widenForCurrency(pic);
    QString text;
    if (!pic.trimmed().isEmpty())
        text = xb::transformValue(v, pic);
    else
        text = v.isText() ? v.toString() : xb::valueText(v);
    text = text.trimmed();
    if (numeric && text.endsWith(u'*')) {
        // Too wide for the picture: shown in full with a wider one.
        const qsizetype dot = mask.indexOf(u'.');
        const int decimals = dot < 0 ? 0 : int(mask.size() - dot - 1);
        const QString plain = xb::valueText(v).trimmed();
        // The width is that of the plain number, plus the decimals the mask asks for if it shows
        // none. With mask "999.99", 12345 is 5 characters wide, and 2 decimals and the point make
        // it 8, enough for "12345.00".
        int width = int(plain.size());
        if (decimals > 0 && !plain.contains(u'.'))
            width += decimals + 1;
        QString wide = formatPart + m_utility->NumericPicture(Value(width), Value(decimals), Value(mask.contains(u',')));
        if (format.contains(u'$'))
            wide = widenForCurrency(wide);
        text = xb::transformValue(v, wide).trimmed();
    }
    // Escaping comes before the line breaks become "<br>", so those tags are not escaped
    // themselves.
    text = HTMLText(text);
    if (fieldType(f) == u"M")
        text.replace(CrLf, QStringLiteral("<br>")).replace(u'\r', QStringLiteral("<br>")).replace(u'\n', QStringLiteral("<br>"));
    // The unformatted value is added, not the text, so rounding by the picture does not reach the
    // totals. Positions count from 1 in m_fields, which also holds columns that are not shown.
    if (!tlNoUpdate.toBool() && totalType(f) != u"N")
        UpdateTotals(totalType(f), int(m_fields.indexOf(f)) + 1, v);
    return text;
}

bool TWROutputHTML::HasGroupChanged(int tnGroup)
{
    // Levels count from 1, and level 1 is the whole report. A number out of range, which a
    // template script can pass, counts as unchanged.
    if (tnGroup < 1 || tnGroup > m_groups.size())
        return false;
    const Level& l = m_groups.at(tnGroup - 1);
    // The rows were sorted under the general collation: groups break by it.
    return !xb::report::sameGroupValue(currentValue(l.expression), l.last, xb::sql::compareUnderGeneralCollation);
}

void TWROutputHTML::UpdateGroup(int tnGroup, bool tlReset)
{
    if (tnGroup < 1 || tnGroup > m_groups.size())
        return;
    Level& l = m_groups[tnGroup - 1];
    // m_rowRecords is -1 when a row stands for itself and counts as 1. On a summary row it is the
    // row's GROUPCOUNT, so a row with 12 there adds 12 records.
    const qint64 records = m_rowRecords >= 0 ? m_rowRecords : 1;
    // A reset remembers the current row's value as the group's and counts that row at once. The
    // caller must not update the same level again for this row.
    if (tlReset) {
        l.last = currentValue(l.expression);
        l.count = records;
    } else {
        l.count += records;
    }
}

QString TWROutputHTML::GetGroupCaption(int tnGroup)
{
    return tnGroup >= 1 && tnGroup <= m_groups.size() ? HTMLText(m_groups.at(tnGroup - 1).caption) : QString();
}

QString TWROutputHTML::GetGroupValue(int tnGroup, bool tlLastValue)
{
    if (tnGroup < 1 || tnGroup > m_groups.size())
        return QString();
    const Level& l = m_groups.at(tnGroup - 1);
    // A footer is written when the scan already stands on the next group's first row, so it has to
    // ask for the last value; a heading takes the current one.
    const Value v = tlLastValue ? l.last : currentValue(l.expression);
    const QString text = v.isText() ? v.toString() : xb::valueText(v);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return HTMLText(text.left(end));
}

double TWROutputHTML::GetGroupCount(int tnGroup)
{
    return tnGroup >= 1 && tnGroup <= m_groups.size() ? double(m_groups.at(tnGroup - 1).count) : 0;
}

bool TWROutputHTML::ShowGroupCount(int tnGroup)
{
    return tnGroup >= 1 && tnGroup <= m_groups.size() && m_groups.at(tnGroup - 1).showCount;
}

void TWROutputHTML::IncrementTotal()
{
    // Level 1, the whole report, is counted here; writeTableRows counts the levels below it
    // through UpdateGroup.
    if (!m_groups.isEmpty())
        m_groups[0].count += m_rowRecords >= 0 ? m_rowRecords : 1;
}

void TWROutputHTML::UpdateTotals(const QString&, int tnField, const Value& tuValue)
{
    // The value goes into the totals of all levels at once, so a closing group need not be added
    // to the one around it. The name passed first is not used: each total was made with its own
    // type in createPage.
    for (auto& level : m_totals)
        if (tnField >= 1 && tnField <= level.size()) {
            // A summary row's value already covers several records, and their number goes along
            // with it.
            if (m_rowRecords >= 0)
                level[tnField - 1].addSummarised(tuValue, m_rowRecords);
            else
                level[tnField - 1].add(tuValue);
        }
}

Value TWROutputHTML::GetGroupTotal(int tnGroup, const QString&, int tnField, bool tlNoReset)
{
    if (tnGroup < 1 || tnGroup > m_totals.size() || tnField < 1 || tnField > m_totals.at(tnGroup - 1).size())
        return Value(0.0);
    TWROutputTotal& t = m_totals[tnGroup - 1][tnField - 1];
    const Value v = t.value();
    // Reading a total empties it, which is how the next group starts from nothing. With tlNoReset
    // it can be read again.
    if (!tlNoReset)
        t.reset();
    return v;
}

// --- the page ------------------------------------------------------------------------------

void TWROutputHTML::writeFooter(QString& out, int level, bool noReset)
{
    // Level 1 becomes "groupfooter0", the outermost group "groupfooter1", to match the style
    // sheet.
    const QString cls = QStringLiteral("groupfooter%1").arg(level - 1);
    const bool summaryCount = m_lSummary && m_lShowGroupCount;
    QString text = resourceText(QStringLiteral("STR_END_OF_GROUP"), QStringLiteral("End of")) + u' '
                   + (level == 1 ? QStringLiteral("report") : GetGroupValue(level, true)) + u':';
    if (level == 1 || ShowGroupCount(level)) {
        const qint64 n = m_groups.at(level - 1).count;
        text += QStringLiteral(" %1 ").arg(n)
                + (n == 1 ? resourceText(QStringLiteral("STR_RECORD"), QStringLiteral("record"))
                          : resourceText(QStringLiteral("STR_RECORDS"), QStringLiteral("records")));
    }
    QList<TWRField*> columns;
    for (TWRField* f : m_fields)
        if (shown(f))
            columns.append(f);
    // The label cell spans the columns before the first one with a total. With Name, City and a
    // totalled Amount the span is 2 and the total lands under Amount. Without any total it takes
    // the full width.
    int span = m_nColumns;
    bool totalColumn = false;
    for (int k = 0; k < columns.size(); ++k)
        if (totalType(columns.at(k)) != u"N") {
            span = k;
            totalColumn = true;
            break;
        }
    // The count column is part of m_nColumns; one less leaves room for its own cell at the end.
    if (summaryCount && !totalColumn)
        --span;
    QString row = QStringLiteral("<tr>") + CrLf + QStringLiteral("<td class=\"%1\"").arg(cls);
    if (span > 1)
        row += QStringLiteral(" colspan=%1").arg(span);
    row += u'>' + text + QStringLiteral("</td>") + CrLf;
    bool totals = false;
    for (int k = qMax(0, span); k < columns.size(); ++k) {
        TWRField* f = columns.at(k);
        if (f->m_nGroup != 0)
            continue;
        if (totalType(f) != u"N") {
            totals = true;
            Value total = GetGroupTotal(level, totalType(f), int(m_fields.indexOf(f)) + 1, noReset);
            // Sums and averages keep the column's decimals; counts have none.
            if (total.isNumeric())
                total.setDecimals(totalType(f) == u"C" ? 0 : qMax(f->get_nFieldDec(), totalType(f) == u"A" ? 2 : 0));
            // A lowest or highest total over no rows has no value.
            const QString value = total.isNull() ? QString() : GetFieldValue(Value(f), total, Value(true));
            row += QStringLiteral("<td class=\"%1\"%2>%3</td>").arg(cls, cellStyle(f), value) + CrLf;
        } else {
            row += QStringLiteral("<td class=\"%1\"><br></td>").arg(cls);
        }
    }
    if (summaryCount) {
        // The record counts are summed in the total that follows the fields' own, at position
        // m_fields.size() + 1.
        const Value n = GetGroupTotal(level, QStringLiteral("S"), int(m_fields.size()) + 1, noReset);
        row += QStringLiteral("<td class=\"%1\" style=\"text-align: right\">%2</td>")
                   .arg(cls, xb::transformValue(n, QStringLiteral("999,999")).trimmed())
               + CrLf;
    }
    // The row is put together first and dropped here if it has neither a count nor a total to
    // show. Its totals have been read by then, and so reset where that was asked for.
    if (ShowGroupCount(level) || totals)
        out += row + QStringLiteral("</tr>") + CrLf;
}

QString TWROutputHTML::GetTableRows()
{
    QString out;
    writeTableRows(out);
    return out;
}

// Appends the header row, the groups with their detail rows, and the closing footers to out. A
// flush function gets out whenever it has grown large and must empty it; what is left on return is
// for the caller to write.
void TWROutputHTML::writeTableRows(QString& out, const std::function<void(QString&)>& flush)
{
    QList<TWRField*> columns;
    for (TWRField* f : m_fields)
        if (shown(f))
            columns.append(f);
    const bool summaryCount = m_lSummary && m_lShowGroupCount;
    // Header row.
    out += QStringLiteral("<tr>") + CrLf;
    for (TWRField* f : columns)
        out += QStringLiteral("<th%1>%2</th>").arg(cellStyle(f), HTMLText(f->get_cCaption().trimmed())) + CrLf;
    if (summaryCount)
        out += QStringLiteral("<th style=\"text-align: right\">Count</th>") + CrLf;
    out += QStringLiteral("</tr>") + CrLf;

    xb::WorkArea& a = xb::currentSession().current();
    // Level 1 is the report and level 2 the outermost group, so with two groups the loops run over
    // levels 2 and 3.
    const int levels = m_nGroups + 1;
    bool first = true;
    bool afterHeader = true;
    // The text each column showed in the row before, for columns that suppress repeated values.
    QStringList previous(columns.size());
    const int countField = a.isUsed() ? a.table()->fieldIndex(QStringLiteral("GROUPCOUNT")) : -1;
    if (a.isUsed()) {
        a.scan([&] {
            // A summary row stands for the records it counts.
            if (m_lSummary && countField >= 0) {
                const Value n = a.value(countField);
                m_rowRecords = n.isNumeric() ? qint64(n.toDouble()) : 0;
            }
            // Group levels, outer to inner.
            int open = levels + 1;
            // open is the outermost level that starts anew with this row; levels + 1 means none.
            // The first row opens all groups and has no footers to write before it.
            if (first) {
                open = 2;
            } else {
                // The search stops at the outermost change, because a new outer group also closes
                // the inner ones, even where their own values stay the same.
                for (int l = 2; l <= levels; ++l)
                    if (HasGroupChanged(l)) {
                        open = l;
                        break;
                    }
                if (open <= levels) {
                    // Innermost first, and before the headings below: the footers need the old
                    // value and count that UpdateGroup is about to replace. Totals are reset as
                    // they are read.
                    for (int l = levels; l >= open; --l)
                        writeFooter(out, l, false);
                    out += QStringLiteral("<tr><td colspan=%1><br></td></tr>").arg(m_nColumns) + CrLf;
                }
            }
            for (int l = 2; l <= levels; ++l) {
                if (l >= open) {
                    out += QStringLiteral("<tr><td class=\"groupheader%1\" colspan=%2>%3: %4</td></tr>")
                               .arg(l - 1)
                               .arg(m_nColumns)
                               .arg(GetGroupCaption(l), GetGroupValue(l))
                           + CrLf;
                    // Counts this row as the first of the new group, so levels that stay open take
                    // the other branch and get it added there.
                    UpdateGroup(l, true);
                    afterHeader = true;
                } else {
                    UpdateGroup(l, false);
                }
            }
            first = false;
            // Detail row.
            out += QStringLiteral("<tr>") + CrLf;
            for (int k = 0; k < columns.size(); ++k) {
                TWRField* f = columns.at(k);
                // Called once for each shown column and row, also when the text ends up
                // suppressed, since this call is what adds the value to the totals.
                QString text = GetFieldValue(Value(f));
                // Repeats are judged by the formatted text, and the first row under a heading
                // shows its values again.
                const bool suppressed = f->m_lSuppress && !afterHeader && text == previous.at(k);
                // Kept before the text is replaced by a blank cell, so a third equal row is
                // compared with the value and not with "&nbsp;".
                previous[k] = text;
                if (text.isEmpty() || suppressed) {
                    text = QStringLiteral("&nbsp;");
                } else {
                    if (f->m_lFontBold)
                        text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
                    if (f->m_lFontItalic)
                        text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
                }
                out += QStringLiteral("<td%1>%2</td>").arg(cellStyle(f), text) + CrLf;
            }
            if (summaryCount) {
                const Value n = countField >= 0 ? a.value(countField) : Value(0.0);
                out += QStringLiteral("<td style=\"text-align: right\">%1</td>")
                           .arg(xb::transformValue(n, QStringLiteral("999,999")).trimmed())
                       + CrLf;
                // Sums the count column for the footers; the type passed is the one createPage
                // gave this extra total.
                UpdateTotals(QStringLiteral("S"), int(m_fields.size()) + 1, n);
            }
            out += QStringLiteral("</tr>") + CrLf;
            IncrementTotal();
            afterHeader = false;
            // About half a million characters are gathered before a piece goes out, which bounds
            // the memory a long report takes.
            if (flush && out.size() >= (1 << 19))
                flush(out);
            return true;
        });
    }
    // Back to one record for each row, so a summary's last count does not carry over to later
    // calls.
    m_rowRecords = -1;
    // The last groups have no following row to close them, so it is done here, innermost first and
    // the report last. The totals are not reset and stay readable for template scripts that come
    // after the table.
    for (int l = levels; l >= 1; --l)
        writeFooter(out, l, true);
}

bool TWROutputHTML::createPage()
{
    // Dates with four-digit years, as in every file the writers make.
    xb::SettingsScope scope;
    xb::langSettings().century = true;
    CreateFieldList();
    m_fields = reportFields();
    m_cErrorMessage.clear();
    auto* collection = qobject_cast<TWRFieldCollection*>(m_oFieldsCollection.toObject());
    // Without a field collection the report is treated as having no groups.
    m_nGroups = collection ? collection->GetGroupCount() : 0;
    m_nColumns = 0;
    // One more than the groups: index 0 is the whole report, and group n sits at index n, which is
    // level n + 1 for the methods that count from 1.
    m_groups = QList<Level>(m_nGroups + 1);
    m_groups[0].last = Value(QStringLiteral("report"));
    m_groups[0].alignment = QStringLiteral("Left");
    for (TWRField* f : m_fields) {
        if (f->m_nGroup > 0 && f->m_nCursorStatus != 2 && f->m_lGroupCount)
            m_lShowGroupCount = true;
        if (f->m_nCursorStatus == 2 && f->m_nGroup > 0 && f->m_nGroup <= m_nGroups) {
            Level& l = m_groups[f->m_nGroup];
            l.expression = f->m_cCursorFieldName.trimmed();
            l.type = fieldType(f);
            l.caption = f->get_cCaption().trimmed();
            l.alignment = GetFieldAlignment(Value(f));
            l.last = currentValue(l.expression);
            l.count = 0;
            l.showCount = f->m_lGroupCount;
        }
        if (shown(f))
            ++m_nColumns;
    }
    // One total for each field, in the order of m_fields, also for fields without a total, so that
    // a field's position finds its total directly.
    QList<TWROutputTotal> start;
    for (TWRField* f : m_fields)
        start.append(TWROutputTotal(totalType(f)));
    // In a summary the rows themselves stand for the innermost group, so that level gets no
    // heading or footer. With two groups, m_nGroups becomes 1 and m_groups keeps the report and
    // the outer group.
    if (m_lSummary && m_nGroups > 0) {
        --m_nGroups;
        m_groups.removeLast();
    }
    // The count column adds one to the width and one summing total after the fields' own;
    // writeFooter and writeTableRows find it at m_fields.size() + 1.
    if (m_lSummary) {
        ++m_nColumns;
        start.append(TWROutputTotal(QStringLiteral("S")));
    }
    // Each level gets its own copy of the empty totals. This must follow the summary step, which
    // changes the number of levels.
    m_totals = QList<QList<TWROutputTotal>>(m_nGroups + 1, start);

    QString tmpl;
    if (!templateText(&tmpl))
        return false;
    if (tmpl.isEmpty())
        return true;
    return writeMerged(tmpl);
}

bool TWROutputHTML::writeMerged(const QString& tmpl)
{
    TWROutputStream s;
    TWROutputEncoder encoder(m_lUTF8);
    QString mergeError;
    // The built-in template's rows go to the file as they are made: its
    // text before and after them is merged on its own, which gives the
    // same page. Any other template is merged whole (its rows may be used
    // elsewhere in it).
    static const QString rowsDirective = QStringLiteral("<% Response.Write(loOutput.GetTableRows()) %>");
    const qsizetype rowsAt = tmpl.indexOf(rowsDirective);
    // The comparison with the built-in text is exact, and the delimiters must be the usual ones; a
    // template that differs by one character takes the other way.
    const bool streamed = rowsAt >= 0 && m_cLeftDelimiter == u"<%" && m_cRightDelimiter == u"%>"
                          && tmpl == CreateTemplate();
    // Binds loOutput for the merge, since the template's scripts reach the writer by that name,
    // and keeps the first error because the next merge overwrites m_cErrorMessage.
    const auto merged = [&](const QString& part) {
        xb::Bindings names;
        names.bind(QStringLiteral("loOutput"), Value(this));
        const QString page = PerformOutput(part);
        if (mergeError.isEmpty())
            mergeError = m_cErrorMessage;
        return page;
    };
    // Here the whole page is made in memory before the output file is opened.
    if (!streamed) {
        const QString page = merged(tmpl);
        if (s.open(m_cOutputFileName))
            s.write(encoder.encode(page));
    } else if (s.open(m_cOutputFileName)) {
        // The three pieces must be made and written in page order: the text before the rows, the
        // rows, the text after them.
        s.write(encoder.encode(merged(tmpl.left(rowsAt))));
        QString rows;
        writeTableRows(rows, [&](QString& piece) {
            s.write(encoder.encode(piece));
            piece.clear();
        });
        // The rows still in the string after the last flush, with the closing footers.
        s.write(encoder.encode(rows));
        // The directive's line ends there: the merge writes lines that hold
        // only a script without their line break.
        QString after = tmpl.mid(rowsAt + rowsDirective.size());
        if (after.startsWith(CrLf))
            after.remove(0, CrLf.size());
        s.write(encoder.encode(merged(after)));
    }
    m_cErrorMessage = mergeError;
    if (!s.close())
        return fileFailed(s);
    noteReplaced(encoder);
    // Checked after the close, so a failure to write the file is reported ahead of a template
    // error. A page with a template error is still written, but the run counts as failed.
    if (!mergeError.isEmpty()) {
        m_cErrorMessage = mergeError;
        return false;
    }
    return true;
}

bool TWROutputHTML::CreateFile()
{
    return guarded([this] { return createPage(); });
}
