// Start-up parameters come from the command line and from a PARAMETERS
// file: any words and any file bytes must build a table, answer look-ups and
// keep its rules (one row per non-empty word, VALUE rows numbered); every
// piece of a VALUE is read as each field type a condition may have.
#include "programs/parameters.h"
#include "twqueryframework/twqapplication.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Words up to the first 0xFF byte (one per line), the file's bytes after it.
    const qsizetype cut = bytes.indexOf('\xff');
    const QByteArray words = cut < 0 ? bytes : bytes.left(cut);
    const QStringList list = QString::fromUtf8(words).split(u'\n');
    TWStartupParameters p;
    qsizetype expected = 0;
    for (const QString& w : list) {
        p.add(w);
        if (!w.trimmed().isEmpty())
            ++expected;
    }
    if (p.rows().size() != expected)
        __builtin_trap();
    if (cut >= 0)
        p.addFileLines(bytes.mid(cut + 1));
    for (const TWStartupParameter& r : p.rows())
        if (r.name.startsWith(QStringLiteral("VALUE"), Qt::CaseInsensitive) && !r.name.back().isDigit())
            __builtin_trap();
    for (const char* w : {"USER", "PASSWORD", "ACTION", "REPORT", "VALUE", ""}) {
        const QString word = QString::fromLatin1(w);
        (void)p.exactValue(word);
        (void)p.prefixValue(word);
        (void)p.hasBareWord(word);
    }
    for (const TWStartupParameter& r : p.rows()) {
        if (!r.name.startsWith(QStringLiteral("VALUE"), Qt::CaseInsensitive))
            continue;
        for (const QString& piece : r.value.split(u','))
            for (const char* type : {"C", "M", "D", "T", "L", "N", "Y", ""}) {
                xb::Value v;
                if (!TWQRunValue(piece.trimmed(), QString::fromLatin1(type), &v))
                    continue;
                const bool typed = (type[0] == 'D' && !(v.isDate() && v.toDate().isValid()))
                                   || (type[0] == 'T' && !(v.isDateTime() && v.toDateTime().isValid()))
                                   || (type[0] == 'L' && !v.isLogical());
                if (typed)
                    __builtin_trap();
            }
    }
    const xb::ArrayPtr a = p.toArray();
    if (a->rows() != qMax<qsizetype>(1, p.rows().size()))
        __builtin_trap();
    return 0;
}
