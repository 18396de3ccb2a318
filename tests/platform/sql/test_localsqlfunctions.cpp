// The language's functions inside a local select give, row for row, what the
// language gives on the same record: the engine answers the common ones on
// SQLite's values directly (ASCII text, numbers, dates) and hands every
// other argument to the language, so both roads must agree.

#include "platform/lang/evaluator.h"
#include "platform/lang/settings.h"
#include "platform/sql/localsql.h"
#include "platform/table/session.h"
#include "platform/table/tableerrors.h"

#include <gtest/gtest.h>

using namespace xb;

namespace {

struct Row {
    const char16_t* t;
    QDate d;
    double n;
    bool nullText = false;
    bool nullDate = false;
};

// Durations as users type them, blanks, signs, exponents, text beyond
// ASCII, empty and null dates. Numbers keep to two decimals, as a computed
// column of the result does.
const Row kRows[] = {
    {u"01:30", QDate(2024, 2, 29), 1.5},
    {u"2", QDate(1999, 12, 31), -2.25},
    {u"  12:05", QDate(), 0},
    {u"", QDate(2030, 1, 1), 1e6, true, true},
    {u"-3.75abc", QDate(2001, 7, 4), 0.25},
    {u"1e3", QDate(1900, 3, 1), -0.5},
    {u"Zürich:9", QDate(2010, 10, 10), 2.5},
    {u"+.5", QDate(1, 1, 1), 3},
    {u"abc", QDate(9999, 12, 31), 7},
    {u"::", QDate(2020, 5, 5), -7},
    {u"1:5:9", QDate(2024, 1, 31), 0},
    {u"12:", QDate(2000, 2, 29), 0},
    {u" :30 ", QDate(1970, 1, 1), 0},
    {u"0.1", QDate(2026, 12, 28), 0},
    {u"1\t:2", QDate(2012, 6, 30), 0},
};

// Each value as text that tells its type apart.
QString shown(const Value& v)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isNumeric())
        return QStringLiteral("N:") + QString::number(v.toDouble(), 'g', 17);
    if (v.isDate())
        return QStringLiteral("D:") + (v.toDate().isValid() ? v.toDate().toString(Qt::ISODate) : QString());
    if (v.isLogical())
        return v.toBool() ? QStringLiteral("L:T") : QStringLiteral("L:F");
    QString s = v.toString();
    while (s.endsWith(u' '))
        s.chop(1);
    return QStringLiteral("C:") + s;
}

class LocalSqlFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTableEngine();
        DataSession& s = currentSession();
        s.closeAll();
        s.createCursor("rows", {{"T", 'C', 12, 0, true}, {"D", 'D', 8, 0, true}, {"N", 'N', 10, 3}}, 0);
        for (const Row& r : kRows)
            s.current().appendValues({r.nullText ? Value::null(Type::Character) : Value(QString::fromUtf16(r.t)),
                                      r.nullDate ? Value::null(Type::Date) : (r.d.isValid() ? Value(r.d) : Value::emptyDate()),
                                      Value(r.n)});
    }
    void TearDown() override { currentSession().closeAll(); }

    // The expression through a local select and through the language on
    // each record: the same values, or the same error.
    void agrees(const QString& expression)
    {
        SCOPED_TRACE(expression.toStdString());
        QStringList viaSql, viaLanguage;
        int sqlError = 0, languageError = 0;
        try {
            const auto r = sql::executeSelect(QStringLiteral("select ") + expression + QStringLiteral(" as R from rows"));
            for (int i = 1; i <= r.table->recordCount(); ++i)
                viaSql << shown(r.table->value(i, 0));
        } catch (const Error& e) {
            sqlError = e.number();
        }
        DataSession& s = currentSession();
        s.select(QStringLiteral("rows"));
        for (int i = 1; i <= s.current().recordCount(); ++i) {
            s.current().go(i);
            try {
                viaLanguage << shown(lang::evaluate(expression));
            } catch (const Error& e) {
                languageError = e.number();
                break;
            }
        }
        if (sqlError || languageError) {
            EXPECT_EQ(sqlError, languageError);
            return;
        }
        EXPECT_EQ(viaSql.join(u'|').toStdString(), viaLanguage.join(u'|').toStdString());
    }
};

} // namespace

TEST_F(LocalSqlFunctions, TextFunctionsAgreeWithTheLanguage)
{
    for (const char* e : {"left(T, 2)", "left(T, 0)", "left(T, -1)", "left(T, 40)", "left(T, 2.7)", "substr(T, 2)",
                          "substr(T, 2, 3)", "substr(T, 11, 5)", "substr(T, 13)", "substr(T, 3, 0)", "at(':', T)",
                          "at('', T)", "at('ü', T)", "at(':', T, 2)", "stuff(T, 3, 1, '-')", "stuff(T, 1, 20, 'x')",
                          "stuff(T, 14, 0, '-')", "stuff(T, 2, 0, 'ä')", "space(3) + 'x'", "space(0)",
                          "at(':', T) - 1", "val(T)", "val(substr(T, at(':', T) + 1))", "vartype(T)"})
        agrees(QString::fromLatin1(e));
}

TEST_F(LocalSqlFunctions, NumbersAndDatesAgreeWithTheLanguage)
{
    for (const char* e : {"round(N, 0)", "round(N, 1)", "round(N * 60, 0)", "round(N, -1)", "nvl(N, 0)",
                          "nvl(D, {})", "nvl(val(T), 0)", "dtos(D)", "empty(D)", "vartype(D)", "vartype(N)",
                          "N + val(T)", "N - val(T)", "iif(empty(nvl(D, {})), space(7), stuff(left(dtos(nvl(D, {})), 6), 5, 0, '-'))",
                          "iif(':' $ T, val(left(T, at(':', T) - 1)) * 60 + val(substr(T, at(':', T) + 1)), round(val(T) * 60, 0))"})
        agrees(QString::fromLatin1(e));
}

// Under SET POINT TO ',' a comma is the decimal point and a dot ends the
// number.
TEST_F(LocalSqlFunctions, ValFollowsTheDecimalPoint)
{
    SettingsScope scope;
    langSettings().point = u',';
    currentSession().select(QStringLiteral("rows"));
    currentSession().current().replace(QStringLiteral("T"), Value(QStringLiteral("3,25.1")));
    agrees(QStringLiteral("val(T)"));
    agrees(QStringLiteral("val('1.5')"));
}

// The general collation's inexact "=" on ASCII text and on text beyond it.
TEST_F(LocalSqlFunctions, InexactEqualsUnderTheGeneralCollation)
{
    SettingsScope scope;
    langSettings().collation = QStringLiteral("GENERAL");
    for (const char* e : {"iif(T = 'ABC', 1, 0)", "iif(T = 'abc ', 1, 0)", "iif(T = 'ZUR', 1, 0)", "iif(T = '', 1, 0)",
                          "iif(vartype(D) = 'd', 1, 0)"})
        agrees(QString::fromLatin1(e));
}

// The dictionary's month bucket and its minutes from a duration, which a
// summary evaluates on every row, are answered by native functions where
// they have their shape: the same values, types and blanks as the language
// gives, written in any letter case and spacing; near shapes and what the
// native functions leave (null dates and texts, exponents, text beyond
// ASCII, control characters) go the general road, which agrees too.
TEST_F(LocalSqlFunctions, DictionaryShapesAgreeWithTheLanguage)
{
    const QString month = QStringLiteral("iif(empty(%1),space(7),stuff(left(dtos(%1),6),5,0,'-'))");
    const QString minutes = QStringLiteral(
        "iif(':' $ %1, val(left(%1, at(':', %1) - 1)) * 60 + val(substr(%1, at(':', %1) + 1)), round(val(%1) * 60, 0))");
    for (const QString& e :
         {month.arg(u"D"), month.arg(u"nvl(D, {})"), QStringLiteral("len(") + month.arg(u"nvl(D,{})") + u')',
          month.arg(u"D").toUpper(), QStringLiteral("iif(empty(D),space(6),stuff(left(dtos(D),6),5,0,'-'))"),
          QStringLiteral("iif(empty(D),space(7),stuff(left(dtos(nvl(D,{})),6),5,0,'-'))"), minutes.arg(u"T"),
          QStringLiteral("nvl((") + minutes.arg(u"T") + QStringLiteral("), 0)"), minutes.arg(u"T").toUpper(),
          QStringLiteral("iif(':' $ T, val(left(T, at(':', T) - 1)) * 60 + val(substr(T, at(':', T) + 1)), round(val(T) * 60, 1))")})
        agrees(e);
    SettingsScope scope;
    langSettings().point = u',';
    agrees(minutes.arg(u"T"));
}
