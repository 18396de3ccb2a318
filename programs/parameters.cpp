/*
 * Turns start-up words into an ordered list of name and value rows and answers lookups on it.
 * Command-line words go through add one by one; if a PARAMETERS row then names a file, its lines
 * go through the same add and land behind them. Lookups return the first match, so a command-line
 * word wins over a file line of the same name. toArray and fromTable carry the rows to the
 * runtime's array and back without numbering them again.
 */
#include "programs/parameters.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

TWStartupParameters TWStartupParameters::fromArguments(const QStringList& words)
{
    TWStartupParameters p;
    for (const QString& w : words)
        p.add(w);
    // The search runs once, before the file is read, so a PARAMETERS line inside the file opens no
    // further file.
    const int file = p.findExact(QStringLiteral("PARAMETERS"));
    if (file >= 0 && !p.m_rows[file].value.trimmed().isEmpty())
        p.readFile(p.m_rows[file].value.trimmed());
    return p;
}

TWStartupParameters TWStartupParameters::fromTable(const xb::ArrayPtr& table)
{
    TWStartupParameters p;
    if (!table)
        return p;
    const bool two = table->isTwoDimensional();
    for (int r = 1; r <= table->rows(); ++r) {
        TWStartupParameter row;
        row.name = two ? table->get(r, 1).toString().trimmed() : QString();
        row.value = two ? table->get(r, 2).toString() : table->at(r).toString();
        // Drops the blank row toArray writes for an empty list, so that list comes back empty.
        // Blank file lines are lost here too, and fromFile is false for each row read back.
        if (row.name.isEmpty() && row.value.trimmed().isEmpty())
            continue;
        p.m_rows.append(row);
    }
    return p;
}

// VALUE=a followed by VALUE=b gives VALUE1 and VALUE2. A word without "=" becomes a row with an
// empty name, which hasBareWord looks for.
void TWStartupParameters::add(const QString& word, bool fromFile)
{
    const QString text = word.trimmed();
    // A blank word is dropped, but a blank file line stays as an empty row.
    if (text.isEmpty() && !fromFile)
        return;
    TWStartupParameter row;
    row.fromFile = fromFile;
    // Only the first "=" splits: SUBJECT=a=b has the value "a=b".
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0) {
        row.value = text;
    } else {
        row.name = text.left(eq);
        row.value = text.mid(eq + 1);
    }
    // Digits already there are not looked at: VALUE1 becomes VALUE11.
    if (row.name.startsWith(QStringLiteral("VALUE"), Qt::CaseInsensitive))
        row.name += QString::number(++m_valueCount);
    m_rows.append(row);
}

void TWStartupParameters::addFileLines(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Assigning to a QString does the decoding, so hasError means something only after this line.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes); // any byte string is Latin-1
    text.remove(QChar(0));
    // A file's first VALUE is VALUE1 even if the command line has one; exact lookups then find the
    // command line's, which comes first.
    m_valueCount = 0;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        add(text.mid(start, end - start), true);
        // CR LF is one line end: "a", CR LF, CR LF, "b" gives the rows a, empty and b. A line end
        // at the very end of the text adds no row.
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

// On failure no rows are added and those of the command line remain. The name is stored first, so
// fileName is set even then; fileMissing tells a file that was not found from one that was refused
// or unreadable.
void TWStartupParameters::readFile(const QString& path)
{
    m_fileName = path;
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_fileMissing = true;
        m_fileError = QStringLiteral("Cannot find the parameters file %1.").arg(path);
        return;
    }
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // One group or other bit is enough to refuse: mode 600 passes, 640 does not.
    if (info.permissions() & others) {
        m_fileError = QStringLiteral("The parameters file %1 was not read: other users can read or change it. "
                                     "Make it readable by its owner only (chmod 600).")
                          .arg(path);
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_fileError = QStringLiteral("The parameters file %1 cannot be read: %2").arg(path, f.errorString());
        return;
    }
    addFileLines(f.readAll());
}

int TWStartupParameters::findExact(const QString& word) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].name.compare(word, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The row's name may be longer than the word, not the reverse: USER finds a row USERNAME, but
// USERNAME does not find a row USER.
int TWStartupParameters::findPrefix(const QString& word) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].name.startsWith(word, Qt::CaseInsensitive))
            return i;
    return -1;
}

// A missing row and an empty value both give an empty string; use findExact where the difference
// matters.
QString TWStartupParameters::exactValue(const QString& word) const
{
    const int i = findExact(word);
    return i < 0 ? QString() : m_rows[i].value;
}

QString TWStartupParameters::prefixValue(const QString& word) const
{
    const int i = findPrefix(word);
    return i < 0 ? QString() : m_rows[i].value;
}

namespace {
// Names taken whole, and names taken by their beginning (USERNAME is USER).
const QStringList exactNames = {QStringLiteral("PARAMETERS"), QStringLiteral("PASSWORD"), QStringLiteral("REPORT"),
                                QStringLiteral("REPORT1"), QStringLiteral("DATABASE"), QStringLiteral("TASK"),
                                QStringLiteral("TOKEN")};
// VALUE has to be matched by its beginning, because add has already made it VALUE1, VALUE2 and so
// on.
const QStringList prefixNames = {QStringLiteral("ACTION"),  QStringLiteral("USER"),    QStringLiteral("FILENAME"),
                                 QStringLiteral("TYPE"),    QStringLiteral("MAILTO"),  QStringLiteral("SUBJECT"),
                                 QStringLiteral("BODY"),    QStringLiteral("VALUE")};
} // namespace

int TWStartupParameters::findUnknown() const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString name = m_rows[i].name.trimmed();
        if (name.isEmpty())
            continue;
        const bool known = std::any_of(exactNames.begin(), exactNames.end(),
                                       [&](const QString& n) { return name.compare(n, Qt::CaseInsensitive) == 0; })
                           || std::any_of(prefixNames.begin(), prefixNames.end(),
                                          [&](const QString& n) { return name.startsWith(n, Qt::CaseInsensitive); });
        if (!known)
            return i;
    }
    return -1;
}

// Kept apart from the two lists findUnknown uses, and without REPORT1, which is accepted all the
// same. A new name has to be entered in both places.
QStringList TWStartupParameters::knownNames()
{
    return {QStringLiteral("USER"),     QStringLiteral("PASSWORD"), QStringLiteral("DATABASE"),
            QStringLiteral("REPORT"),   QStringLiteral("FILENAME"), QStringLiteral("TYPE"),
            QStringLiteral("MAILTO"),   QStringLiteral("SUBJECT"),  QStringLiteral("BODY"),
            QStringLiteral("VALUE"),    QStringLiteral("ACTION"),   QStringLiteral("PARAMETERS"),
            QStringLiteral("TASK"),     QStringLiteral("TOKEN")};
}

bool TWStartupParameters::hasBareWord(const QString& word) const
{
    // "PREVIEW=" is no bare word, since PREVIEW is then the name and the value is empty.
    for (const TWStartupParameter& r : m_rows)
        if (r.name.isEmpty() && r.value.trimmed().compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

xb::ArrayPtr TWStartupParameters::toArray() const
{
    // At least one row is made, so the table is never without rows; array indexes start at 1,
    // those of the list at 0.
    auto a = xb::Array::make(int(qMax<qsizetype>(1, m_rows.size())), 2);
    for (int i = 0; i < m_rows.size(); ++i) {
        a->at(i + 1, 1) = xb::Value(m_rows[i].name);
        a->at(i + 1, 2) = xb::Value(m_rows[i].value);
    }
    if (m_rows.isEmpty()) {
        a->at(1, 1) = xb::Value(QString());
        a->at(1, 2) = xb::Value(QString());
    }
    return a;
}
