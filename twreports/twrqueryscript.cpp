#include "twreports/twrqueryscript.h"

#include "platform/sql/sqlscanner.h"

#include <QStringList>

using xb::sql::ScanToken;

namespace {

const QString kOpening = QStringLiteral("text to lcSQLSelect noshow");
const QString kOlderOpening = QStringLiteral("lcSQLSelect = [");
const QString kCrLf = QStringLiteral("\r\n");

QStringList lines(const QString& text)
{
    QString t = text;
    t.replace(kCrLf, QStringLiteral("\n")).replace(u'\r', u'\n');
    return t.split(u'\n');
}

// The text block's lines between the opening line and "endtext"; false when
// the setting does not open the block or never closes it.
bool textBlock(const QString& setting, QStringList& out)
{
    const QStringList all = lines(setting);
    if (all.isEmpty() || all.first().simplified().compare(kOpening, Qt::CaseInsensitive) != 0)
        return false;
    for (int i = 1; i < all.size(); ++i) {
        if (all[i].trimmed().compare(QLatin1String("endtext"), Qt::CaseInsensitive) == 0)
            return true;
        out << all[i];
    }
    out.clear();
    return false;
}

// The pieces of the older form: "[" ... "]" pieces joined by "+", ";" and
// line breaks; false when the text is not of that form.
bool olderPieces(const QString& setting, QString& out)
{
    if (!setting.startsWith(kOlderOpening, Qt::CaseInsensitive))
        return false;
    int i = int(kOlderOpening.size());
    for (;;) {
        const int close = int(setting.indexOf(u']', i));
        if (close < 0)
            return false;
        out += setting.mid(i, close - i);
        int j = close + 1;
        // A continuation: blanks, "+", ";", a line break, then the next "[".
        bool plus = false;
        while (j < setting.size() && (setting[j].isSpace() || setting[j] == u'+' || setting[j] == u';')) {
            plus = plus || setting[j] == u'+';
            ++j;
        }
        if (!plus || j >= setting.size() || setting[j] != u'[')
            return true;
        i = j + 1;
    }
}

// The tokens of a condition, blanks dropped, words in capitals: two texts
// that differ only in spacing and the case of their keywords and names
// compare equal; literals keep their case.
QString normalised(const QString& condition)
{
    QStringList parts;
    for (const ScanToken& t : xb::sql::scanSql(condition)) {
        if (t.kind == ScanToken::Space)
            continue;
        const QString piece = condition.mid(t.pos, t.len);
        parts << (t.kind == ScanToken::Quoted ? piece : piece.toUpper());
    }
    return parts.join(u' ');
}

// A condition without the parentheses that enclose all of it.
QString unwrapped(QString c)
{
    for (;;) {
        c = c.trimmed();
        if (!c.startsWith(u'(') || !c.endsWith(u')'))
            return c;
        const QList<ScanToken> tokens = xb::sql::scanSql(c);
        // The opening parenthesis must close at the very end.
        int depth = 0;
        bool enclosing = true;
        for (int k = 0; k < tokens.size() && enclosing; ++k) {
            if (tokens[k].kind != ScanToken::Punct)
                continue;
            const QChar ch = c[tokens[k].pos];
            if (ch == u'(')
                ++depth;
            else if (ch == u')' && --depth == 0 && tokens[k].pos + 1 < c.size())
                enclosing = false;
        }
        if (!enclosing)
            return c;
        c = c.mid(1, c.size() - 2);
    }
}

// The conditions and-ed together at the top of a condition text (an
// enclosed group of and-ed conditions counts as its members as well).
void conjuncts(const QString& condition, QStringList& out)
{
    const QString c = unwrapped(condition);
    out << normalised(c);
    const QList<ScanToken> tokens = xb::sql::scanSql(c);
    QList<int> cuts;
    for (const ScanToken& t : tokens)
        if (t.kind == ScanToken::Word && t.depth == 0 &&
            c.mid(t.pos, t.len).compare(QLatin1String("and"), Qt::CaseInsensitive) == 0)
            cuts << t.pos << t.pos + t.len;
    if (cuts.isEmpty())
        return;
    int from = 0;
    for (int k = 0; k + 1 < cuts.size(); k += 2) {
        conjuncts(c.mid(from, cuts[k] - from), out);
        from = cuts[k + 1];
    }
    conjuncts(c.mid(from), out);
}

} // namespace

bool TWRIsSelectText(const QString& tcText)
{
    qsizetype i = 0;
    while (i < tcText.size() && tcText[i].isSpace())
        ++i;
    const QStringView rest = QStringView(tcText).mid(i);
    return rest.size() > 6 && rest.left(6).compare(u"SELECT", Qt::CaseInsensitive) == 0 && rest[6].isSpace();
}

QString TWRWriteQueryScript(const QString& tcSelect)
{
    QStringList out{kOpening};
    out << lines(tcSelect);
    out << QStringLiteral("endtext") << QStringLiteral("if !loDataEngine.oQuery.ResolveFilter()")
        << QStringLiteral("\tloDataEngine.cErrorMessage = \"*\"") << QStringLiteral("\treturn")
        << QStringLiteral("endif")
        << QStringLiteral("lcSQLSelect = TWRMergeQueryFilter(lcSQLSelect, "
                          "loDataEngine.oQuery.cFilter)")
        << QStringLiteral("loDataEngine.ExecuteSQLSelect(lcSQLSelect, lcCursor)");
    return out.join(kCrLf);
}

bool TWRIsQueryScript(const QString& tcSetting)
{
    QStringList block;
    QString pieces;
    return textBlock(tcSetting, block) || olderPieces(tcSetting, pieces);
}

QString TWRQueryScriptSelect(const QString& tcSetting)
{
    QStringList block;
    if (textBlock(tcSetting, block))
        return block.join(kCrLf);
    QString pieces;
    if (olderPieces(tcSetting, pieces))
        return pieces;
    return {};
}

QString TWRShownQueryScriptSelect(const QString& tcSetting)
{
    if (tcSetting.startsWith(QLatin1String("text to"), Qt::CaseInsensitive)) {
        const QStringList all = lines(tcSetting);
        return all.size() > 1 ? all[1] : QString();
    }
    QString pieces;
    if (olderPieces(tcSetting, pieces))
        return pieces;
    return tcSetting;
}

QString TWRMergeQueryFilter(const QString& tcSelect, const QString& tcFilter)
{
    const QString& s = tcSelect;
    const QString f = tcFilter.trimmed();
    if (f.isEmpty())
        return s;
    const QStringList ends{QStringLiteral("group by"), QStringLiteral("order by")};
    int whereEnd = 0;
    const int where = xb::sql::findKeyword(s, u"where", 0, &whereEnd);
    if (where >= 0) {
        const int end = xb::sql::clauseEnd(s, ends, whereEnd);
        QString condition = s.mid(whereEnd, end - whereEnd);
        QStringList present;
        conjuncts(condition, present);
        if (present.contains(normalised(unwrapped(f))))
            return s;
        // Blanks before the next clause stay outside the parentheses.
        int keep = int(condition.size());
        while (keep > 0 && condition[keep - 1].isSpace())
            --keep;
        const QString tail = condition.mid(keep) + s.mid(end);
        condition.truncate(keep);
        QString head = s.left(whereEnd);
        return head + QStringLiteral(" (") + f + QStringLiteral(") and (") + condition + u')' +
               (tail.isEmpty() || tail.front().isSpace() ? tail : u' ' + tail);
    }
    const int at = xb::sql::clauseEnd(s, ends, 0);
    if (at >= s.size())
        return s + QStringLiteral(" where ") + f;
    QString head = s.left(at);
    if (head.isEmpty() || !head.back().isSpace())
        head += u' ';
    return head + QStringLiteral("where ") + f + u' ' + s.mid(at);
}
