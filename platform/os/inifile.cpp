/*
 * Reads and edits INI files as a list of text lines, so comments, blank lines and unknown lines
 * survive a rewrite. Loading notes the encoding, byte order mark and line ends, and encoding puts
 * them back. Lookups walk the lines anew each time, ignore case and use the first match. The
 * functions in namespace ini work on whole files: reads load without a lock, while edits load,
 * change and save under one FileLock.
 */
#include "platform/os/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/os/filelock.h"
#include "platform/runtime/cp1252.h"

namespace xb {

namespace {

// Only ";" starts a comment for the profile functions; "#" is a key.
bool isCommentLine(QStringView trimmed)
{
    return trimmed.startsWith(u';');
}

QString fromCp1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = cp1252Char(uchar(bytes[i]));
    return out;
}

// nullopt when a character has no Windows-1252 code.
std::optional<QByteArray> toCp1252(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A negative code means the character does not exist in the code page, and one such
        // character fails the whole text.
        const int code = cp1252Code(text[i]);
        if (code < 0)
            return std::nullopt;
        out[i] = char(code);
    }
    return out;
}

// Quotes around a whole value are dropped, as the profile functions do.
QString unquote(const QString& v)
{
    // One pair goes, and only when both ends match. The length test keeps a value that is a single
    // quote mark from counting as its own pair.
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == u'"' || q == u'\'') && v.back() == q)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

} // namespace

std::optional<QString> iniSectionHeader(const QString& line)
{
    const QStringView t = QStringView(line).trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    // The first "]" ends the name and the rest of the line is ignored: in "[Main] ; note" it is at
    // 5, so the four characters from 1 give "Main".
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed().toString();
}

// Either pointer may be null. A line of kind Other sets neither, and KeyOnly leaves the value as
// it was.
IniLine splitIniLine(const QString& line, QString* key, QString* value)
{
    const QStringView t = QStringView(line).trimmed();
    if (t.isEmpty() || isCommentLine(t) || t.startsWith(u'['))
        return IniLine::Other;
    const qsizetype eq = t.indexOf(u'=');
    // Nothing before the "=" means there is no key to find it by.
    if (eq == 0)
        return IniLine::Other;
    if (eq < 0) {
        if (key)
            *key = t.toString();
        return IniLine::KeyOnly;
    }
    if (key)
        *key = t.left(eq).trimmed().toString();
    // Only the first "=" splits, so "Path = C:\A=B" has the value "C:\A=B". Trimming comes before
    // unquoting, so blanks inside quotes are kept.
    if (value)
        *value = unquote(t.mid(eq + 1).trimmed().toString());
    return IniLine::Entry;
}

IniDocument IniDocument::fromBytes(const QByteArray& bytes)
{
    IniDocument doc;
    QByteArray data = bytes;
    // Taken off before decoding, so that it does not become part of the first line, where it would
    // hide a section header.
    if (data.startsWith("\xEF\xBB\xBF")) {
        doc.m_bom = true;
        data.remove(0, 3);
    }
    QString text;
    // Stateless makes a sequence cut off at the end of the file an error instead of a remainder
    // awaiting more input.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(data);
    // Asked only after the assignment, which is what runs the decoder. A lone byte E9 is not valid
    // UTF-8, so such a file is read as Windows-1252; a plain ASCII file counts as UTF-8.
    if (decoder.hasError()) {
        doc.m_utf8 = false;
        text = fromCp1252(data);
    }
    // One CRLF is enough for the whole file to be written with CRLF, so mixed line ends become
    // uniform. Both flags must be taken before the split, which loses them.
    doc.m_crlf = text.contains(QLatin1String("\r\n"));
    doc.m_finalNewline = text.isEmpty() || text.endsWith(u'\n');
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    doc.m_lines = text.split(u'\n');
    if (doc.m_lines.size() > 0 && doc.m_lines.back().isEmpty())
        doc.m_lines.removeLast(); // the text after the final line end
    for (QString& l : doc.m_lines)
        if (l.endsWith(u'\r'))
            l.chop(1); // a lone CR before LF in mixed files
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    // Text that cannot be encoded looks like an empty document here; encoded() tells the two
    // apart, which is why saving uses it.
    return encoded().value_or(QByteArray());
}

std::optional<QByteArray> IniDocument::encoded() const
{
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = m_lines.join(eol);
    if (!m_lines.isEmpty() && m_finalNewline)
        text += eol;
    std::optional<QByteArray> out = m_utf8 ? std::optional(text.toUtf8()) : toCp1252(text);
    if (out && m_bom)
        out->prepend("\xEF\xBB\xBF");
    return out;
}

int IniDocument::findSection(const QString& section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const auto name = iniSectionHeader(m_lines[i]);
        if (name && name->compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The line after the section's last one: the next header, or the number of lines for the last
// section.
int IniDocument::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < m_lines.size() && !iniSectionHeader(m_lines[i]))
        ++i;
    return i;
}

int IniDocument::findKey(int header, const QString& key) const
{
    const int end = sectionEnd(header);
    const QString wanted = key.trimmed();
    for (int i = header + 1; i < end; ++i) {
        QString k;
        // Keys without "=" match too, so setting a value for one completes its line instead of
        // adding a second key.
        if (splitIniLine(m_lines[i], &k, nullptr) != IniLine::Other && k.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList IniDocument::sectionNames() const
{
    QStringList out;
    for (const QString& l : m_lines) {
        const auto name = iniSectionHeader(l);
        // A repeated section is listed once, in its first spelling.
        if (name && !out.contains(*name, Qt::CaseInsensitive))
            out << *name;
    }
    return out;
}

bool IniDocument::hasSection(const QString& section) const
{
    return findSection(section) >= 0;
}

QStringList IniDocument::keys(const QString& section) const
{
    QStringList out;
    const int h = findSection(section);
    if (h < 0)
        return out;
    const int end = sectionEnd(h);
    for (int i = h + 1; i < end; ++i) {
        QString k;
        if (splitIniLine(m_lines[i], &k, nullptr) != IniLine::Other && !out.contains(k, Qt::CaseInsensitive))
            out << k;
    }
    return out;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    const int h = findSection(section);
    if (h < 0)
        return std::nullopt;
    const int k = findKey(h, key);
    if (k < 0)
        return std::nullopt;
    QString v;
    if (splitIniLine(m_lines[k], nullptr, &v) != IniLine::Entry)
        return std::nullopt; // a key without "=" has no value: the default is read
    return v;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    // Line breaks in a value would make new lines of the file.
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString k = key.trimmed();
    int h = findSection(section);
    if (h < 0) {
        m_lines << QStringLiteral("[%1]").arg(section.trimmed());
        m_lines << k + u'=' + v;
        m_finalNewline = true;
        return;
    }
    const int at = findKey(h, k);
    if (at >= 0) {
        QString oldKey;
        splitIniLine(m_lines[at], &oldKey, nullptr);
        // The key keeps the spelling it has in the file, not the caller's.
        m_lines[at] = oldKey + u'=' + v;
        return;
    }
    // After the section's last non-blank line, so blank separators stay.
    int insert = sectionEnd(h);
    // With the header at 0, "a=1" at 1, a blank line at 2 and the next header at 3, the new key
    // goes in at 2. The limit h + 1 keeps it below the header in a section of blank lines only.
    while (insert > h + 1 && m_lines[insert - 1].trimmed().isEmpty())
        --insert;
    m_lines.insert(insert, k + u'=' + v);
}

bool IniDocument::removeKey(const QString& section, const QString& key)
{
    const int h = findSection(section);
    if (h < 0)
        return false;
    const int k = findKey(h, key);
    if (k < 0)
        return false;
    m_lines.removeAt(k);
    return true;
}

bool IniDocument::removeSection(const QString& section)
{
    const int h = findSection(section);
    if (h < 0)
        return false;
    // Takes the header and everything up to the next one, comments and blank lines included.
    m_lines.remove(h, sectionEnd(h) - h);
    return true;
}

namespace ini {

IniDocument load(const QString& file)
{
    QFile f(file);
    // A missing or unreadable file acts as an empty one, so reads from it end in the caller's
    // default.
    if (!f.open(QIODevice::ReadOnly))
        return IniDocument();
    return IniDocument::fromBytes(f.readAll());
}

bool save(const QString& file, const IniDocument& doc)
{
    const QFileInfo info(file);
    if (!info.absoluteDir().exists())
        return false;
    const std::optional<QByteArray> bytes = doc.encoded();
    if (!bytes)
        return false; // a character the file's code page cannot hold: refused, not stored as "?"
    // The data goes to a temporary file that replaces the old one in commit(), so a failure before
    // that leaves the old contents in place. A failed write also makes commit() return false.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(*bytes);
    return f.commit();
}

namespace {

// Reads, changes and rewrites the file under its lock, so that another
// process writing the same file in between loses nothing.
template <class F>
bool change(const QString& file, F&& edit)
{
    if (!QFileInfo(file).absoluteDir().exists())
        return false;
    // Must be asked before locking, because FileLock creates a missing file.
    const bool existed = QFileInfo::exists(file);
    // Held until the function returns. Loading has to come after it, or a change made while
    // waiting would be overwritten.
    const FileLock lock(file);
    if (!lock.isLocked())
        return false;
    IniDocument doc = load(file);
    if (!edit(doc))
        return true; // nothing to change
    const bool saved = save(file, doc);
    if (!saved && !existed && QFileInfo(file).size() == 0)
        QFile::remove(file); // the lock made it; nothing was written
    return saved;
}

} // namespace

std::optional<QString> read(const QString& file, const QString& section, const QString& key)
{
    // No lock is needed to read: save() swaps in a complete file, so a reader gets the old
    // contents or the new.
    return load(file).value(section, key);
}

QString read(const QString& file, const QString& section, const QString& key, const QString& defaultValue)
{
    // The profile functions drop trailing blanks of the default.
    QString def = defaultValue;
    while (def.endsWith(u' '))
        def.chop(1);
    return read(file, section, key).value_or(def);
}

QStringList keys(const QString& file, const QString& section)
{
    return load(file).keys(section);
}

QStringList sections(const QString& file)
{
    return load(file).sectionNames();
}

// Names that would read back as something else (or make lines of their
// own) are not written.
bool isWritableName(const QString& name, bool isKey)
{
    const QString t = name.trimmed();
    if (t.isEmpty() || t.contains(u'\r') || t.contains(u'\n'))
        return false;
    // A key "a=b" would come back as "a", "[a" would not be read as a key, and ";a" would be a
    // comment.
    if (isKey)
        return !t.contains(u'=') && !t.startsWith(u'[') && !t.startsWith(u';');
    // "a]b" would read back as the section "a".
    return !t.contains(u']');
}

bool write(const QString& file, const QString& section, const QString& key, const QString& value)
{
    // Checked before change(), so a refused name does not leave a newly made file behind.
    if (!isWritableName(section, false) || !isWritableName(key, true))
        return false;
    return change(file, [&](IniDocument& doc) {
        doc.setValue(section, key, value);
        return true;
    });
}

// Nothing to remove is success, as on Windows.
bool removeKey(const QString& file, const QString& section, const QString& key)
{
    // Without this test, taking the lock would create the file just to find nothing in it.
    if (!QFileInfo::exists(file))
        return true;
    return change(file, [&](IniDocument& doc) { return doc.removeKey(section, key); });
}

bool removeSection(const QString& file, const QString& section)
{
    if (!QFileInfo::exists(file))
        return true;
    // When no such section exists the edit reports false, and change() then returns true without
    // rewriting the file.
    return change(file, [&](IniDocument& doc) { return doc.removeSection(section); });
}

} // namespace ini

} // namespace xb
