// TWUtility: expression texts and names.
#include "twcommon/twutility.h"
#include "twcommon/twutilityparts.h"

#include "platform/lang/evaluator.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/os/system.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "twcommon/twvaluetext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <optional>

using xb::Type;
using xb::Value;

using namespace twutility;

// Finds names in expression texts, rewrites or delimits them, splits qualified names, and builds
// blank values and numeric pictures. ExprFields tests each field of an open table with InExpr,
// while GetValidNamesInExpr lets FieldsInExpr collect the names and then replaces them in the
// text. StripAlias and ChangeAlias share one helper. The methods keep no results between calls;
// FieldsInExpr hands its names back through the caller's array, and ExprFields needs its table
// open in the data session it works in.
QString TWUtility::ExprFields(const Value& tcAlias, const Value& tcExpression, const Value& tnDataSession)
{
    xb::devAssert(isNonEmptyText(tcAlias), QStringLiteral("TWUtility.ExprFields: no table was specified"));
    const QString expression = textOr(tcExpression).trimmed();
    if (expression.isEmpty())
        return QString();
    SessionSwitch session(tnDataSession);
    xb::WorkArea* a = isNonEmptyText(tcAlias) ? xb::currentSession().findAlias(tcAlias.toString().trimmed()) : nullptr;
    xb::devAssert(a || !isNonEmptyText(tcAlias),
                  QStringLiteral("TWUtility.ExprFields: ") + textOr(tcAlias) + QStringLiteral(" is not open"));
    if (!a)
        return QString();
    QStringList names;
    for (const xb::FieldDef& f : a->table()->fields())
        names << f.name.toUpper();
    // An expression that is just one field name is answered at once, without the word search.
    for (const QString& n : names) {
        if (n == expression.toUpper())
            return n;
    }
    QStringList used;
    // The result follows the order of the fields in the table, not their order in the expression,
    // and names each field once, in capitals.
    for (const QString& n : names) {
        if (InExpr(Value(n), Value(expression)))
            used << n;
    }
    return used.join(u',');
}

bool TWUtility::InExpr(const Value& tcField, const Value& tcExpression)
{
    // A name of its own: no letter, digit or underscore right before or after
    // it (an alias and its period may stand before it).
    const QString field = textOr(tcField).trimmed();
    const QString expression = textOr(tcExpression);
    if (field.isEmpty())
        return false;
    qsizetype from = 0;
    // With "cust" in "customer+cust", the match at 0 is refused because "o" follows it, and the
    // search goes on to the match at 9, which ends the text and counts.
    while ((from = expression.indexOf(field, from, Qt::CaseInsensitive)) >= 0) {
        const qsizetype end = from + field.size();
        const bool before = from == 0 || !isNameChar(expression.at(from - 1));
        const bool after = end >= expression.size() || !isNameChar(expression.at(end));
        if (before && after)
            return true;
        // Moves on by one character and not by the length of the name, so that an occurrence
        // overlapping the refused one is still tested.
        from += 1;
    }
    return false;
}

// Collects the distinct names of an expression into the caller's array and returns how many there
// are. It reads the text once, gathering characters in word, which add stores or drops at each
// delimiter and at the end. The array's earlier contents are lost; with no names found it holds
// one empty text and the result is 0.
int TWUtility::FieldsInExpr(const Value& taArray, const Value& tcExpression)
{
    xb::devAssert(taArray.isArray(), QStringLiteral("TWUtility.FieldsInExpr: array not passed"));
    xb::devAssert(isNonEmptyText(tcExpression), QStringLiteral("TWUtility.FieldsInExpr: invalid expression passed"));
    if (!taArray.isArray())
        return 0;
    const xb::ArrayPtr names = taArray.toArray();
    names->redimension(1);
    names->set(1, Value(QString()));
    QString expr = textOr(tcExpression);
    // Brings a function name next to its parenthesis. Otherwise the space could end the word, and
    // the function would be stored as a name before the parenthesis is seen.
    expr.replace(QStringLiteral(" ("), QStringLiteral("("));

    int count = 0;
    QString word;
    auto add = [&] {
        if (!word.isEmpty() && !word.startsWith(QStringLiteral("\"\""))) {
            // A quoted or bracketed word without a period is a text literal and is dropped. With a
            // period it is kept, as in "my table".field, where the quotes delimit an alias.
            const bool quotedOnly = (word.startsWith(u'"') || word.startsWith(u'[')) && !word.contains(u'.');
            bool known = false;
            for (const Value& v : names->elements())
                known = known || v.toString().compare(word, Qt::CaseInsensitive) == 0;
            if (!quotedOnly && !known) {
                ++count;
                // The array already has its first element, so it grows only from the second name
                // on.
                if (count > 1)
                    names->redimension(count);
                names->set(count, Value(word));
            }
        }
        word.clear();
    };

    const int len = int(expr.size());
    for (int i = 0; i < len; ++i) {
        const QChar c = expr.at(i);
        bool ended = false;
        if (c == u'(') {
            // What stands before an opening parenthesis is a function or array name and not a
            // field, so it is discarded.
            word.clear();
        } else if (c == u'"' || c == u'[') {
            const QChar close = c == u'"' ? QChar(u'"') : QChar(u']');
            const int match = int(expr.indexOf(close, i + 1));
            if (match < 0) {
                word += c;
            } else {
                // The whole quoted piece is taken in one step, so that delimiters and periods
                // inside it do not split the word. An opening mark without its partner is added as
                // an ordinary character.
                word += expr.mid(i, match - i + 1);
                i = match;
            }
        } else if (c == u'.') {
            const QChar next = i + 1 < len ? expr.at(i + 1) : QChar();
            // A period before a letter or an opening quote or bracket joins an alias to its field.
            // Any other period clears the word, which removes logical constants and operators:
            // ".T." builds up ".T" and loses it at the closing period.
            if (next.isLetter() || next == u'"' || next == u'[')
                word += c;
            else
                word.clear();
        } else if (c == u'\'') {
            const int match = int(expr.indexOf(u'\'', i + 1));
            // Text in single quotes is skipped whole. Without a closing quote the rest of the
            // expression counts as text, and the scan ends.
            i = match < 0 ? len - 1 : match;
            word.clear();
            ended = true;
        } else if (kExprDelimiters.contains(c)) {
            ended = true;
        } else if (!c.isLetter() && word.isEmpty()) {
            // Something that starts with no letter, such as a number, is passed over up to the
            // next delimiter. The word is empty here, so skipping that delimiter too loses no
            // name.
            int j = i + 1;
            while (j < len && !kExprDelimiters.contains(expr.at(j)))
                ++j;
            if (j < len)
                i = j; // the delimiter is skipped too
        } else {
            word += c;
        }
        // The second test stores a name that runs to the end of the text, where no delimiter
        // follows.
        if (ended || i >= len - 1)
            add();
    }
    return count;
}

QString TWUtility::StripAlias(const Value& tcExpression)
{
    // The null pointer stands for no new alias; ChangeAlias calls the same helper with the address
    // of one.
    return replaceAliases(this, textOr(tcExpression), nullptr);
}

QString TWUtility::ChangeAlias(const Value& tcExpression, const Value& tcAlias)
{
    const QString alias = textOr(tcAlias).trimmed();
    return replaceAliases(this, textOr(tcExpression), &alias);
}

QString TWUtility::GetValidNamesInExpr(const Value& tcExpression)
{
    QString result = textOr(tcExpression);
    auto names = xb::Array::make(1);
    FieldsInExpr(Value(names), Value(result));
    for (const Value& n : names->elements()) {
        const QString name = n.toString();
        // FieldsInExpr leaves one empty element when it finds no names. Replacing an empty text
        // would insert the new one around every character.
        if (!name.isEmpty())
            result.replace(name, validName(name));
    }
    return result;
}

QString TWUtility::WordStrTran(const Value& tcText, const Value& tcSearch, const Value& tcReplace)
{
    xb::devAssert(isNonEmptyText(tcText), QStringLiteral("TWUtility.WordStrTran: invalid string passed"));
    xb::devAssert(isNonEmptyText(tcSearch), QStringLiteral("TWUtility.WordStrTran: invalid search string passed"));
    xb::devAssert(isNonEmptyText(tcReplace),
                  QStringLiteral("TWUtility.WordStrTran: invalid replacement string passed"));
    QString text = textOr(tcText);
    const QString search = textOr(tcSearch);
    const QString replacement = textOr(tcReplace);
    if (text.isEmpty() || search.isEmpty())
        return text;
    // One pass: each occurrence that stands as a word of its own is
    // replaced, the others are kept; the search goes on after a replaced
    // occurrence and one character after a kept one.
    QString out;
    qsizetype copied = 0;
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype at = text.indexOf(search, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // The start and the end of the text are treated as if a space stood there, so a word at
        // either edge is judged by the same delimiter test.
        const QChar before = at == 0 ? QChar(u' ') : text.at(at - 1);
        const qsizetype end = at + search.size();
        const QChar after = end >= text.size() ? QChar(u' ') : text.at(end);
        if (kWordDelimiters.contains(before) && kWordDelimiters.contains(after)) {
            // copied marks how far the original has been carried into out. Kept occurrences need
            // no step of their own: they go over with the next stretch or with the tail at the
            // end.
            out += QStringView(text).mid(copied, at - copied);
            out += replacement;
            copied = end;
            from = end;
        } else {
            from = at + 1;
        }
    }
    // A replacement sets copied to the end of a non-empty match, so 0 means that nothing was
    // replaced.
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString TWUtility::GetAlias(const Value& tcAliasedField)
{
    const QString t = textOr(tcAliasedField);
    const int dot = int(t.indexOf(u'.'));
    // The alias ends at the first period: "a.b.c" gives "a" here and "b.c" from GetFieldName.
    // Without a period there is no alias, and GetFieldName returns the whole text.
    return dot < 0 ? QString() : t.left(dot);
}

QString TWUtility::GetFieldName(const Value& tcAliasedField)
{
    const QString t = textOr(tcAliasedField);
    const int dot = int(t.indexOf(u'.'));
    return dot < 0 ? t : t.mid(dot + 1);
}

QString TWUtility::GetMethod(const Value& tcName)
{
    const QString t = textOr(tcName);
    // Takes what follows the last period, so "a.b.c" gives "c". Without a period lastIndexOf
    // returns -1, and the cut starts at 0, which keeps the whole name.
    return t.mid(t.lastIndexOf(u'.') + 1);
}

QString TWUtility::GetValidName(const Value& tcName)
{
    return validName(textOr(tcName));
}

QString TWUtility::AddDelimitersToName(const Value& tcName, const Value& tcDelimiters, const Value& tlForce)
{
    const QString name = textOr(tcName);
    QChar left = u'"', right = u'"';
    // Only a text of exactly two characters sets the opening and closing delimiter; anything else
    // leaves the double quotes.
    if (tcDelimiters.isText() && tcDelimiters.toString().size() == 2) {
        left = tcDelimiters.toString().at(0);
        right = tcDelimiters.toString().at(1);
    }
    // Delimiters are needed when forced, when the name starts with a digit, or when it holds a
    // character listed in kNameCharacters.
    bool needs = tlForce.toBool() || (!name.isEmpty() && name.at(0).isDigit());
    for (QChar c : name)
        needs = needs || kNameCharacters.contains(c);
    // A name that already starts with the opening delimiter is returned as it is, even when
    // forced, so repeated calls do not nest delimiters.
    if (!name.startsWith(left) && needs)
        return left + name + right;
    return name;
}

// Gives the empty value of a data type, or with tlText the literal that stands for it in an
// expression. Only the first letter of the type counts, in either case; a blank or unknown type is
// treated as logical.
Value TWUtility::GetBlankValue(const Value& tcType, const Value& tlText, const Value& tnLength,
                               const Value& tnDecimals)
{
    const QChar type = textOr(tcType).trimmed().isEmpty() ? QChar(u'L') : textOr(tcType).trimmed().at(0).toUpper();
    const bool text = tlText.toBool();
    int length = tnLength.isNumeric() ? int(tnLength.toInt()) : 0;
    const int decimals = tnDecimals.isNumeric() ? int(tnDecimals.toInt()) : 0;
    auto zeros = [&](int len) {
        // The length includes the decimal point: length 8 with 2 decimals gives 5 zeros, the point
        // and 2 zeros, "00000.00". At least one zero stands before the point, even if the result
        // then exceeds the length.
        if (decimals > 0)
            return QString(qMax(1, len - decimals - 1), u'0') + u'.' + QString(decimals, u'0');
        return QString(qMax(1, len), u'0');
    };
    switch (type.unicode()) {
    case 'C':
    case 'M':
    case 'V':
        // The length matters only for the literal, which is padded with that many spaces between
        // single quotes; the value itself is an empty text.
        return text ? Value(u'\'' + QString(qMax(0, length), u' ') + u'\'') : Value(QString());
    case 'N':
    case 'F':
        return text ? Value(zeros(length)) : Value(0.0, type == u'F' ? Type::Float : Type::Numeric);
    case 'I':
        return text ? Value(zeros(20)) : Value(0);
    case 'B':
        return text ? Value(zeros(20)) : Value(0.0, Type::Double);
    case 'Y':
        return text ? Value(zeros(20)) : Value(xb::Currency{});
    case 'D':
        return text ? Value(QStringLiteral("{}")) : Value::emptyDate();
    case 'T':
        return text ? Value(QStringLiteral("{/:}")) : Value::emptyDateTime();
    default:
        return text ? Value(QStringLiteral(".F.")) : Value(false);
    }
}

// Builds the picture from right to left, starting with the last integer digit and the decimals.
// The width counts digits and the decimal point but not separators, so the result can be longer
// than the width. It has at least one integer digit, even for a width of 0.
QString TWUtility::NumericPicture(const Value& tnWidth, const Value& tnDecimals, const Value& tlSeparators)
{
    const QChar separator = xb::langSettings().separator;
    const int d = tnDecimals.isNumeric() ? qMax(0, int(tnDecimals.toInt())) : 0;
    QString picture = QStringLiteral("9");
    if (d > 0)
        picture += u'.' + QString(d, u'9');
    int w = int(tnWidth.toInt());
    const bool separators = tlSeparators.toBool();
    while (picture.size() < w) {
        // Gives the number of integer positions so far plus one, separators included, for pictures
        // with and without decimals. A multiple of 4 thus means that a group of three digits is
        // full, since each later group takes four positions with its separator.
        const int digits = int(picture.size()) - d + (d == 0 ? 1 : 0);
        if (separators && digits % 4 == 0) {
            picture.prepend(separator);
            picture.prepend(u'9');
            // Makes room for the separator, so that it does not cost a digit. With a comma, width
            // 5 and no decimals, "999" becomes "9,999" while w rises to 6, and one more digit
            // completes "99,999".
            ++w;
        } else {
            picture.prepend(u'9');
        }
    }
    return picture;
}
