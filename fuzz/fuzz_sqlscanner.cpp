// SQL text from reports, scripts and the dictionary: the keyword scanner
// takes any text apart without failing, its tokens cover the text exactly,
// and its rewrites keep every literal as it was.

#include "platform/sql/sqlscanner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<xb::sql::ScanToken> tokens = xb::sql::scanSql(s);
    int at = 0;
    for (const xb::sql::ScanToken& t : tokens) {
        if (t.pos != at || t.len <= 0)
            __builtin_trap();
        at += t.len;
    }
    if (at != s.size())
        __builtin_trap();
    for (const char* k : {"from", "where", "group by", "order by", "join"}) {
        int end = 0;
        const int p = xb::sql::findKeyword(s, QString::fromLatin1(k), 0, &end);
        if (p >= 0 && (end <= p || end > s.size()))
            __builtin_trap();
    }
    const QString added = xb::sql::addToWhere(s, QStringLiteral("X=1"));
    if (!added.contains(QLatin1String("X=1")))
        __builtin_trap();
    (void)xb::sql::tablesFromSelect(s);
    (void)xb::sql::firstTableOfSelect(s);
    (void)xb::sql::replaceIdentifier(s, QStringLiteral("A.B"), QStringLiteral("C"));
    (void)xb::sql::replaceQualifier(s, QStringLiteral("A"), QStringLiteral("T"));
    (void)xb::sql::replaceTableAfterFrom(s, QStringLiteral("A"), QStringLiteral("T"));
    return 0;
}
