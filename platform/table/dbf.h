#pragma once
// The DBF file format: header forms, field descriptors, record layout, field
// encoding and decoding, code pages and the two memo file forms. Pure format
// code: no files are opened here except through MemoFile.

#include "platform/runtime/value.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <cstring>
#include <memory>

namespace xb {

// Header forms a table can be written in.
enum class TableFormat {
    DBase3,       // 0x03 / 0x83, .DBT memos (512-byte blocks, 0x1A 0x1A end)
    DBase4,       // 0x03 / 0x8B, .DBT memos with length headers
    FoxPro2,      // 0x03 / 0xF5, .FPT memos, block numbers as digits
    VisualFoxPro, // 0x30, .FPT memos, binary block numbers, null flags, V/Q
};

// Field names are upper case in their ASCII letters only: other letters stay
// as the code page holds them.
QString asciiUpper(const QString& s);

// What stored text bytes hold, looked at eight at a time: plain ASCII, a
// byte of 0x80 or above, or a NUL byte (which counts before the others).
enum class TextBytes { Ascii, High, Nul };
TextBytes textBytesKind(const char* p, qsizetype n);
// No byte of 0x80 or above (NUL bytes allowed).
bool asciiBytes(const char* p, qsizetype n);

struct FieldDef {
    QString name;      // upper case, at most 10 characters
    char type = 'C';   // C N F D L M G I B Y T V Q W
    int width = 10;
    int decimals = 0;
    bool nullable = false;
    bool binary = false; // NOCPTRANS: C/M kept as bytes, never transcoded
    bool ordered = false; // B read from dBase 7's O: a double in its byte-ordered form
    // Filled in by the layout.
    int offset = 0;    // within the record, after the deleted flag byte
    int nullBit = -1;  // bit in _NullFlags for .NULL., -1 none
    int varBit = -1;   // bit in _NullFlags for "shorter than the width" (V/Q)

    FieldDef() = default;
    FieldDef(const QString& n, char t, int w = 0, int d = 0, bool canBeNull = false)
        : name(asciiUpper(n)), type(t), width(w), decimals(d), nullable(canBeNull) {}
    bool isMemo() const { return type == 'M' || type == 'G' || type == 'W'; }
};

// Field names: a table file holds ten characters of a name; a cursor keeps
// names up to 128, so that the columns of a result keep their names.
constexpr int MaxFileFieldName = 10;
constexpr int MaxCursorFieldName = 128;
// The fields with their names cut to what a table file holds, each unique:
// of REFADDRESS1 and REFADDRESS2 the second becomes REFADDRE_A.
QList<FieldDef> fieldsForFile(QList<FieldDef> fields);

// The field list and record layout of a table.
class TableStructure {
public:
    TableFormat format = TableFormat::VisualFoxPro;
    int codePage = 1252;          // Windows code page number of the text
    bool structuralIndex = false; // the header says a .CDX/.MDX belongs to it
    QDate lastUpdate;             // the header's date of last change; null: today
    QList<FieldDef> fields;       // user fields, without _NullFlags
    int recordLength = 1;
    int headerLength = 0;
    int nullFlagsOffset = -1;     // offset of the _NullFlags bytes in the record
    int nullFlagsWidth = 0;

    // Widths of fixed types and checks; throws Error(InvalidArgument) for a
    // field list the format cannot hold. A file holds names of up to ten
    // characters; a cursor keeps longer ones (nameLimit).
    void layout(int nameLimit = MaxFileFieldName);
    int fieldIndex(QStringView name) const; // -1 when absent, case-insensitive
    bool hasMemo() const;
    QString memoExtension() const; // ".dbt" or ".fpt"

    // Header bytes (descriptors, terminator, VFP back link) with the given
    // record count.
    QByteArray headerBytes(quint32 recordCount) const;
    // Parse a header; fileSize bounds every count. Throws Error(NotATable).
    // codePage > 0 overrides the header's mark (names and text are read in it).
    static TableStructure parse(const QByteArray& head, qint64 fileSize, quint32* recordCount,
                                const QString& fileName, int codePage = 0);
    // How many bytes of the file's start parse() needs (at least 32; reads
    // the header length from the first 32 bytes).
    static int headerSizeFromPrefix(const QByteArray& first32);
};

int codePageFromMark(quint8 mark); // 0 when unknown
quint8 markFromCodePage(int cp);

// Text conversion in a code page (Windows-1252 and plain ASCII on a fast path).
class Codec {
public:
    explicit Codec(int codePage = 1252);
    QString decode(const char* p, int n) const;
    // Decode into out, which has room for n characters; returns how many
    // were written, or -1 for a code page that needs a decoder (text in a
    // single-byte or double-byte code page never takes more characters
    // than bytes).
    int decodeInto(const char* p, int n, char16_t* out) const;
    // The decoder's name for code pages other than Windows-1252 (empty for it).
    const QByteArray& decoderName() const { return m_name; }
    QByteArray encode(QStringView s) const;
    void encodeAppend(QStringView s, QByteArray& out) const; // the same, after what out holds
    int codePage() const { return m_cp; }

private:
    int m_cp;
    QByteArray m_name;
};

// Reading and writing one record's fields (the record starts with the
// deleted flag). Memo fields are handled by the table, which knows the memo
// file: these give and take the block number.
Value decodeField(const TableStructure& s, const FieldDef& f, const char* rec, const Codec& codec);
// Write v into the record; throws Error(DataTypeMismatch) for a value of the
// wrong kind and Error(NumericOverflow) for a number the field cannot hold
// (too wide, infinite or not a number), leaving the record as it was.
void encodeField(const TableStructure& s, const FieldDef& f, char* rec, const Value& v, const Codec& codec);
void blankRecord(const TableStructure& s, char* rec);
bool fieldIsNull(const TableStructure& s, const FieldDef& f, const char* rec);
// The parts of decodeField: N and F digits as a number (blank: 0), D digits
// as a date (a null date when empty or not a date), an L byte.
double decodeNumber(const char* p, int n);
// A B field's eight bytes (little-endian, or dBase 7's ordered form).
double decodeDouble(const FieldDef& f, const char* p);
QDate decodeDate(const char* p);
// D digits as the date's Julian day; 0 when empty or not a date (a day
// that does not exist, year 0, anything but eight digits).
inline qint64 decodeDay(const char* p)
{
    quint64 w;
    memcpy(&w, p, 8);
    // Eight ASCII digits: every byte 0x30..0x39.
    if ((w & 0xF0F0F0F0F0F0F0F0ull) != 0x3030303030303030ull
        || (((w & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull))
        return 0;
    const auto digit = [&](int i) { return int(quint8(p[i]) - '0'); };
    const int y = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
    const int m = digit(4) * 10 + digit(5);
    const int d = digit(6) * 10 + digit(7);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y == 0 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0))
        return 0;
    // The Julian day of a Gregorian date, without the calendar's look-ups.
    const int a = (14 - m) / 12;
    const qint64 yy = qint64(y) + 4800 - a;
    const int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}
// A date of the years 1 to 9999 as the eight digits YYYYMMDD.
void formatDate(const QDate& d, char* out);
// Whether a date lies in the years 1 to 9999, by its Julian day (its year
// would be worked out through the calendar).
inline bool inFourDigitYears(const QDate& d)
{
    const qint64 jd = d.toJulianDay(); // QDate's invalid day lies outside
    return jd >= 1721426 && jd <= 5373484;
}
inline bool decodeLogical(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }
quint32 memoBlockOf(const TableStructure& s, const FieldDef& f, const char* rec);
void setMemoBlock(const TableStructure& s, const FieldDef& f, char* rec, quint32 block);

// Julian day numbers of T fields.
qint64 julianDay(const QDate& d);

// A memo file (.DBT or .FPT). Blocks are appended; a changed memo is written
// to new blocks (old blocks are reclaimed by PACK), so a record that dies
// mid-write still points to a whole memo.
class MemoFile {
public:
    enum Kind { DBase3, DBase4, FoxPro };
    // Open an existing memo file; throws Error(MemoFileInvalid) when it is
    // missing or its header does not make sense.
    static std::unique_ptr<MemoFile> open(const QString& path, Kind kind, bool readOnly);
    static std::unique_ptr<MemoFile> create(const QString& path, Kind kind, int blockSize = 0);
    // An in-memory memo store for cursors.
    static std::unique_ptr<MemoFile> memory(Kind kind);
    ~MemoFile();

    // Data of the memo at a block (0: no memo). isText tells FPT text from
    // picture/binary blocks. Throws Error(MemoFileInvalid) for a block that
    // lies outside the file or a length that runs past its end.
    QByteArray read(quint32 block, bool* isText = nullptr);
    // Store data in new blocks; returns the first block (0 for empty data).
    quint32 write(const QByteArray& data, bool isText);
    int blockSize() const { return m_blockSize; }
    // The header's next free block lies more than a block past the file's
    // end when it was opened: the file was cut short.
    bool cutShort() const { return m_cutShort; }
    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }
    void flush();
    // Read the header again (another user may have added blocks).
    void reload() { if (m_fd >= 0) readHeader(); }
    // Back to no memos (ZAP).
    void clear();

private:
    MemoFile() = default;
    void readHeader();
    void writeHeader();
    qint64 size() const;
    // The file's size as last seen, asked of the system again only when
    // need lies past it.
    qint64 knownSize(qint64 need);
    Kind m_kind = FoxPro;
    QString m_path;
    int m_fd = -1; // -1: in memory
    QByteArray m_mem;
    bool m_readOnly = false;
    int m_blockSize = 64;
    quint32 m_nextFree = 0;
    qint64 m_knownSize = 0;
    bool m_cutShort = false;
};

} // namespace xb
