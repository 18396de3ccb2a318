/*
 * Turns the choice lines of the host form's current field into a sorted two-column drop-down, text
 * in column 1 and code in column 2, and hands the chosen row back as a condition's value.
 * SetupCombo does the building: initHook runs it once the base class is set up, and Refresh runs
 * it again when the form's cFieldName has changed. The two facts it notes about the field,
 * m_numeric and m_lCalculated, later decide which column and which empty value GetValue returns.
 * Row 1 is the blank choice, so real choices start at row 2.
 */
#include "twqueryframework/twqenumcombobox.h"

#include "twquery/twqform.h"

#include "platform/runtime/object.h"

#include <QFontMetrics>

#include <algorithm>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

XB_REGISTER_CLASS(TWQEnumComboBox, "TWQFramework");

namespace {

// Only a one-letter type can match; the size test also keeps an empty type away from at(0).
bool isNumericType(const QString& type)
{
    return type.size() == 1 && QStringLiteral("NFIBY").contains(type.at(0).toUpper());
}

// A null object or a missing property reads as an empty string, so SetupCombo can pass an item it
// did not find.
QString textProperty(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

} // namespace

// With "-1 - None" the search starts at index 1 and finds the dash at index 3; left(2) gives the
// code "-1" and the rest, trimmed, the text "None". A text code that comes out empty is stored as
// one blank, and a numeric code that is no number becomes 0.
bool TWQEnumParseChoice(const QString& line, bool numericField, TWQEnumChoice* choice)
{
    QString l = line;
    l.remove(u'\r');
    // A code may be negative: then the separating dash is the second one.
    const int dash = int(l.indexOf(u'-', l.startsWith(u'-') ? 1 : 0));
    if (dash < 0)
        return false;
    // The code stops before the character in front of the dash (the blank
    // of "code - text").
    const QString code = l.left(qMax(0, dash - 1));
    choice->text = l.mid(dash + 1).trimmed();
    if (numericField)
        choice->code = Value(code.trimmed().toDouble());
    else
        choice->code = Value(code.isEmpty() ? QStringLiteral(" ") : code);
    return true;
}

TWQEnumComboBox::TWQEnumComboBox(QWidget* parent) : TWComboBox(parent)
{
    m_nBoundColumn = 2;
    m_lBoundTo = true;
    m_lRequeryOnInit = false;
    setStyle(2);
}

void TWQEnumComboBox::initHook()
{
    // The base empties aItems of a combo box not filled at creation; the
    // choices come after it.
    TWComboBox::initHook();
    SetupCombo();
}

void TWQEnumComboBox::SetupCombo()
{
    m_cStyle = TWFontStyleLetters(font());
    QObject* host = TWFormOf(this);
    const QString fieldName = textProperty(host, u"cFieldName");
    QObject* item = nullptr;
    Value itemRef;
    if (host && xb::hasProperty(host, u"oFieldCollection")) {
        QObject* fields = xb::getProperty(host, u"oFieldCollection").toObject();
        if (fields && xb::tryCallMethod(fields, u"Item", {Value(fieldName)}, &itemRef))
            item = itemRef.toObject();
    }
    const QString user = textProperty(item, u"cUser");
    const QString type = textProperty(item, u"cFieldType").trimmed();
    m_lCalculated = item && xb::hasProperty(item, u"lCalculated") && xb::getProperty(item, u"lCalculated").toBool();
    m_numeric = isNumericType(type);
    // A calculated field compares its text; any other field its code.
    m_nBoundColumn = m_lCalculated ? 1 : 2;

    QList<TWQEnumChoice> choices;
    int widest = 0;
    QFont f = font();
    f.setBold(m_cStyle.contains(u'B'));
    f.setItalic(m_cStyle.contains(u'I'));
    const QFontMetrics fm(f);
    for (const QString& line : user.split(u'\n')) {
        TWQEnumChoice c;
        if (!TWQEnumParseChoice(line, m_numeric, &c))
            continue;
        choices.append(c);
        widest = qMax(widest, fm.horizontalAdvance(c.text));
    }
    // With a widest text of 80 and the default margin of 2 this gives 80 + 4 + 24 = 108. The
    // form's width less the control's left edge and 5 more is the upper limit, and the qMax below
    // keeps a negative result out of setFixedWidth.
    int width = widest + 2 * m_nMargin + 6 + 2 + 16;
    if (host && xb::hasProperty(host, u"Width"))
        width = qMin(width, int(xb::getProperty(host, u"Width").toInt()) - x() - 5);
    setFixedWidth(qMax(0, width));
    // Sorted before the array is filled, so each code moves with its text; texts equal but for
    // case keep the order of the field's lines.
    std::stable_sort(choices.begin(), choices.end(), [](const TWQEnumChoice& a, const TWQEnumChoice& b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });

    ArrayPtr items = Array::make(int(choices.size()) + 1, 2);
    items->set(1, 1, Value(QString()));
    items->set(1, 2, m_numeric ? Value(0.0) : Value(QString()));
    for (int i = 0; i < choices.size(); ++i) {
        items->set(i + 2, 1, Value(choices[i].text));
        items->set(i + 2, 2, choices[i].code);
    }
    m_aItems = items;
    m_nRowSourceType = twrow::Array;
    // Refresh compares the form's field with this name. Without it each Refresh would rebuild the
    // list and put the selection back on the blank row.
    m_cField = fieldName;
    Requery();
    setListIndex(1);
}

Value TWQEnumComboBox::GetValue()
{
    const int row = ListIndex();
    const bool rowChosen = row >= 1 && m_aItems && m_aItems->isTwoDimensional() && row <= m_aItems->rows();
    if (m_lCalculated)
        return rowChosen ? m_aItems->get(row, 1) : Value(QString());
    if (!rowChosen)
        return m_numeric ? Value(0.0) : Value(QString());
    return m_aItems->get(row, 2);
}

// Overwrites the contents of the caller's array, so the caller sees the new list through its own
// reference. ListCount counts the blank row: one real choice gives 2 and leaves only "equals", two
// give 3 and bring all eight rows.
void TWQEnumComboBox::SetOperatorList(const ArrayPtr& taOperators)
{
    if (!taOperators)
        return;
    // "equals" has to stay first, because the short list is simply the first row of this table.
    static const char* const rows[][2] = {
        {"equals", "twoperatorequals"},
        {"does not equal", "twoperatornotequals"},
        {"\\-", ""},
        {"is between", "twoperatorbetween"},
        {"is not between", "twoperatornotbetween"},
        {"\\-", ""},
        {"is one of", "twoperatorinlist"},
        {"is not one of", "twoperatornotinlist"},
    };
    // Two choices or more besides the blank one: the operators that suit codes.
    const int n = ListCount() > 2 ? 8 : 1;
    auto list = Array::make(n, 2);
    for (int r = 1; r <= n; ++r) {
        list->set(r, 1, Value(QString::fromLatin1(rows[r - 1][0])));
        list->set(r, 2, Value(QString::fromLatin1(rows[r - 1][1])));
    }
    *taOperators = *list;
}

void TWQEnumComboBox::Refresh()
{
    TWComboBox::Refresh();
    QObject* host = TWFormOf(this);
    if (host && textProperty(host, u"cFieldName") != m_cField)
        SetupCombo();
}
