/*
 * Takes the decimals and separators out of a column's picture and the Z, $ and YS codes out of its
 * format, and later puts the edited choices back. The state keeps opening values beside the edited
 * ones, and the writer compares the pairs, so it needs a state that the reader filled. Picture,
 * codes and output expression go to the working copy, the heading to the picked column.
 */
#include "twreports/twrfieldformat.h"

#include "twreports/twrfields.h"

#include "twcommon/twutility.h"

#include "platform/lang/settings.h"
#include "platform/runtime/object.h"

using xb::Value;

namespace {

// Adds or removes every occurrence of a format code.
QString withCode(QString format, const QString& code, bool on)
{
    const bool has = format.contains(code, Qt::CaseInsensitive);
    if (on && !has)
        format += code;
    else if (!on && has)
        format.remove(code, Qt::CaseInsensitive);
    return format;
}

QString withoutTrailingBlanks(QString s)
{
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

} // namespace

bool TWRFieldFormat::numeric() const
{
    // The length test keeps out an empty type, which contains() would find in any string.
    return type.size() == 1 && QStringLiteral("NFIBY").contains(type);
}

TWRFieldFormat TWRReadFieldFormat(const TWRField* picked, const TWRField* edited, const QString& type)
{
    TWRFieldFormat f;
    f.type = type.trimmed().toUpper().left(1);
    const QString mask = edited->get_cInputMask();
    f.currentUseCommas = f.useCommas = f.numeric() && mask.contains(xb::langSettings().separator);
    if (f.numeric()) {
        // Decimals are the characters after the point: "999.99" has 6 characters with the point at
        // 3, so 6 - 3 - 1 = 2. No point gives 0, and an empty picture falls back to the field's
        // own decimals.
        const int point = int(mask.indexOf(u'.'));
        f.decimals = f.originalDecimals = mask.isEmpty() ? picked->get_nFieldDec()
                                          : point < 0    ? 0
                                                         : int(mask.size()) - point - 1;
    }
    const QString format = edited->get_cFormat().toUpper();
    f.blankZero = format.contains(u'Z');
    f.dollar = format.contains(u'$');
    f.dateOnly = format.contains(QStringLiteral("YS"));
    f.caption = f.oldCaption = picked->get_cCaption();
    return f;
}

void TWRWriteFieldFormat(TWRField* picked, TWRField* edited, QObject* dictionary, const TWRFieldFormat& f)
{
    if (f.numeric() && (f.useCommas != f.currentUseCommas || edited->m_nWidth != picked->m_nWidth ||
                        f.decimals != f.originalDecimals)) {
        TWUtility utility;
        edited->set_cInputMask(utility.NumericPicture(Value(edited->m_nWidth), Value(f.decimals), Value(f.useCommas)));
    }
    QString format = withCode(edited->get_cFormat(), QStringLiteral("Z"), f.blankZero);
    format = withCode(format, QStringLiteral("$"), f.dollar);
    if (f.type == u"T") {
        // The dictionary's own expression, without its date-only adjustment.
        Value item;
        // With the flag on, fieldAt can wrap the expression in ttod(), which would then be wrapped
        // again below, or stay after date only is switched off.
        if (dictionary) {
            xb::setProperty(dictionary, u"lAdjustOutputExpr", Value(false));
            item = xb::callMethod(dictionary, u"Item", {Value(picked->get_cFieldName())});
            xb::setProperty(dictionary, u"lAdjustOutputExpr", Value(true));
        }
        const auto* d = qobject_cast<TWRField*>(item.toObject());
        const QString own = d ? d->m_cOutputExpr.trimmed() : QString();
        format = withCode(format, QStringLiteral("YS"), f.dateOnly);
        // A field T.D without an expression of its own becomes IIF(ISNULL(T.D), CTOD(""),
        // TTOD(T.D)), so a null gives an empty date.
        if (!f.dateOnly)
            edited->set_cOutputExpr(own);
        else if (d && d->m_lCalculated)
            edited->set_cOutputExpr(QStringLiteral("TTOD(%1)").arg(own));
        else
            edited->set_cOutputExpr(QStringLiteral("IIF(ISNULL(%1), CTOD(\"\"), TTOD(%2))")
                                        .arg(picked->get_cFieldName(), own.isEmpty() ? picked->get_cFieldName() : own));
    }
    edited->set_cFormat(format);
    // Blanks at the end do not count as an edit: "Total " against "Total" leaves the picked column
    // untouched.
    if (withoutTrailingBlanks(f.caption) != withoutTrailingBlanks(f.oldCaption))
        picked->set_cCaption(f.caption.trimmed());
}
