#pragma once
// INI files with the semantics of the Windows profile-string functions:
// sections and keys compared without case, values trimmed and unquoted,
// files and sections created on write, every other line kept as it was,
// CRLF and LF line ends both read (and the file's own kept on write).
// Lists are returned whole; no fixed buffers.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace xb {

// An INI text held in memory line by line, so that a write changes only the
// line it concerns.
class IniDocument {
public:
    IniDocument() = default;
    // Bytes as read from a file: UTF-8 when they are valid UTF-8 (a BOM is
    // dropped and kept for writing), else Windows-1252, the code page of
    // 8-bit INI files.
    static IniDocument fromBytes(const QByteArray& bytes);
    // The text in the file's encoding; nullopt when a character has no code
    // in an 8-bit file's code page. toBytes() gives empty bytes then.
    std::optional<QByteArray> encoded() const;
    QByteArray toBytes() const;

    QStringList sectionNames() const;
    bool hasSection(const QString& section) const;
    QStringList keys(const QString& section) const; // in file order, no duplicates
    std::optional<QString> value(const QString& section, const QString& key) const;

    void setValue(const QString& section, const QString& key, const QString& value);
    bool removeKey(const QString& section, const QString& key);
    bool removeSection(const QString& section);

private:
    // Index of the header line of the section, -1 when there is none.
    int findSection(const QString& section) const;
    // The line index that ends the section starting at header (exclusive).
    int sectionEnd(int header) const;
    int findKey(int header, const QString& key) const;

    QList<QString> m_lines;
    bool m_crlf = false;
    bool m_utf8 = true;
    bool m_bom = false;
    bool m_finalNewline = true;
};

// Split an INI line into key and value. A line without "=" still names a
// key (listed, without a value); only ";" starts a comment.
enum class IniLine { Other, Entry, KeyOnly };
IniLine splitIniLine(const QString& line, QString* key, QString* value);
// Section name of a header line "[name]", nullopt for other lines.
std::optional<QString> iniSectionHeader(const QString& line);

// The profile functions on a file. A missing or unreadable file reads as
// empty; the path is taken as it is (resolve stored paths first).
namespace ini {
std::optional<QString> read(const QString& file, const QString& section, const QString& key);
QString read(const QString& file, const QString& section, const QString& key, const QString& defaultValue);
QStringList keys(const QString& file, const QString& section);
QStringList sections(const QString& file);
// Writes atomically (a temporary file renamed over the old one) under the
// file's lock, reading the file again first, so that processes writing the
// same file keep each other's changes; false when the file cannot be
// written or the value has no code in an 8-bit file's code page.
bool write(const QString& file, const QString& section, const QString& key, const QString& value);
bool removeKey(const QString& file, const QString& section, const QString& key);
bool removeSection(const QString& file, const QString& section);
IniDocument load(const QString& file);
bool save(const QString& file, const IniDocument& doc);
} // namespace ini

} // namespace xb
