#pragma once
// Column pictures shared by the page and spreadsheet writers: the type
// letters a column is written as, its total type and the picture made of
// its format codes and input mask.

#include "twreports/twrfields.h"
#include "twreports/twroutput.h"

#include <QString>

namespace twoutputpicture {

inline bool numericType(const QString& t)
{
    return t.size() == 1 && QStringLiteral("NFIBY").contains(t.at(0).toUpper());
}

inline QString fieldType(const TWRField* f)
{
    return f->get_cFieldType().trimmed().toUpper();
}

// Numeric as stored or as written.
inline bool numericColumn(const TWRField* f)
{
    return numericType(fieldType(f)) || numericType(TWROutput::outputType(f).trimmed().toUpper());
}

inline QString totalType(const TWRField* f)
{
    const QString t = f->get_cTotalType().trimmed().toUpper();
    return t.isEmpty() ? QStringLiteral("N") : t.left(1);
}

// The first "9" of a picture doubled (room for the currency sign).
inline QString widenForCurrency(QString picture)
{
    const qsizetype nine = picture.indexOf(u'9');
    if (nine >= 0)
        picture.insert(nine, u'9');
    return picture;
}

// "@" + format codes + a blank when there are codes, then the input mask.
inline QString picture(const TWRField* f)
{
    const QString format = f->get_cFormat().trimmed();
    return (format.isEmpty() ? QString() : u'@' + format + u' ') + f->get_cInputMask();
}

} // namespace twoutputpicture
