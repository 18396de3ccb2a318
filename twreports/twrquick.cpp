/*
 * Builds a banded report layout from a collection of column objects and saves it as a temporary
 * working copy. CreateTempFRX drives the run: it creates the bands, counts the groups, lays out
 * the columns, then adds the texts that depend on the finished report width. Columns pass through
 * one at a time: SetReportFieldProperties copies a column into shared members, GetFieldWidth
 * replaces its width by a measured one, and the Insert methods read those members. Calling an
 * Insert method before these two would therefore lay out the previous column's values. Positions
 * and widths are in characters, heights in lines. A report with an edited layout skips all this
 * and hands its stored layout to the base class.
 */
#include "twreports/twrquick.h"

#include "twreports/twrengine.h"
#include "twreports/twrfields.h"
#include "twreports/twrobjects.h"
#include "twreports/twroutput.h"
#include "twreports/twrreportfile.h"

#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/format.h"
#include "platform/lang/variables.h"

#include "platform/report/fonts.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QFileInfo>

#include <algorithm>

XB_REGISTER_CLASS(TWReportQuick, "TWReports");

namespace {

// Widths of texts in one font of a column, in characters of that font (its
// "N" less a margin). The font and its unit are looked up once, so measuring
// the values of a whole column costs one cached metric per value.
class ColumnMeasure {
public:
    // A size of zero or less is measured as 10 points.
    ColumnMeasure(const QString& font, double size, bool bold)
    {
        xb::report::FontSpec spec;
        spec.face = font;
        spec.size = size > 0 ? size : 10;
        spec.bold = bold;
        m_measure = xb::report::measureFor(spec);
        // The unit is a little less than an "N": if "N" measures 10.44, the unit is 10, and a text
        // that measures 50 is 5 characters wide.
        m_unit = m_measure->width(QStringLiteral("N")) / 1.044;
    }
    double operator()(const QString& text) const
    {
        // Without a usable unit the number of characters stands in for the width, which also
        // avoids a division by zero.
        return m_unit > 0 ? m_measure->width(text) / m_unit : double(text.size());
    }

private:
    std::shared_ptr<const xb::report::FontMeasure> m_measure;
    double m_unit = 0;
};

} // namespace

using xb::Value;

namespace {

// Goes into the cComment of headings, captions, page texts and counters, where the object of a
// column carries an EXPRESSION line with its field name instead.
const QString kNoExpression = QStringLiteral("*:TWREPORTS NOEXPRESSION");

QString prop(QObject* o, const char16_t* name)
{
    return xb::getProperty(o, name).toString();
}

int iprop(QObject* o, const char16_t* name)
{
    return xb::getProperty(o, name).toInt();
}

// Only the first letter of the type counts. The test for an empty type is needed because a string
// search finds the empty text in any string, which would make a missing type numeric.
bool numericType(const QString& t)
{
    return !t.isEmpty() && QStringLiteral("NFIBY").contains(t.left(1).toUpper());
}

QObject* addItem(TWReportBand* band, const char* type)
{
    return band->AddItem(QString::fromLatin1(type)).toObject();
}

QString text(const char* id, const char* fallback)
{
    return TWLocalizedText(QString::fromLatin1(id), QString::fromUtf8(fallback));
}

} // namespace

TWReportQuick::TWReportQuick(QObject* parent) : TWReportFRX(parent)
{
    m_cReportOptionPageClass = QStringLiteral("TWRQuickReportOptionsPage");
    m_cReportOptionPageLibrary = QStringLiteral("TWReports");
}

// Looks the font up again on each call, so it suits single texts; loops over the records of a
// cursor keep a ColumnMeasure instead.
double TWReportQuick::textWidth(const QString& text, const QString& font, double size, bool bold)
{
    return ColumnMeasure(font, size, bold)(text);
}

// Returns true on both paths; trouble shows only in the error message. In the generated path the
// order matters: groups are counted before columns are laid out, and the page header, summary and
// footer texts follow the columns because they span or align to the final m_nReportWidth.
bool TWReportQuick::CreateTempFRX()
{
    if (m_lAdvance) {
        // An edited layout: the engine writes the stored layout once to a
        // uniquely named copy in the private folder (never a file named
        // after the report, which another run or user could hold), and
        // that copy goes through the usual working-copy steps. A failure
        // leaves only its message: the engine offers it to the user.
        const Value* engineVar = xb::findDynamicVariable(u"loReportEngine");
        // Stays null when the variable is missing or holds another kind of object;
        // m_cReportFileName then keeps its value and the base class works from that.
        auto* engine = engineVar && engineVar->isObject() ? qobject_cast<TWReportEngine*>(engineVar->toObject()) : nullptr;
        if (engine) {
            QString copy = engine->workingCopyOf(m_cReportName);
            // A copy that was written earlier and still exists is used again; otherwise the engine
            // writes one and is asked for its name a second time.
            if (copy.isEmpty() || !QFileInfo::exists(copy)) {
                engine->WriteOutFRX(QString());
                copy = engine->workingCopyOf(m_cReportName);
            }
            if (!copy.isEmpty())
                m_cReportFileName = copy;
        }
        TWReportFRX::CreateTempFRX();
        return true;
    }
    // Has to be decided before the first column is measured, as GetFieldWidth and widestGroupValue
    // both read it.
    m_fitToValues = widthsNeeded();
    TWReportFile* file = CreateReportObject();
    TWReportBand* header = CreatePageHeaderBand(file);
    TWReportBand* detail = CreateDetailBand(file);
    TWReportBand* footer = CreatePageFooterBand(file);
    TWReportBand* summary = m_lSummaryBand ? CreateSummaryBand(file) : nullptr;
    // Creates the group bands and settles the default font, both of which the next step relies on.
    SetupReportObjectProperties(file);
    InsertDetailBandObjects(file, header, detail, summary);
    // The line with date, user and page number may be wider than the columns, so the report is
    // made at least that wide before any text is stretched to its width.
    m_nReportWidth = std::max(m_nReportWidth, double(GetReportMinWidth()));
    // Waits until the columns and their totals are placed, since it needs the final width and the
    // positions of the totals beside each footer label.
    widenGroupTexts();
    InsertPageHeaderObjects(header);
    if (summary)
        InsertSummaryBandObjects(summary);
    CreateReportVariables(file);
    InsertPageFooterObjects(footer);
    file->Save();
    // Reads its figures from the file object, so it has to come before Release and before m_file
    // lets the object go.
    CheckWidth(file);
    file->Release();
    m_file.reset();
    // Back to measuring, so that a skipped measurement does not carry over to later calls on the
    // same object.
    m_fitToValues = true;
    return true;
}

// Measuring the values means reading the whole cursor, and this tells whether that can be skipped.
// The answer is false only for output "FILE" whose class creates a TWROutputCopyTo; a blank class
// name, another class or another output gives true. The writer is created here just to learn its
// type.
bool TWReportQuick::widthsNeeded() const
{
    if (m_cOutput.trimmed().compare(u"FILE", Qt::CaseInsensitive) != 0 || m_cOutputClass.trimmed().isEmpty())
        return true;
    const xb::ObjectRef writer = xb::createObject(m_cOutputClass.trimmed(), m_cOutputLibrary.trimmed());
    return !qobject_cast<const TWROutputCopyTo*>(writer.get());
}

// m_file holds the reference and the returned pointer is borrowed: it is good until CreateTempFRX
// resets m_file. A working copy name that is already set is kept, and a new one is made only when
// it is empty.
TWReportFile* TWReportQuick::CreateReportObject()
{
    if (m_cTempFRXName.isEmpty())
        m_cTempFRXName = newWorkingCopyName(QStringLiteral("FRX"));
    m_file = xb::create<TWReportFile>();
    TWReportFile* file = m_file.get();
    file->Init();
    file->setCReportFile(Value(m_cTempFRXName));
    file->setLSummaryBand(Value(m_lSummaryBand));
    file->setNLeftMargin(Value(m_nMargin));
    file->setNOrientation(Value(m_nOrientation));
    return file;
}

// The lines of this band are fixed across several methods: title on 0, a line on 1, date, user and
// page number on 2, a ruled line on 4, column headings from 5, and a ruled line below them.
// Changing one position means checking the others.
TWReportBand* TWReportQuick::CreatePageHeaderBand(TWReportFile* file)
{
    TWReportBand* b = file->band(QStringLiteral("PAGE HEADER"));
    b->setNHeight(Value(8));
    return b;
}

// Starts with one line; InsertField adds another each time the columns wrap.
TWReportBand* TWReportQuick::CreateDetailBand(TWReportFile* file)
{
    TWReportBand* b = file->band(QStringLiteral("DETAIL"));
    b->setNHeight(Value(1));
    return b;
}

TWReportBand* TWReportQuick::CreatePageFooterBand(TWReportFile* file)
{
    TWReportBand* b = file->band(QStringLiteral("PAGE FOOTER"));
    b->setNHeight(Value(1));
    return b;
}

TWReportBand* TWReportQuick::CreateSummaryBand(TWReportFile* file)
{
    TWReportBand* b = file->band(QStringLiteral("SUMMARY"));
    b->setNHeight(Value(4));
    b->setLPageHeader(Value(true));
    b->setLPageFooter(Value(true));
    return b;
}

// Returns the columns sorted by nOrder, with those of zero or less at the end. The sort is stable,
// so columns with equal order keep their place in the collection: orders 2, 0, 1 come out as the
// third, the first and the second column. Anything but an object gives an empty list, and items
// that are no objects are left out.
QList<QObject*> TWReportQuick::columnsInOrder(const Value& collection)
{
    QList<QObject*> out;
    if (!collection.isObject())
        return out;
    QObject* c = collection.toObject();
    const int n = xb::getProperty(c, u"Count").toInt();
    // The collection counts from 1.
    for (int i = 1; i <= n; ++i)
        if (QObject* f = xb::callMethod(c, u"Item", {Value(i)}).toObject())
            out << f;
    std::stable_sort(out.begin(), out.end(), [](QObject* a, QObject* b) {
        const int oa = iprop(a, u"nOrder"), ob = iprop(b, u"nOrder");
        return (oa <= 0 ? INT_MAX : oa) < (ob <= 0 ? INT_MAX : ob);
    });
    return out;
}

// Looks over the columns once before any is laid out: it counts the groups, notes whether totals
// are wanted and finds out whether the columns share one font. The group bands are then created up
// front, so that a column can go into a group's header whenever its turn comes.
void TWReportQuick::SetupReportObjectProperties(TWReportFile* file)
{
    m_nNumberOfGroups = 0;
    m_aReportGroups.clear();
    m_lReportTotals = false;
    QString commonFont;
    double commonSize = 0;
    bool common = true, firstField = true;
    if (m_oFieldsCollection.isObject()) {
        QObject* c = m_oFieldsCollection.toObject();
        const int n = xb::getProperty(c, u"Count").toInt();
        for (int i = 1; i <= n; ++i) {
            QObject* f = xb::callMethod(c, u"Item", {Value(i)}).toObject();
            if (!f)
                continue;
            QString font = prop(f, u"cFontName").trimmed();
            double size = iprop(f, u"nFontSize");
            // A column without a font or size of its own is compared by the report's defaults, so
            // it does not count as different when the others name that same font.
            if (font.isEmpty())
                font = m_cFontName;
            if (size <= 0)
                size = m_nFontSize;
            if (firstField) {
                commonFont = font;
                commonSize = size;
                firstField = false;
            } else if (font != commonFont || size != commonSize) {
                common = false;
            }
            if (iprop(f, u"nGroup") > 0) {
                ++m_nNumberOfGroups;
                m_aReportGroups << Group();
            } else if (prop(f, u"cTotalType").trimmed().toUpper() != u"N") {
                m_lReportTotals = true;
            }
        }
    }
    // A summary report prints its innermost group as detail lines, so that group gets no bands.
    // With three groups the count becomes 2, and SetReportFieldProperties then treats the column
    // with nGroup 3 as an ordinary one. m_aReportGroups keeps its third entry, so loops over group
    // bands must go by m_nNumberOfGroups.
    if (m_lSummary && m_nNumberOfGroups > 0)
        --m_nNumberOfGroups;
    // Groups are numbered from 1 and the list from 0, hence the "g - 1" here and in the methods
    // below.
    for (int g = 1; g <= m_nNumberOfGroups; ++g) {
        file->CreateGroupBand();
        m_aReportGroups[g - 1].header = file->band(QStringLiteral("GROUP HEADER"), g);
        CreateGroupFooterBand(file, g);
    }
    // When the columns agree on one font it becomes the report's own, so titles, date and page
    // number match them. With no columns, or with mixed fonts, the report's setting stays.
    if (common && !firstField) {
        m_cFontName = commonFont;
        m_nFontSize = int(commonSize);
    }
    file->setCFontName(Value(m_cFontName));
    file->setNFontSize(Value(m_nFontSize));
}

// Goes over the columns twice. The first pass notes which group takes in the other columns of its
// table; the second places each column in a group header or on the detail line. Without the first
// pass, a column ordered ahead of its group column would land in the detail.
void TWReportQuick::InsertDetailBandObjects(TWReportFile* file, TWReportBand* header, TWReportBand* detail,
                                            TWReportBand* summary)
{
    m_nReportWidth = 0;
    m_nReportVPos = 0;
    m_nNextHPos = 0;
    m_nPaperWidth = file->GetPaperWidth(m_nOrientation != 1);
    m_nReportHFactor = file->GetHFactor(file);
    bool countDue = false;
    const QList<QObject*> columns = columnsInOrder(m_oFieldsCollection);
    for (QObject* f : columns) {
        const int group = iprop(f, u"nGroup");
        if (group > 0 && group <= m_nNumberOfGroups && xb::getProperty(f, u"lIncludeAllFieldsInGroup").toBool())
            m_aReportGroups[group - 1].includeAlias = tableOf(f);
    }
    for (QObject* f : columns) {
        QString font = prop(f, u"cFontName").trimmed();
        const double size = iprop(f, u"nFontSize");
        m_cReportFontName = font.isEmpty() ? m_cFontName : font;
        m_nReportFontSize = size > 0 ? size : m_nFontSize;
        const int group = iprop(f, u"nGroup");
        // Decides whether a column is placed at all. Type G is left out. A width of zero drops a
        // plain column but not a group column, whose group still needs its bands. In a summary
        // report, a column that neither groups nor totals is dropped, because one row there stands
        // for many records.
        const bool laidOut = prop(f, u"cFieldType").toUpper() != u"G"
                             && (iprop(f, u"nWidth") > 0 || group > 0)
                             && (!m_lSummary || group > 0 || prop(f, u"cTotalType").trimmed().toUpper() != u"N");
        if (!laidOut)
            continue;
        // This call and the next one fill the shared members for the column, in this order: the
        // measurement needs the cursor name, type, caption and picture set here.
        SetReportFieldProperties(f);
        GetFieldWidth(prop(f, u"cFieldName"));
        if (m_nReportGroup != 0) {
            TWReportBand* band = CreateGroupHeaderBand(header, file);
            // The caption comes before the expression because InsertGroupExpression moves the
            // group on to its next line; the other way round they would print on different lines.
            InsertGroupCaption(band, f, m_nReportGroup);
            InsertGroupExpression(band, f, m_nReportGroup);
            // The footer height was first set before this column's lGroupCount was known, so it is
            // set again now.
            TWReportBand* footer = CreateGroupFooterBand(file, m_nReportGroup);
            if (m_lReportGroupCount || m_lReportTotals)
                InsertGroupFooterExpression(footer, f);
            CreateReportTotalVariables(file);
        } else if (const int level = includingGroup(f); level > 0) {
            // A column of the group's table prints in its header, captioned.
            InsertGroupCaption(m_aReportGroups[level - 1].header, f, level);
            InsertGroupExpression(m_aReportGroups[level - 1].header, f, level);
        } else {
            InsertField(file, header, detail, summary, f, false);
            // The innermost group of a summary report prints on the detail
            // line; its record count follows as a column of its own.
            if (group > 0 && xb::getProperty(f, u"lGroupCount").toBool())
                countDue = true;
        }
    }
    if (countDue) {
        xb::Ref<TWRField> count = xb::create<TWRField>();
        twr::setProps(Value(count), {{u"cCaption", Value(text("STR_COUNT", "Count"))},
                                     {u"cCursorFieldName", Value(QStringLiteral("GROUPCOUNT"))},
                                     {u"nWidth", Value(7)},
                                     {u"lAutoFit", Value(true)},
                                     {u"cFieldType", Value(QStringLiteral("I"))},
                                     {u"cInputMask", Value(QStringLiteral("999,999"))},
                                     {u"nFontAlign", Value(1)},
                                     {u"cFontName", Value(m_cFontName)},
                                     {u"nFontSize", Value(m_nFontSize)},
                                     {u"cTotalType", Value(QStringLiteral("S"))},
                                     {u"nHPosition", Value(int(m_nReportWidth) + 1)}});
        SetReportFieldProperties(count.get());
        GetFieldWidth(QString());
        InsertField(file, header, detail, summary, count.get(), true);
        count->Release();
    }
}

// Copies one column into the members the other methods read, and builds the directive text for its
// layout object. The field name is looked for in three places: the cursor field name without
// blanks, the part of cFieldExpr after its first dot ("CUSTOMER.NAME" gives "NAME"), and finally
// cursorColumnOf.
void TWReportQuick::SetReportFieldProperties(QObject* f)
{
    // The heading shows the evaluated caption, while the directive line further down stores the
    // caption as it was entered, so that an expression survives in the layout.
    m_cReportColumn = xb::valueText(EvalExpr(xb::getProperty(f, u"cCaption")));
    m_cReportField = prop(f, u"cCursorFieldName").remove(u' ').toUpper();
    if (m_cReportField.isEmpty())
        m_cReportField = prop(f, u"cFieldExpr").section(u'.', 1).toUpper();
    if (m_cReportField.isEmpty()) // a column not yet tied to the cursor: its dictionary name
        m_cReportField = twreports::cursorColumnOf(f);
    QString type = prop(f, u"cOutputType").trimmed();
    if (type.isEmpty())
        type = prop(f, u"cFieldType").trimmed();
    xb::DataSession& s = xb::currentSession();
    // If the selected cursor has the column, its actual type replaces the one the column object
    // declares, because that is the type the layout will print.
    if (xb::WorkArea* a = s.areaIfUsed(s.selected())) {
        const int i = a->table()->fieldIndex(m_cReportField);
        if (i >= 0)
            type = QString(QChar(a->table()->fields().at(i).type));
    }
    m_cReportFieldType = type.toUpper();
    m_cReportAliasFieldName = prop(f, u"cFieldName");
    m_cReportCursorFieldName = prop(f, u"cCursorFieldName");
    m_nReportFieldWidth = iprop(f, u"nWidth");
    m_lReportFieldAutoFit = xb::getProperty(f, u"lAutoFit").toBool();
    m_nReportFieldHPosition = iprop(f, u"nHPosition");
    m_nReportFieldForeColor = xb::getProperty(f, u"nForeColor").toDouble();
    m_nReportFieldBackColor = xb::getProperty(f, u"nBackColor").toDouble();
    m_cReportFieldInputMask = prop(f, u"cInputMask");
    m_cReportFieldFormat = prop(f, u"cFormat");
    m_cReportTotal = prop(f, u"cTotalType").trimmed().toUpper();
    if (m_cReportTotal.isEmpty())
        m_cReportTotal = QStringLiteral("N");
    // A group number above the number of group bands becomes 0, which sends the innermost group of
    // a summary report to the detail line.
    m_nReportGroup = iprop(f, u"nGroup") > m_nNumberOfGroups ? 0 : iprop(f, u"nGroup");
    // Both type codes are searched together and a date or time letter wins over a numeric one: "C"
    // with output "N" gives N, "N" with output "D" gives D, and "C" alone gives C.
    const QString ft = (prop(f, u"cFieldType") + prop(f, u"cOutputType")).toUpper();
    m_cReportDataType = (ft.contains(u'D') || ft.contains(u'T')) ? QStringLiteral("D")
                        : std::any_of(ft.begin(), ft.end(), [](QChar c) { return QStringLiteral("NFIBY").contains(c); })
                            ? QStringLiteral("N")
                            : QStringLiteral("C");
    // For a summed numeric column that fits its width to the values, fittedNumber later replaces
    // this picture by a wider one.
    m_cReportPicture = twreports::columnPicture(prop(f, u"cFormat"), prop(f, u"cInputMask"), m_cReportFieldType);
    m_lReportGroupCount = xb::getProperty(f, u"lGroupCount").toBool();
    m_lReportBold = xb::getProperty(f, u"lFontBold").toBool();
    const int align = iprop(f, u"nFontAlign");
    m_cReportAlign = align == 1 ? QStringLiteral("Right") : align == 2 ? QStringLiteral("Center") : QStringLiteral("Left");
    // The directive lines the layout reader rebuilds the column from.
    QString c;
    if (xb::getProperty(f, u"lBookmark").toBool())
        c += QStringLiteral("#UR OUTLINE=") + m_cReportField + u'\r';
    c += QStringLiteral("*:TWREPORTS EXPRESSION ") + m_cReportAliasFieldName + u'\r';
    // Takes the configured width from the column itself, not the measured one, so a fitted width
    // does not become the setting when the layout is read back.
    c += QStringLiteral("*:TWREPORTS FIELD WIDTH ") + QString::number(iprop(f, u"nWidth")) + u'\r';
    c += QStringLiteral("*:TWREPORTS FIELD CAPTION ") + prop(f, u"cCaption") + u'\r';
    if (!prop(f, u"cInputMask").isEmpty())
        c += QStringLiteral("*:TWREPORTS INPUTMASK ") + prop(f, u"cInputMask") + u'\r';
    // Stores the column's own group number; m_nReportGroup may already be 0 for the innermost
    // group of a summary.
    if (iprop(f, u"nGroup") != 0)
        c += QStringLiteral("*:TWREPORTS FIELD NGROUP ") + QString::number(iprop(f, u"nGroup")) + u'\r';
    // Has to come before M, Q and Y are turned into N below, or the stored layout would lose the
    // bucket.
    if (m_cReportTotal != u"N")
        c += QStringLiteral("*:TWREPORTS FIELD TOTAL TYPE ") + m_cReportTotal + u'\r';
    // A month, quarter or year bucket groups the rows of a summary; the
    // layout totals nothing for it.
    if (m_cReportTotal == u"M" || m_cReportTotal == u"Q" || m_cReportTotal == u"Y")
        m_cReportTotal = QStringLiteral("N");
    if (xb::getProperty(f, u"lSuppress").toBool())
        c += QStringLiteral("*:TWREPORTS SUPPRESS\r");
    if (m_lReportGroupCount)
        c += QStringLiteral("*:TWREPORTS FIELD COUNT IN FOOTER\r");
    if (!prop(f, u"cFormat").isEmpty())
        c += QStringLiteral("*:TWREPORTS FIELD FORMAT ") + prop(f, u"cFormat") + u'\r';
    // Kept until InsertDetailBand or InsertGroupExpression writes it into the comment of the
    // object that shows the column.
    m_lastFieldComment = c;
}

// Sets the plain and the bold width of the current column. Both start from the configured width
// and change only where fitting applies. A fitted column is at least as wide as its bold caption:
// values of 6.2 characters under a caption of 9.8 give 9.8. The bold width follows the values
// alone. A column without auto fit keeps its configured width even if the caption is longer.
void TWReportQuick::GetFieldWidth(const QString& fieldName)
{
    double plain = m_nReportFieldWidth, bold = m_nReportFieldWidth;
    double caption = m_nReportFieldWidth;
    const double unit = 1.0; // widths below are already in characters of the column font
    if (m_lSupportAutoFit && m_fitToValues) {
        caption = textWidth(m_cReportColumn, m_cReportFontName, m_nReportFontSize, true);
        xb::DataSession& s = xb::currentSession();
        xb::WorkArea* a = s.areaIfUsed(s.selected());
        QString column = m_cReportCursorFieldName.trimmed();
        if (column.isEmpty())
            column = fieldName.section(u'.', 1);
        const int i = a ? a->table()->fieldIndex(column) : -1;
        // For numbers it is enough to measure the one figure that needs most room, so the text of
        // each record need not be measured.
        if (m_lReportFieldAutoFit && i >= 0 && numericType(m_cReportFieldType)) {
            const QString shown = fittedNumber(*a->table(), i);
            plain = textWidth(shown, m_cReportFontName, m_nReportFontSize, false);
            bold = textWidth(shown, m_cReportFontName, m_nReportFontSize, true);
        } else if (m_lReportFieldAutoFit && i >= 0) {
            xb::Table& t = *a->table();
            const ColumnMeasure measure(m_cReportFontName, m_nReportFontSize, false);
            const ColumnMeasure measureBold(m_cReportFontName, m_nReportFontSize, true);
            double widest = 0, widestBold = 0;
            for (int r = 1; r <= t.recordCount(); ++r) {
                // Records marked as deleted do not count towards the width.
                if (t.isDeleted(r))
                    continue;
                QString shown = xb::valueText(t.value(r, i));
                // Character fields are padded with blanks to their full length, which would
                // otherwise make each value as wide as the field.
                while (shown.endsWith(u' '))
                    shown.chop(1);
                widest = std::max(widest, measure(shown));
                widestBold = std::max(widestBold, measureBold(shown));
            }
            // A memo with a text wider than 40 characters keeps its configured width; one whose
            // longest text measures 35 is fitted like any other column.
            const bool longMemo = m_cReportFieldType == u"M" && widest > 40;
            if (!longMemo) {
                plain = widest;
                bold = widestBold;
            }
        }
    }
    // Dates get the width of a sample date whatever the cursor holds, so this also applies when
    // the values were not measured.
    if (m_lReportFieldAutoFit && m_cReportFieldType == u"D")
        plain = bold = textWidth(QStringLiteral("31/12/2001"), m_cReportFontName, m_nReportFontSize, false);
    m_nReportFieldWidth = (m_lSupportAutoFit && m_lReportFieldAutoFit ? std::max(plain, caption) : plain) / unit;
    m_nReportFieldWidthBold = bold / unit;
}

// Returns the text of the figure that needs the most room, and for a summed column also widens
// m_cReportPicture to hold it. It must therefore run before the column's objects are inserted, as
// they copy that picture. Values that are not numeric, such as nulls, count as zero, and so does a
// cursor without records.
QString TWReportQuick::fittedNumber(xb::Table& t, int column)
{
    double sum = 0, largest = 0, smallest = 0;
    bool any = false;
    for (int r = 1; r <= t.recordCount(); ++r) {
        if (t.isDeleted(r))
            continue;
        const Value v = t.value(r, column);
        const double d = v.isNumeric() ? v.toDouble() : 0;
        sum += d;
        largest = any ? std::max(largest, d) : d;
        smallest = any ? std::min(smallest, d) : d;
        any = true;
    }
    if (m_cReportTotal != u"S") {
        // The extreme furthest from zero is measured: of 120 and -4500 it is -4500. On a tie the
        // smaller one is taken, so with 5 and -5 the minus sign gets its room.
        const double reference = std::abs(largest) > std::abs(smallest) ? largest : smallest;
        return xb::transformValue(Value(reference), m_cReportPicture).trimmed();
    }
    // A summed column must also hold its total: the widest of the sum and
    // the extremes decides its picture.
    double reference = sum;
    // Positive and negative values can cancel out: 900 and -880 sum to 20, yet the column still
    // has to show 900. The extremes therefore replace the sum when they lie further from zero.
    if (std::abs(largest) > std::abs(reference))
        reference = largest;
    if (std::abs(smallest) > std::abs(reference))
        reference = smallest;
    // Only the places before the decimal point are taken from the figure, a minus sign included;
    // the decimals come from the input mask. For 12345.5 with the mask "999.99" that is 5 places,
    // 2 decimals and the point, so a picture of length 8 with 2 decimals is asked for.
    QString digits = xb::valueText(Value(reference)).trimmed();
    digits.remove(u',').remove(u'$');
    const int point = int(digits.indexOf(u'.'));
    const int before = point < 0 ? int(digits.size()) : point;
    const int maskPoint = int(m_cReportFieldInputMask.indexOf(u'.'));
    const int decimals = maskPoint < 0 ? 0 : int(m_cReportFieldInputMask.size()) - maskPoint - 1;
    CheckUtility();
    auto* u = qobject_cast<TWUtility*>(m_oUtility.toObject());
    QString picture = u ? u->NumericPicture(Value(before + decimals + (decimals > 0 ? 1 : 0)), Value(decimals),
                                            Value(m_cReportFieldInputMask.contains(u',')))
                        : QString();
    if (!m_cReportFieldFormat.isEmpty())
        picture = u'@' + m_cReportFieldFormat + u' ' + picture;
    // A currency sign gets one more digit place, put in ahead of the first one: "@$ 9,999" becomes
    // "@$ 99,999".
    if (picture.contains(u'$')) {
        const int nine = int(picture.indexOf(u'9'));
        if (nine >= 0)
            picture.insert(nine, u'9');
    }
    // The detail, the group footers and the summary all take their picture from this member, so
    // the values and their totals print alike.
    m_cReportPicture = picture;
    return xb::transformValue(Value(reference), m_cReportPicture).trimmed();
}

// Places the current column on the detail line, with its heading above and its totals in the
// footers and the summary. A negative position means the next free one. A column that would pass
// the paper's edge starts a new line: at position 70 with width 12 and a factor of 1, it ends at
// 82.23 and wraps on paper 80 wide.
void TWReportQuick::InsertField(TWReportFile* file, TWReportBand* header, TWReportBand* detail, TWReportBand* summary,
                                QObject* field, bool noDirectives)
{
    m_nReportHPos = m_nReportFieldHPosition < 0 ? m_nNextHPos : m_nReportFieldHPosition;
    const double extent = (m_nReportFieldWidth + 0.23) * m_nReportHFactor;
    if (m_nReportHPos * m_nReportHFactor + extent > m_nPaperWidth) {
        // The column goes onto a new line of the detail and the headings.
        m_nReportHPos = 0;
        m_nNextHPos = 0;
        ++m_nReportVPos;
        // Detail and page header grow together, because headings use the same line offset as the
        // values below them.
        detail->setNHeight(Value(detail->nHeight().toDouble() + 1));
        header->setNHeight(Value(header->nHeight().toDouble() + 1));
    }
    if (!m_cReportColumn.isEmpty())
        InsertColumnHeading(header);
    InsertDetailBand(file, detail, field, noDirectives);
    if (m_cReportTotal != u"N") {
        if (summary)
            InsertSummaryExpression(summary);
        for (int g = 1; g <= m_nNumberOfGroups; ++g) {
            TWReportBand* footer = file->band(QStringLiteral("GROUP FOOTER"), g);
            if (footer->nHeight().toDouble() < 2)
                footer->setNHeight(Value(2));
            m_nSummaryVPos = std::max(0.0, footer->nHeight().toDouble() - 1);
            InsertSummaryGroupFooter(footer, g);
        }
    }
    // One character stays free between columns but is not part of the report's width: a column at
    // 10 with width 8 puts the next at 19 and the width at 18.
    m_nNextHPos = m_nReportHPos + m_nReportFieldWidth + 1;
    m_nReportWidth = std::max(m_nReportWidth, m_nNextHPos - 1);
}

void TWReportQuick::InsertColumnHeading(TWReportBand* header)
{
    QObject* o = addItem(header, "Field");
    twr::setProps(Value(o), {{u"cExpression", Value(u'"' + m_cReportColumn + u'"')},
                             {u"nVPosition", Value(5 + m_nReportVPos)},
                             {u"nHPosition", Value(m_nReportHPos)},
                             {u"nWidth", Value(m_nReportFieldWidth)},
                             {u"lFontBold", Value(true)},
                             {u"cFontName", Value(m_cReportFontName)},
                             {u"nFontSize", Value(m_nReportFontSize)},
                             {u"cAlignment", Value(m_cReportAlign)},
                             {u"lStretch", Value(true)},
                             {u"cComment", Value(kNoExpression)}});
}

// The column's own object: it carries the directive lines from which the column can be rebuilt,
// unless noDirectives leaves its comment empty. Bold columns take the width measured in bold, and
// lSuppress is turned round into lPrintRepeats.
void TWReportQuick::InsertDetailBand(TWReportFile*, TWReportBand* detail, QObject* field, bool noDirectives)
{
    QObject* o = addItem(detail, "Field");
    const int trimming = iprop(field, u"nDataTrimming");
    twr::setProps(Value(o), {{u"cExpression", Value(m_cReportField)},
                             {u"cCaption", Value(m_cReportColumn)},
                             {u"cToolTip", xb::getProperty(field, u"cComment")},
                             {u"nVPosition", Value(m_nReportVPos)},
                             {u"nHPosition", Value(m_nReportHPos)},
                             {u"nWidth", Value(m_lReportBold ? m_nReportFieldWidthBold : m_nReportFieldWidth)},
                             {u"cAlignment", Value(m_cReportAlign)},
                             {u"cPicture", Value(m_cReportPicture)},
                             {u"cDataType", Value(m_cReportDataType)},
                             {u"lFontBold", xb::getProperty(field, u"lFontBold")},
                             {u"lFontItalic", xb::getProperty(field, u"lFontItalic")},
                             {u"lFontUnderline", xb::getProperty(field, u"lFontUnderline")},
                             {u"cFontName", Value(m_cReportFontName)},
                             {u"nFontSize", Value(m_nReportFontSize)},
                             {u"nForeColor", Value(m_nReportFieldForeColor)},
                             {u"nBackColor", Value(m_nReportFieldBackColor)},
                             {u"lPrintRepeats", Value(!xb::getProperty(field, u"lSuppress").toBool())},
                             {u"lStretch", Value(trimming == 1)},
                             {u"cComment", Value(noDirectives ? QString() : m_lastFieldComment)}});
}

namespace {
// Sets what a total has in common in the summary and in a group footer. It shares the column's
// position, width and picture, so the total stands under its values. The caller may then change
// the total type or the expression.
void totalField(QObject* o, TWReportQuick& q, double line)
{
    twr::setProps(Value(o), {{u"cExpression", Value(q.m_cReportField)},
                             {u"cCaption", Value(q.m_cReportColumn)},
                             {u"nVPosition", Value(line)},
                             {u"nHPosition", Value(q.m_nReportHPos)},
                             {u"nWidth", Value(q.m_nReportFieldWidth)},
                             {u"cTotalType", Value(q.m_cReportTotal)},
                             {u"cAlignment", Value(q.m_cReportAlign)},
                             {u"cDataType", Value(q.m_cReportDataType)},
                             {u"cPicture", Value(q.m_cReportPicture)},
                             {u"lFontBold", Value(true)},
                             {u"cFontName", Value(q.m_cReportFontName)},
                             {u"nFontSize", Value(q.m_nReportFontSize)},
                             {u"cComment", Value(QStringLiteral("*:TWREPORTS EXPRESSION ") + q.m_cReportAliasFieldName)}});
}
} // namespace

// True when each cursor row already stands for a group of records: a summary report whose cursor
// has a GROUPCOUNT column. Counts and averages must then be weighted by that column.
bool TWReportQuick::totalsOverRecords() const
{
    if (!m_lSummary)
        return false;
    xb::DataSession& s = xb::currentSession();
    xb::WorkArea* a = s.areaIfUsed(s.selected());
    return a && a->table()->fieldIndex(u"GROUPCOUNT") >= 0;
}

namespace {
// Record counts print whole up to ten digits (a table holds at most about two
// thousand million records); alltrim takes the blanks off shorter ones.
const QString kCountPicture = QStringLiteral("9,999,999,999");
} // namespace

// The amount each row adds to lnCount and to the group counters. Three summary rows with a
// GROUPCOUNT of 4, 1 and 7 count as 12 records; in a report without that column they count as 3.
QString TWReportQuick::recordsPerRow() const
{
    return totalsOverRecords() ? QStringLiteral("GROUPCOUNT") : QStringLiteral("1");
}

// Corrects a total that totalField has just set up, so it has to run after it. Group 0 means the
// whole report. Total types other than C and A stay as they are.
void TWReportQuick::totalOverRecords(QObject* total, int group)
{
    if (!totalsOverRecords() || !m_file)
        return;
    // Adding up the counts gives the true number: rows that hold 4 and 6 make 10, where counting
    // the rows would give 2.
    if (m_cReportTotal == u"C") {
        // Each row holds the count of its records' values.
        xb::setProperty(total, u"cTotalType", Value(QStringLiteral("S")));
    } else if (m_cReportTotal == u"A") {
        // Each row's average weighs as many times as it has records.
        const QString sum = QStringLiteral("lnSumOf%1_%2").arg(m_cReportField).arg(group);
        // The variable sums average times records. An average of 10 over 1 record and one of 20
        // over 3 give 70, divided by 4 records 17.5; averaging the two rows would give 15.
        QObject* v = m_file->CreateVariable().toObject();
        twr::setProps(Value(v), {{u"cName", Value(sum)},
                                 {u"cValue", Value(m_cReportField + QStringLiteral(" * GROUPCOUNT"))},
                                 {u"cInitialValue", Value(QStringLiteral("0"))},
                                 {u"cTotalType", Value(QStringLiteral("S"))},
                                 {u"nResetOnGroup", Value(group)},
                                 {u"cComment", Value(kNoExpression)}});
        const QString records = group == 0 ? QStringLiteral("lnCount") : QStringLiteral("lnGroupCount%1").arg(group);
        // The test for zero avoids a division by zero before any record is counted. The total type
        // becomes N because the expression already yields the finished average and must not be
        // totalled again.
        twr::setProps(Value(total), {{u"cExpression", Value(QStringLiteral("iif(%1 = 0, 0, %2 / %1)").arg(records, sum))},
                                     {u"cTotalType", Value(QStringLiteral("N"))}});
    }
}

void TWReportQuick::InsertSummaryExpression(TWReportBand* summary)
{
    const QString totals = text("STR_TOTALS", "Totals") + QStringLiteral(": ");
    const double room = 1 + textWidth(totals + text("STR_RECORDS_PRINTED", "<Insert1> records printed"), m_cFontName,
                                      m_nFontSize, true);
    if (m_nReportHPos < room)
        summary->setNHeight(Value(5));
    m_nSummaryVPos = std::max(0.0, summary->nHeight().toDouble() - 1);
    QObject* o = addItem(summary, "Field");
    totalField(o, *this, m_nSummaryVPos);
    totalOverRecords(o, 0);
}

void TWReportQuick::InsertSummaryGroupFooter(TWReportBand* footer, int group)
{
    if (m_nReportHPos < m_aReportGroups.value(group - 1).footerEnd) {
        footer->setNHeight(Value(3));
        m_nSummaryVPos = 2;
    }
    QObject* o = addItem(footer, "Field");
    totalField(o, *this, m_nSummaryVPos);
    // Makes the total start afresh with each group instead of running through the report.
    xb::setProperty(o, u"nResetOnGroup", Value(group));
    totalOverRecords(o, group);
}

// Ties the band to the group's column, so that a change of its value starts a new group. The
// header is repeated on each page, which is why InsertGroupExpression adds the "(continued)" text.
// The height set here is provisional and grows with the texts placed in the band.
TWReportBand* TWReportQuick::CreateGroupHeaderBand(TWReportBand* header, TWReportFile* file)
{
    header->setNHeight(Value(7));
    auto* band = qobject_cast<TWReportGroup*>(file->band(QStringLiteral("GROUP HEADER"), m_nReportGroup));
    const bool innermost = m_nReportGroup == m_nNumberOfGroups;
    twr::setProps(Value(band), {{u"cExpression", Value(m_cReportField)},
                                {u"nHeight", Value(innermost ? 3 : 2)},
                                {u"lPrintOnEachPage", Value(true)},
                                {u"nNewPageWhenLessThan", Value(2)},
                                {u"cComment", Value(QStringLiteral("*:TWREPORTS EXPRESSION ") + m_cReportAliasFieldName)}});
    return band;
}

// Writes the caption on the group's current line without moving on; InsertGroupExpression does
// that for the same column. A column without a caption or with no width gets none.
void TWReportQuick::InsertGroupCaption(TWReportBand* band, QObject* field, int group)
{
    if (m_cReportColumn.isEmpty() || m_nReportFieldWidth <= 0)
        return;
    QObject* o = addItem(band, "Field");
    twr::setProps(Value(o), {{u"cExpression", Value(u'"' + m_cReportColumn + QStringLiteral(":\""))},
                             {u"nVPosition", Value(m_aReportGroups[group - 1].nextLine)},
                             {u"nHPosition", Value(0)},
                             {u"nWidth", Value(textWidth(m_cReportColumn + u':', m_cReportFontName, m_nReportFontSize, true))},
                             {u"lFontBold", Value(true)},
                             {u"cFontName", Value(m_cReportFontName)},
                             {u"nFontSize", Value(m_nReportFontSize)},
                             {u"nForeColor", Value(m_nReportFieldForeColor)},
                             {u"cComment", Value(kNoExpression)}});
}

// Returns the outermost group that takes in the columns of this field's table, or 0 if there is
// none. An empty table name must not match, as groups that take in nothing have an empty
// includeAlias.
int TWReportQuick::includingGroup(QObject* field) const
{
    const QString table = tableOf(field);
    for (int g = 1; g <= m_nNumberOfGroups && g <= m_aReportGroups.size(); ++g)
        if (!table.isEmpty() && m_aReportGroups[g - 1].includeAlias.compare(table, Qt::CaseInsensitive) == 0)
            return g;
    return 0;
}

// Without an alias the part of the field name before its first dot is the table: "ORDERS.TOTAL"
// gives "ORDERS". A name without a dot is returned whole.
QString TWReportQuick::tableOf(QObject* field)
{
    const QString alias = prop(field, u"cAlias").trimmed();
    return alias.isEmpty() ? prop(field, u"cFieldName").section(u'.', 0, 0).trimmed() : alias;
}

// Shows a value in the group header, either the group's own column or another column of its table.
// Only the group's own column gets the texts for null and for a continued group; the other one
// prints its plain field with its picture.
void TWReportQuick::InsertGroupExpression(TWReportBand* band, QObject* field, int group)
{
    Group& g = m_aReportGroups[group - 1];
    const QString unknown = text("STR_UNKNOWN", "Unknown");
    const QString continued = text("STR_CONTINUED", "(continued)");
    const bool groupColumn = iprop(field, u"nGroup") == group;
    QString expr = m_cReportField;
    double width = m_nReportFieldWidthBold;
    QString comment = m_lastFieldComment;
    if (groupColumn) {
        width = std::max(width, widestGroupValue(true));
        // The picture goes into the expression here because the result is joined with other text;
        // cPicture is left empty below for that reason.
        const QString value = QStringLiteral("alltrim(transform(") + m_cReportField
                              + (m_cReportPicture.isEmpty() ? QString() : QStringLiteral(", \"") + m_cReportPicture + u'"')
                              + QStringLiteral("))");
        // For CITY in group 1 this gives iif(isnull(CITY), 'Unknown', alltrim(transform(CITY))) +
        // iif(lnGroupCount1 = 0, '', ' (continued)'). The counter is zero when a group begins and
        // above zero once its records have printed, so only a header repeated on a later page says
        // "(continued)".
        expr = QStringLiteral("iif(isnull(%1), '%2', %3)").arg(m_cReportField, unknown, value)
               + QStringLiteral(" + iif(lnGroupCount%1 = 0, '', ' %2')").arg(group).arg(continued);
        width += textWidth(u' ' + continued, m_cReportFontName, m_nReportFontSize, true);
        if (xb::getProperty(field, u"lNewPage").toBool())
            comment += QStringLiteral("*:TWREPORTS FIELD NEWPAGE\r");
        if (xb::getProperty(field, u"lIncludeAllFieldsInGroup").toBool())
            comment += QStringLiteral("*:TWREPORTS FIELD INCLUDE ALL\r");
    }
    const double column = textWidth(m_cReportColumn + QStringLiteral(": "), m_cReportFontName, m_nReportFontSize, true);
    QObject* o = addItem(band, "Field");
    // A column of no width still gets its object, with a print condition of .F., so its directive
    // lines stay in the layout although nothing prints.
    twr::setProps(Value(o), {{u"cExpression", Value(expr)},
                             {u"cCaption", Value(m_cReportColumn)},
                             {u"cPrintWhen", Value(m_nReportFieldWidth <= 0 ? QStringLiteral(".F.") : QString())},
                             {u"nVPosition", Value(g.nextLine)},
                             {u"nHPosition", Value(column)},
                             {u"nWidth", Value(width)},
                             {u"lFontBold", Value(true)},
                             {u"lStretch", Value(true)},
                             {u"cFontName", Value(m_cReportFontName)},
                             {u"nFontSize", Value(m_nReportFontSize)},
                             {u"nForeColor", Value(m_nReportFieldForeColor)},
                             {u"cPicture", Value(groupColumn ? QString() : m_cReportPicture)},
                             {u"cComment", Value(comment)}});
    if (groupColumn && xb::getProperty(field, u"lNewPage").toBool())
        twr::setProps(Value(band), {{u"lResetPage", Value(true)}, {u"lStartOnNewPage", Value(true)}});
    // Remembered so that widenGroupTexts can stretch the text once the report's width is known.
    g.headerValues << o;
    ++g.nextLine;
    // The innermost group keeps a blank line before the detail: after two texts its header is
    // three lines high, while an outer group's is two.
    band->setNHeight(Value(g.nextLine + (group == m_nNumberOfGroups ? 1 : 0)));
    m_nReportWidth = std::max(m_nReportWidth, column + width);
}

// Two lines when a record count or totals are wanted, otherwise no height at all. It is called
// twice for a group and sets the height anew each time, from whatever m_lReportGroupCount holds
// then.
TWReportBand* TWReportQuick::CreateGroupFooterBand(TWReportFile* file, int group)
{
    TWReportBand* footer = file->band(QStringLiteral("GROUP FOOTER"), group);
    footer->setNHeight(Value(m_lReportGroupCount || m_lReportTotals ? 2 : 0));
    return footer;
}

// Builds the footer's label, for a character column CITY with a count: "Total for " + the value +
// ": " + the number of records. A column of no width reads "Totals: " instead. The label's end is
// stored for the totals that are placed after it.
void TWReportQuick::InsertGroupFooterExpression(TWReportBand* footer, QObject*)
{
    const int n = m_nReportGroup;
    const QString f = m_cReportField;
    QString value;
    // The value is joined to text with "+", so each type needs its own conversion to a character
    // string.
    const QString t = m_cReportFieldType.left(1);
    if (t == u"C" || t == u"M")
        value = QStringLiteral("alltrim(%1)").arg(f);
    else if (numericType(t))
        value = QStringLiteral("transform(%1)").arg(f);
    else if (t == u"D")
        value = QStringLiteral("dtoc(%1)").arg(f);
    else if (t == u"T")
        value = QStringLiteral("ttoc(%1)").arg(f);
    else if (t == u"L")
        value = QStringLiteral("transform(%1, 'Y')").arg(f);
    else
        value = f;
    value = QStringLiteral("iif(isnull(%1), '%2', %3)").arg(f, text("STR_UNKNOWN", "Unknown"), value);
    QString count;
    // The counter's number is filled in first, for each %1; the second call then fills %2, %3 and
    // %4 in that order with the singular, the plural and the picture.
    if (m_lReportGroupCount)
        count = QStringLiteral(" + alltrim(transform(lnGroupCount%1, '%4')) + iif(lnGroupCount%1 = 1, \" %2\", \" %3\")")
                    .arg(n)
                    .arg(text("STR_RECORD", "record"), text("STR_RECORDS", "records"), kCountPicture);
    const QString end = text("STR_END_OF_GROUP", "Total for");
    const QString expr = m_nReportFieldWidth <= 0
                             ? u'"' + text("STR_TOTALS", "Totals") + QStringLiteral(": \"") + count
                             : u'"' + end + QStringLiteral(" \" + ") + value + QStringLiteral(" + \": \"") + count;
    // The widest group value, the fixed words and a sample count of "99,999" are measured, because
    // the real text is only known when the report prints.
    double width = std::max(m_nReportFieldWidthBold, widestGroupValue(true))
                   + textWidth(end + QStringLiteral(" : ") + (m_lReportGroupCount ? QStringLiteral("99,999 ") + text("STR_RECORDS", "records") : QString()),
                               m_cReportFontName, m_nReportFontSize, true);
    QObject* o = addItem(footer, "Field");
    twr::setProps(Value(o), {{u"cExpression", Value(expr)},
                             {u"cCaption", Value(m_nReportFieldWidth <= 0 ? QStringLiteral("Group totals") : m_cReportColumn + QStringLiteral(" totals"))},
                             {u"nVPosition", Value(1)},
                             {u"nHPosition", Value(0)},
                             {u"nWidth", Value(width)},
                             {u"lFontBold", Value(true)},
                             {u"lStretch", Value(true)},
                             {u"cFontName", Value(m_cReportFontName)},
                             {u"nFontSize", Value(m_nReportFontSize)},
                             {u"cComment", Value(QStringLiteral("*:TWREPORTS EXPRESSION ") + m_cReportAliasFieldName)}});
    m_nReportWidth = std::max(m_nReportWidth, width);
    m_aReportGroups[n - 1].footerEnd = width + 1;
    m_aReportGroups[n - 1].footerLabel = o;
    m_aReportGroups[n - 1].footer = footer;
}

// Gives 0 when values are not measured or the cursor lacks the column; callers take the larger of
// this and the configured width, so 0 changes nothing.
double TWReportQuick::widestGroupValue(bool bold)
{
    if (!m_fitToValues)
        return 0;
    xb::DataSession& s = xb::currentSession();
    xb::WorkArea* a = s.areaIfUsed(s.selected());
    const int i = a ? a->table()->fieldIndex(m_cReportField) : -1;
    if (i < 0)
        return 0;
    xb::Table& t = *a->table();
    const ColumnMeasure measure(m_cReportFontName, m_nReportFontSize, bold);
    double widest = 0;
    QString last;
    for (int r = 1; r <= t.recordCount(); ++r) {
        if (t.isDeleted(r))
            continue;
        const QString shown = xb::valueText(t.value(r, i)).trimmed();
        // Skipping a repeated value only saves time; a value that turns up again later is measured
        // again with the same result.
        if (shown == last) // the rows of one group follow each other
            continue;
        last = shown;
        widest = std::max(widest, measure(shown));
    }
    return widest;
}

// Gives the group texts the free room to their right and never makes them narrower. In a report 80
// wide, a header text at position 12 may reach 68 characters.
void TWReportQuick::widenGroupTexts()
{
    for (Group& g : m_aReportGroups) {
        for (QObject* o : std::as_const(g.headerValues)) {
            const double left = xb::getProperty(o, u"nHPosition").toDouble();
            if (m_nReportWidth - left > xb::getProperty(o, u"nWidth").toDouble())
                xb::setProperty(o, u"nWidth", Value(m_nReportWidth - left));
        }
        if (!g.footerLabel)
            continue;
        // Up to the first total on the label's own line.
        double end = m_nReportWidth;
        // Only totals on the label's own line limit it: with the nearest one at position 40, the
        // label may grow to 39. Totals that were moved a line down leave it the full report width.
        const double line = xb::getProperty(g.footerLabel, u"nVPosition").toDouble();
        if (g.footer)
            for (TWReportObject* other : g.footer->GetReportObjects())
                if (other != g.footerLabel && xb::getProperty(other, u"nVPosition").toDouble() == line)
                    end = std::min(end, xb::getProperty(other, u"nHPosition").toDouble() - 1);
        if (end > xb::getProperty(g.footerLabel, u"nWidth").toDouble())
            xb::setProperty(g.footerLabel, u"nWidth", Value(end));
    }
}

// The group's counter is created even when no count is shown, because the "(continued)" text in
// the header and the weighted averages read it.
void TWReportQuick::CreateReportTotalVariables(TWReportFile* file)
{
    QObject* v = file->CreateVariable().toObject();
    twr::setProps(Value(v), {{u"cName", Value(QStringLiteral("lnGroupCount%1").arg(m_nReportGroup))},
                             {u"cValue", Value(recordsPerRow())},
                             {u"cInitialValue", Value(QStringLiteral("0"))},
                             {u"cTotalType", Value(QStringLiteral("S"))},
                             {u"nResetOnGroup", Value(m_nReportGroup)},
                             {u"cComment", Value(kNoExpression)}});
}

namespace {
// A sample with four-digit page numbers. Both the minimum width and the page number's own field
// are measured from it, so the two agree.
QString pageNumberText(const QString& page, const QString& of)
{
    return page + QStringLiteral(" 9999 ") + of + QStringLiteral(" 9999");
}
} // namespace

// The width needed by the second line of the page header: date, user if shown, and page number,
// each measured in bold and rounded up together, so 43.2 becomes 44.
int TWReportQuick::GetReportMinWidth()
{
    const QString date = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    double w = textWidth(date, m_cFontName, m_nFontSize, true) + 1;
    if (m_lShowUser)
        w += textWidth(text("STR_USER", "User") + QStringLiteral(": ") + m_cUserName, m_cFontName, m_nFontSize, true) + 1;
    w += textWidth(pageNumberText(text("STR_PAGE", "Page"), text("STR_OF", "of")), m_cFontName, m_nFontSize, true);
    return int(std::ceil(w));
}

// Runs after the columns are placed, as the title, the page number and the lines depend on the
// final width and on the number of heading rows.
void TWReportQuick::InsertPageHeaderObjects(TWReportBand* header)
{
    InsertPageHeader(header);
    InsertDate(header);
    InsertUser(header);
    InsertPageNumber(header);
    CreateBlankLines(header);
}

namespace {
// The caller's settings are applied last, so they win over the common ones.
void reportFontField(QObject* o, const TWReportQuick& q, std::initializer_list<std::pair<const char16_t*, Value>> more)
{
    twr::setProps(Value(o), {{u"cFontName", Value(q.m_cFontName)},
                             {u"nFontSize", Value(q.m_nFontSize)},
                             {u"lFontBold", Value(true)},
                             {u"cComment", Value(kNoExpression)}});
    twr::setProps(Value(o), more);
}
} // namespace

// The title is an expression on loReport, evaluated when the layout prints, so its text is not
// stored here. The line below it has full red, green and blue, which is white.
void TWReportQuick::InsertPageHeader(TWReportBand* header)
{
    reportFontField(addItem(header, "Field"), *this,
                    {{u"cExpression", Value(QStringLiteral("loReport.GetReportHeader()"))},
                     {u"cCaption", Value(QStringLiteral("Page Header"))},
                     {u"nVPosition", Value(0)},
                     {u"nHPosition", Value(0)},
                     {u"nWidth", Value(m_nReportWidth)},
                     {u"cAlignment", Value(QStringLiteral("Center"))},
                     {u"lStretch", Value(true)}});
    twr::setProps(header->AddItem(QStringLiteral("Line")), {{u"nVPosition", Value(1)},
                                                              {u"nHPosition", Value(0)},
                                                              {u"nWidth", Value(m_nReportWidth)},
                                                              {u"nForeColor", Value(255 + 255 * 256 + 255 * 65536)}});
}

// Without a date or datetime in m_dReportDate the layout prints the current date at the time of
// printing, not the date on which the layout was built.
void TWReportQuick::InsertDate(TWReportBand* header)
{
    const bool dated = m_dReportDate.isDate() || m_dReportDate.isDateTime();
    reportFontField(addItem(header, "Field"), *this,
                    {{u"cExpression", Value(dated ? QStringLiteral("loReport.dReportDate") : QStringLiteral("date()"))},
                     {u"cCaption", Value(text("STR_DATE", "Date"))},
                     {u"cDataType", Value(QStringLiteral("D"))},
                     {u"nVPosition", Value(2)},
                     {u"nHPosition", Value(0)},
                     {u"nWidth", Value(textWidth(QStringLiteral("31/12/2004"), m_cFontName, m_nFontSize, true) + 1)}});
}

// Starts one character after the date field, whose width InsertDate takes from the same sample
// date; the two samples must stay alike.
void TWReportQuick::InsertUser(TWReportBand* header)
{
    if (!m_lShowUser)
        return;
    const QString label = text("STR_USER", "User") + QStringLiteral(": ");
    reportFontField(addItem(header, "Field"), *this,
                    {{u"cExpression", Value(u'"' + label + QStringLiteral("\" + loReport.cUserName"))},
                     {u"cCaption", Value(QStringLiteral("User name"))},
                     {u"cDataType", Value(QStringLiteral("C"))},
                     {u"nVPosition", Value(2)},
                     {u"nHPosition", Value(textWidth(QStringLiteral("31/12/2004"), m_cFontName, m_nFontSize, true) + 2)},
                     {u"nWidth", Value(textWidth(label + m_cUserName, m_cFontName, m_nFontSize, true) + 1)}});
}

// Right-aligned against the edge of the report. The lower bound of zero keeps the field on the
// page if the text is wider than the report.
void TWReportQuick::InsertPageNumber(TWReportBand* header)
{
    const QString page = text("STR_PAGE", "Page"), of = text("STR_OF", "of");
    const double width = textWidth(pageNumberText(page, of), m_cFontName, m_nFontSize, true);
    reportFontField(addItem(header, "Field"), *this,
                    {{u"cExpression", Value(QStringLiteral("\"%1 \" + transform(_pageno) + \" %2 \" + transform(_pagetotal)").arg(page, of))},
                     {u"cCaption", Value(QStringLiteral("Page #"))},
                     {u"cDataType", Value(QStringLiteral("C"))},
                     {u"cAlignment", Value(QStringLiteral("Right"))},
                     {u"nVPosition", Value(2)},
                     {u"nHPosition", Value(std::max(0.0, m_nReportWidth - width))},
                     {u"nWidth", Value(width)}});
}

void TWReportQuick::CreateBlankLines(TWReportBand* header)
{
    for (double line : {4.0, 6.0 + m_nReportVPos})
        twr::setProps(header->AddItem(QStringLiteral("Line")),
                      {{u"nVPosition", Value(line)}, {u"nHPosition", Value(0)}, {u"nWidth", Value(m_nReportWidth)}});
}

// Adds the rule, the "Totals" label and the record count. The totals of the columns are already in
// the band, placed by InsertField.
void TWReportQuick::InsertSummaryBandObjects(TWReportBand* summary)
{
    twr::setProps(summary->AddItem(QStringLiteral("Line")),
                  {{u"nVPosition", Value(1)}, {u"nHPosition", Value(0)}, {u"nWidth", Value(m_nReportWidth)}});
    const QString totals = text("STR_TOTALS", "Totals");
    reportFontField(addItem(summary, "Field"), *this,
                    {{u"cExpression", Value(u'"' + totals + QStringLiteral(":\""))},
                     {u"nVPosition", Value(3)},
                     {u"nHPosition", Value(0)},
                     {u"nWidth", Value(textWidth(totals + u':', m_cFontName, m_nFontSize, true) + 0.5)}});
    const QString one = text("STR_RECORD_PRINTED", "<Insert1> record printed");
    const QString many = text("STR_RECORDS_PRINTED", "<Insert1> records printed");
    xb::DataSession& s = xb::currentSession();
    xb::WorkArea* a = s.areaIfUsed(s.selected());
    // The widest count the run can print: the records the rows stand for.
    qint64 count = 99999;
    // With a cursor at hand the real count is measured, otherwise the sample 99999. In a summary
    // the rows' GROUPCOUNT values are added up, since the printed figure counts records and not
    // rows.
    if (m_lSupportAutoFit && a) {
        count = a->table()->recordCount();
        const int per = totalsOverRecords() ? a->table()->fieldIndex(recordsPerRow()) : -1;
        if (per >= 0) {
            count = 0;
            for (int r = 1; r <= a->table()->recordCount(); ++r)
                if (!a->table()->isDeleted(r))
                    count += a->table()->value(r, per).toInt();
        }
    }
    QString shown = many;
    shown.replace(QStringLiteral("<Insert1>"), QLocale::c().toString(count));
    // The wording is chosen when the report prints: a count of 1 takes the singular text, any
    // other the plural, and the number then replaces the placeholder.
    reportFontField(addItem(summary, "Field"), *this,
                    {{u"cExpression", Value(QStringLiteral("strtran(iif(lnCount = 1, '%1', '%2'), '<Insert1>', alltrim(transform(lnCount, '%3')))").arg(one, many, kCountPicture))},
                     {u"cCaption", Value(QStringLiteral("Record count"))},
                     {u"nVPosition", Value(3)},
                     {u"nHPosition", Value(textWidth(totals + QStringLiteral(": "), m_cFontName, m_nFontSize, true))},
                     {u"nWidth", Value(textWidth(shown, m_cFontName, m_nFontSize, true) + 1)}});
}

// lnCount has no group to reset on, so it runs through the whole report. The record count and the
// weighted averages of the summary read it.
void TWReportQuick::CreateReportVariables(TWReportFile* file)
{
    QObject* v = file->CreateVariable().toObject();
    twr::setProps(Value(v), {{u"cName", Value(QStringLiteral("lnCount"))},
                             {u"cValue", Value(recordsPerRow())},
                             {u"cInitialValue", Value(QStringLiteral("0"))},
                             {u"cTotalType", Value(QStringLiteral("S"))},
                             {u"cComment", Value(kNoExpression)}});
}

// Like the title, the footer text comes from loReport when the page prints and is centred over the
// report's width.
void TWReportQuick::InsertPageFooterObjects(TWReportBand* footer)
{
    reportFontField(addItem(footer, "Field"), *this,
                    {{u"cExpression", Value(QStringLiteral("loReport.GetReportFooter()"))},
                     {u"cCaption", Value(QStringLiteral("Page Footer"))},
                     {u"nVPosition", Value(0)},
                     {u"nHPosition", Value(0)},
                     {u"nWidth", Value(m_nReportWidth)},
                     {u"cAlignment", Value(QStringLiteral("Center"))},
                     {u"lStretch", Value(true)}});
}

// Only leaves a question in m_cErrorMessage: the layout is already saved by then, and
// CreateTempFRX still returns true.
void TWReportQuick::CheckWidth(TWReportFile* file)
{
    // Only the printer and the preview cut a layout at the paper's edge.
    const QString output = m_cOutput.trimmed().toUpper();
    if (output != u"PRINTER" && output != u"PREVIEW")
        return;
    if (xb::getProperty(file, u"nRepWidth").toDouble() > file->GetPaperWidth(m_nOrientation != 1))
        m_cErrorMessage = TWLocalizedText(QStringLiteral("MSG_REPORT_IS_TOO_WIDE"),
                                          QStringLiteral("The report is wider than the paper. Print it anyway?"));
}
