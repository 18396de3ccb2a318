/*
 * Reads and writes dBase and FoxPro tables at the byte level: the header, the fields of a record
 * and the memo file beside the table. A structure comes either from parse, which takes it from an
 * existing header, or from layout, which works out offsets and lengths for fields a caller
 * supplies; decodeField, encodeField, blankRecord and headerBytes then rely on those numbers.
 * Codec turns bytes into text and back in the table's code page. Memo fields hold just a block
 * number, which memoBlockOf and setMemoBlock convert and MemoFile resolves to data. Problems are
 * reported by throwing Error.
 */
#include "platform/table/dbf.h"

#include "platform/table/fileio.h"
#include "platform/table/tableerrors.h"

#include <QDate>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xb {

namespace {

// The casts to quint8 matter: where char is signed, a byte from 0x80 up would be sign-extended and
// fill the higher bits with ones. The bytes 0x61 0x01 give 0x0161, that is 353.
quint16 le16(const char* p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }
quint32 le32(const char* p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16)
           | (quint32(quint8(p[3])) << 24);
}
// Most numbers here are little-endian; the big-endian readers and writers serve FoxPro memo files
// and the ordered doubles.
quint32 be32(const char* p)
{
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8)
           | quint32(quint8(p[3]));
}
void putLe16(char* p, quint32 v) { p[0] = char(v & 0xff); p[1] = char((v >> 8) & 0xff); }
void putLe32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xff);
}
void putBe32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * (3 - i))) & 0xff);
}

// Several marks share a code page, so the order of the table counts: markFromCodePage returns the
// first match. Mark 0x57 reads as 1252, but 1252 is written as 0x03, the first entry.
struct CodePageMark {
    quint8 mark;
    int cp;
};
// Language driver marks of the header byte 29 and their Windows code pages.
constexpr CodePageMark kMarks[] = {
    {0x03, 1252}, {0x01, 437},  {0x02, 850},  {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},
    {0x0D, 437},  {0x0E, 850},  {0x0F, 437},  {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x13, 932},
    {0x14, 850},  {0x15, 437},  {0x16, 850},  {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},
    {0x1B, 437},  {0x1C, 863},  {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x24, 860},
    {0x25, 850},  {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},  {0x4E, 949},  {0x4F, 950},
    {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252}, {0x64, 852},  {0x65, 866},  {0x66, 865},
    {0x67, 861},  {0x6A, 737},  {0x6B, 857},  {0x78, 950},  {0x79, 949},  {0x7A, 936},  {0x7B, 932},
    {0x7C, 874},  {0x7D, 1255}, {0x7E, 1256}, {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253},
};

// Windows-1252 bytes 0x80..0x9F; the rest of the page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Being noreturn, this lets callers such as the version switch in parse end a case without a
// break. The message shows the bare file name, while the Error also carries the name as it was
// passed in.
[[noreturn]] void notATable(const QString& file, const QString& why)
{
    throw Error(err::NotATable, file,
                QStringLiteral("File \"%1\" is not a table (%2).").arg(QFileInfo(file).fileName(), why));
}
[[noreturn]] void memoInvalid(const QString& file, const QString& why)
{
    throw Error(err::MemoFileInvalid, file,
                QStringLiteral("Memo file \"%1\" is missing or is invalid (%2).")
                    .arg(QFileInfo(file).fileName(), why));
}

// Expects the type in upper case, as layout passes it; a lower-case letter falls through to false.
// It restricts the tables layout builds, not the ones parse reads, which has its own list of
// types.
bool formatAllows(TableFormat f, char t)
{
    switch (t) {
    case 'C': case 'N': case 'D': case 'L': case 'M':
        return true;
    case 'F':
        return f != TableFormat::DBase3;
    case 'G':
        return f == TableFormat::FoxPro2 || f == TableFormat::VisualFoxPro;
    case 'I': case 'B': case 'Y': case 'T': case 'V': case 'Q': case 'W':
        return f == TableFormat::VisualFoxPro;
    default:
        return false;
    }
}

// ASCII letters, digits and "_", the first not a digit; characters beyond
// ASCII (names of other programs' tables) where the code page holds them, in
// at most `limit` bytes (ten in a file).
bool validFieldName(const QString& n, int codePage, int limit)
{
    // This counts characters, a cheap first test. For names beyond ASCII the limit is applied
    // again to the encoded bytes: six characters of two bytes each make 12 bytes and fail a limit
    // of ten.
    if (n.isEmpty() || n.size() > limit)
        return false;
    if (n[0].isDigit())
        return false;
    bool ascii = true;
    for (QChar c : n) {
        if (c.unicode() >= 128)
            ascii = false;
        else if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    }
    if (ascii)
        return true;
    const Codec codec(codePage);
    const QByteArray b = codec.encode(n);
    // Decoding the bytes again finds characters the code page lacks: encoding puts a substitute in
    // their place, so the name that comes back differs and is refused.
    return b.size() <= limit && codec.decode(b.constData(), int(b.size())) == n;
}

} // namespace

// Gives 0 for a mark that is not in the table, which parse takes as Windows-1252.
int codePageFromMark(quint8 mark)
{
    for (const auto& m : kMarks)
        if (m.mark == mark)
            return m.cp;
    return 0;
}

// Gives 0 for a page without a mark, 1257 for example. A table written that way says nothing of
// its page, so whoever reads it has to pass the page to parse.
quint8 markFromCodePage(int cp)
{
    for (const auto& m : kMarks)
        if (m.cp == cp)
            return m.mark;
    return 0;
}

qint64 julianDay(const QDate& d) { return d.toJulianDay(); }

// ---------------------------------------------------------------- layout

QList<FieldDef> fieldsForFile(QList<FieldDef> fields)
{
    // The names that already fit are reserved in a pass of their own, so that a shortened name
    // avoids them even when they come later in the list.
    QStringList used;
    for (const FieldDef& f : fields)
        if (f.name.size() <= MaxFileFieldName)
            used << asciiUpper(f.name);
    for (FieldDef& f : fields) {
        if (f.name.size() <= MaxFileFieldName)
            continue;
        const QString base = asciiUpper(f.name.left(MaxFileFieldName));
        QString n = base;
        // With a limit of ten, DESCRIPTION1 becomes DESCRIPTIO; DESCRIPTION2 would too, so it
        // becomes DESCRIPT_A, and a third one DESCRIPT_B. The last two characters give way to the
        // suffix, which keeps the length within the limit.
        for (char suffix = 'A'; used.contains(n) && suffix <= 'Z'; ++suffix)
            n = base.left(MaxFileFieldName - 2) + u'_' + QLatin1Char(suffix);
        used << n;
        f.name = n;
    }
    return fields;
}

// Checks and normalizes the fields, then sets their offsets, their null bits and the record and
// header lengths. It has to run before headerBytes or the record functions on a structure that did
// not come from parse. It throws at the first bad field, by which time the fields before it have
// already been changed.
void TableStructure::layout(int nameLimit)
{
    if (fields.isEmpty())
        throw Error(err::InvalidArgument, QString(), QStringLiteral("A table needs at least one field."));
    if (fields.size() > 255)
        throw Error(err::InvalidArgument, QString(), QStringLiteral("Too many fields."));
    // Byte 0 of a record is its deleted flag, so the first field starts at 1.
    int offset = 1;
    int bits = 0;
    for (int i = 0; i < fields.size(); ++i) {
        FieldDef& f = fields[i];
        // Upper case first, so that the search for duplicates below also finds names that differ
        // only in the case of ASCII letters.
        f.name = asciiUpper(f.name);
        if (!validFieldName(f.name, codePage, nameLimit))
            throw Error(err::InvalidArgument, f.name, QStringLiteral("Invalid field name \"%1\".").arg(f.name));
        for (int j = 0; j < i; ++j)
            if (fields[j].name == f.name)
                throw Error(err::InvalidArgument, f.name,
                            QStringLiteral("Field name \"%1\" is duplicated.").arg(f.name));
        f.type = char(QChar(f.type).toUpper().toLatin1());
        // An ordered field has type B, which the dBase forms do not list. It is let through
        // because headerBytes writes it back as type O.
        if (!formatAllows(format, f.type) && !f.ordered)
            throw Error(err::InvalidArgument, f.name,
                        QStringLiteral("Field \"%1\" has a type this table form cannot hold.").arg(f.name));
        const bool vfp = format == TableFormat::VisualFoxPro;
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > 254)
                throw Error(err::InvalidArgument, f.name, QStringLiteral("Invalid width of field \"%1\".").arg(f.name));
            f.decimals = 0;
            break;
        case 'V': case 'Q':
            if (f.width < 1 || f.width > 254)
                throw Error(err::InvalidArgument, f.name, QStringLiteral("Invalid width of field \"%1\".").arg(f.name));
            f.decimals = 0;
            break;
        case 'N': case 'F':
            // Decimals need room for the point and at least one digit before it: a width of 5
            // allows up to 3 decimals, as in 0.123.
            if (f.width < 1 || f.width > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
                throw Error(err::InvalidArgument, f.name, QStringLiteral("Invalid width of field \"%1\".").arg(f.name));
            break;
        case 'D': f.width = 8; f.decimals = 0; break;
        case 'T': f.width = 8; f.decimals = 0; break;
        case 'L': f.width = 1; f.decimals = 0; break;
        case 'I': f.width = 4; f.decimals = 0; break;
        case 'Y': f.width = 8; f.decimals = 4; break;
        case 'B':
            f.width = 8;
            // Decimals of a double only say how to show it, the width being 8 in any case, so a
            // value out of range is clamped rather than refused.
            f.decimals = qBound(0, f.decimals, 18);
            break;
        case 'M': case 'G':
            // The width also tells the two notations of a block number apart: four bytes are a
            // binary number, ten are decimal digits. memoBlockOf and setMemoBlock choose by it.
            f.width = vfp ? 4 : 10;
            f.decimals = 0;
            break;
        case 'W': f.width = 4; f.decimals = 0; break;
        default: break;
        }
        // The other forms have no null flags. With nullable off the field gets no null bit, and
        // encodeField refuses a null value for it.
        if (!vfp)
            f.nullable = false;
        f.offset = offset;
        offset += f.width;
        f.varBit = -1;
        f.nullBit = -1;
        // Bits are dealt out in field order, and within a field the length bit comes before the
        // null bit. parse counts them the same way; if the two orders differed, one field's null
        // bit would be read as another's. A nullable V, a plain C and a nullable N take bits 0 and
        // 1, none, and 2.
        if (vfp && (f.type == 'V' || f.type == 'Q'))
            f.varBit = bits++;
        if (f.nullable)
            f.nullBit = bits++;
    }
    // Rounded up to whole bytes: 3 bits take 1 byte, 9 take 2. The bytes follow the last field,
    // and an offset of -1 means the table has none.
    nullFlagsWidth = (bits + 7) / 8;
    nullFlagsOffset = nullFlagsWidth > 0 ? offset : -1;
    offset += nullFlagsWidth;
    // The record length goes into a 16-bit header word, and putLe16 would silently drop the higher
    // bits of a longer one.
    if (offset > 65500)
        throw Error(err::InvalidArgument, QString(), QStringLiteral("The record is too long."));
    recordLength = offset;
    const int descriptors = int(fields.size()) + (nullFlagsWidth > 0 ? 1 : 0);
    // A prefix of 32 bytes, 32 for each descriptor and the terminator byte; Visual FoxPro has 263
    // more bytes, which headerBytes leaves zero. Three fields make 129 bytes in dBase; in Visual
    // FoxPro, with null flags as a fourth descriptor, 424.
    headerLength = 32 + 32 * descriptors + 1 + (format == TableFormat::VisualFoxPro ? 263 : 0);
}

// Returns the first match or -1. Unlike asciiUpper, the comparison also ignores the case of
// letters beyond ASCII.
int TableStructure::fieldIndex(QStringView name) const
{
    // Blanks around the name do not count; other characters (a name may end
    // in a no-break space) do.
    while (!name.isEmpty() && name.front() == u' ')
        name = name.sliced(1);
    while (!name.isEmpty() && name.back() == u' ')
        name.chop(1);
    for (int i = 0; i < fields.size(); ++i)
        if (QStringView(fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TableStructure::hasMemo() const
{
    for (const auto& f : fields)
        if (f.isMemo())
            return true;
    return false;
}

QString TableStructure::memoExtension() const
{
    return (format == TableFormat::DBase3 || format == TableFormat::DBase4) ? QStringLiteral(".dbt")
                                                                            : QStringLiteral(".fpt");
}

QByteArray TableStructure::headerBytes(quint32 recordCount) const
{
    // The buffer starts as zeros, so whatever is not set below, the padding after field names
    // included, is written as 0.
    QByteArray h(headerLength, '\0');
    char* p = h.data();
    const bool memo = hasMemo();
    quint8 version = 0x03;
    // Without a memo field, the dBase IV and FoxPro 2 forms write the same 0x03 as dBase III, and
    // parse then reports such a table as DBase3.
    switch (format) {
    case TableFormat::DBase3: version = memo ? 0x83 : 0x03; break;
    case TableFormat::DBase4: version = memo ? 0x8B : 0x03; break;
    case TableFormat::FoxPro2: version = memo ? 0xF5 : 0x03; break;
    case TableFormat::VisualFoxPro: {
        bool var = false;
        for (const auto& f : fields)
            var = var || f.type == 'V' || f.type == 'Q' || f.type == 'W';
        version = var ? 0x32 : 0x30;
        break;
    }
    }
    p[0] = char(version);
    const QDate today = lastUpdate.isValid() ? lastUpdate : QDate::currentDate();
    // The year is stored as one byte counted from 1900: 2024 is 124.
    p[1] = char(today.year() - 1900);
    p[2] = char(today.month());
    p[3] = char(today.day());
    putLe32(p + 4, recordCount);
    putLe16(p + 8, quint32(headerLength));
    putLe16(p + 10, quint32(recordLength));
    quint8 flags = 0;
    if (format == TableFormat::VisualFoxPro && memo)
        flags |= 0x02;
    if (structuralIndex)
        flags |= 0x01;
    p[28] = char(flags);
    p[29] = char(markFromCodePage(codePage));
    const bool fox = format == TableFormat::FoxPro2 || format == TableFormat::VisualFoxPro;
    auto writeDescriptor = [&](char* d, const QByteArray& name, char type, int offset, int width, int dec,
                               quint8 fflags) {
        // At most ten of the eleven name bytes are filled, so a NUL from the zeroed buffer ends
        // the name, which descriptorName looks for.
        memcpy(d, name.constData(), size_t(qMin<qsizetype>(name.size(), 10)));
        d[11] = type;
        // Only the FoxPro forms store the offset. parse does not read it but adds up the widths
        // instead, so the order of the descriptors is what places the fields.
        if (fox)
            putLe32(d + 12, quint32(offset));
        d[16] = char(width & 0xff);
        d[17] = char(dec);
        d[18] = char(fflags);
    };
    char* d = p + 32;
    for (const auto& f : fields) {
        quint8 ff = 0;
        if (format == TableFormat::VisualFoxPro) {
            if (f.nullable)
                ff |= 0x02;
            if (f.binary || f.type == 'Q' || f.type == 'W')
                ff |= 0x04;
        }
        // The name goes back in the table's code page, and an ordered field under its file type O
        // instead of the B it has in memory.
        writeDescriptor(d, Codec(codePage).encode(f.name), f.ordered ? 'O' : f.type, f.offset, f.width, f.decimals, ff);
        d += 32;
    }
    if (nullFlagsWidth > 0) {
        // The null flags get a descriptor like a field's but are not in the list of fields. parse
        // knows them by the type 0, not by the name.
        writeDescriptor(d, QByteArrayLiteral("_NullFlags"), '0', nullFlagsOffset, nullFlagsWidth, 0, 0x05);
        d += 32;
    }
    *d = 0x0D;
    return h;
}

// Tells a caller holding the first 32 bytes how much to read before calling parse, which wants the
// whole header in one array. The number is not compared with the file here; parse does that.
int TableStructure::headerSizeFromPrefix(const QByteArray& first32)
{
    if (first32.size() < 32)
        return 32;
    return qMax(32, int(le16(first32.constData() + 8)));
}

namespace {

// A descriptor's field name: the bytes before the first NUL without the
// blanks around them, in the table's code page, ASCII letters in upper case
// (other letters as written, so that a copy writes the same bytes back).
QString descriptorName(const char* fd, const Codec& codec)
{
    int from = 0, to = int(strnlen(fd, 11));
    while (from < to && fd[from] == ' ')
        ++from;
    while (to > from && fd[to - 1] == ' ')
        --to;
    return asciiUpper(codec.decode(fd + from, to - from));
}

// Whether the widths of C fields with the high byte in their decimals make
// the fields longer than the record (then the decimals are only decimals).
bool wideTextOverflows(const char* p, int headerLength, int recordLength)
{
    // A text field with width 20 and decimals 2 in a record of 21 bytes: 20 + 512 exceeds 21, so
    // the 2 is only a decimals value. With width 44, decimals 1 and a record of 301, 44 + 256 =
    // 300 fits and the field is 300 wide.
    qint64 plain = 0, extra = 0;
    for (int d = 32; d + 32 <= headerLength && p[d] != 0x0D; d += 32) {
        const char* fd = p + d;
        plain += quint8(fd[16]);
        if ((fd[11] == 'C' || fd[11] == 'c') && quint8(fd[17]) > 0)
            extra += 256 * quint8(fd[17]);
    }
    // Allowing for writers that count the record without its deleted flag.
    return extra > 0 && plain + extra > recordLength;
}

} // namespace

// Leaves letters beyond ASCII alone, and the text keeps its length, which QString::toUpper does
// not promise: it turns the German sharp s into SS.
QString asciiUpper(const QString& s)
{
    QString r = s;
    for (qsizetype i = 0; i < r.size(); ++i)
        if (r[i] >= u'a' && r[i] <= u'z')
            r[i] = QChar(r[i].unicode() - 32);
    return r;
}

namespace {

// The test below works on eight bytes at once. Subtracting 1 from a zero byte gives 0xFF, whose
// high bit is set; the mask with ~w drops bytes that had that bit already, such as 0x81.
constexpr quint64 kHighBits = 0x8080808080808080ull;
constexpr quint64 kLowBits = 0x0101010101010101ull;

// A word with a zero byte (exact: no other word gives a bit).
bool hasNulByte(quint64 w) { return ((w - kLowBits) & ~w & kHighBits) != 0; }

} // namespace

// Nul takes precedence over High: a zero byte ends the scan at once, while a high byte is only
// remembered until the end. Empty input is Ascii. The words are copied with memcpy because field
// data need not be aligned.
TextBytes textBytesKind(const char* p, qsizetype n)
{
    bool high = false;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        memcpy(&w, p + i, 8);
        if (hasNulByte(w))
            return TextBytes::Nul;
        high = high || (w & kHighBits);
    }
    for (; i < n; ++i) {
        if (p[i] == '\0')
            return TextBytes::Nul;
        high = high || (quint8(p[i]) & 0x80);
    }
    return high ? TextBytes::High : TextBytes::Ascii;
}

// A zero byte counts as ASCII here, unlike in textBytesKind, and so does empty input. It can stop
// at the first high byte, since nothing later changes the answer.
bool asciiBytes(const char* p, qsizetype n)
{
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        memcpy(&w, p + i, 8);
        if (w & kHighBits)
            return false;
    }
    for (; i < n; ++i)
        if (quint8(p[i]) & 0x80)
            return false;
    return true;
}

// Builds the structure from the complete header and throws through notATable when it makes no
// sense. The fileSize is that of the whole file and is used to test the lengths; a codePage above
// 0 overrides the file's own mark; recordCount may be null.
TableStructure TableStructure::parse(const QByteArray& head, qint64 fileSize, quint32* recordCount,
                                     const QString& fileName, int codePage)
{
    TableStructure s;
    if (head.size() < 32 || fileSize < 33)
        notATable(fileName, QStringLiteral("the file is too short"));
    const char* p = head.constData();
    const quint8 version = quint8(p[0]);
    switch (version) {
    case 0x02: case 0x03: case 0x83: s.format = TableFormat::DBase3; break;
    case 0x04: case 0x8C:
        // dBase 7: a longer header and 48-byte field descriptors.
        notATable(fileName, QStringLiteral("a dBase 7 table, a format this program does not read"));
    case 0x05: case 0x43: case 0x63: case 0x8B: case 0x8E: case 0xCB:
        s.format = TableFormat::DBase4;
        break;
    case 0xF5: case 0xFB: s.format = TableFormat::FoxPro2; break;
    case 0x30: case 0x31: case 0x32: s.format = TableFormat::VisualFoxPro; break;
    default:
        notATable(fileName, QStringLiteral("unknown header byte 0x%1").arg(version, 2, 16, QLatin1Char('0')));
    }
    const quint32 count = le32(p + 4);
    const int headerLength = le16(p + 8);
    const int recordLength = le16(p + 10);
    // From here on the descriptor loop can index head up to headerLength without further tests.
    // The minimum of 33 is the prefix plus the terminator.
    if (headerLength < 33 || headerLength > fileSize || headerLength > head.size())
        notATable(fileName, QStringLiteral("invalid header length"));
    if (recordLength < 1)
        notATable(fileName, QStringLiteral("invalid record length"));
    // Done in 64 bits, as the product of a 32-bit count and a 16-bit length can exceed 32 bits.
    // Bytes after the last record are accepted.
    if (qint64(count) * recordLength > fileSize - headerLength)
        notATable(fileName, QStringLiteral("the file is shorter than its record count says"));
    s.structuralIndex = (quint8(p[28]) & 0x01) != 0;
    const int cp = codePage > 0 ? codePage : codePageFromMark(quint8(p[29]));
    s.codePage = cp == 0 ? 1252 : cp;
    const Codec names(s.codePage);
    s.headerLength = headerLength;
    s.recordLength = recordLength;
    const bool vfp = s.format == TableFormat::VisualFoxPro;
    // Only the dBase III and FoxPro 2 forms can have long text fields. dBase III is included
    // because tables of other programs without a memo carry the same version byte 0x03.
    const bool wideText = !vfp && s.format != TableFormat::DBase4 && !wideTextOverflows(p, headerLength, recordLength);
    int offset = 1;
    int bits = 0;
    bool terminated = false;
    // The bound asks for one byte only, because the terminator may be the last byte of the header:
    // at 128 in a header of 129. Whether a full descriptor fits is tested after the terminator.
    for (int d = 32; d + 1 <= headerLength; d += 32) {
        if (p[d] == 0x0D) {
            terminated = true;
            break;
        }
        if (d + 32 > headerLength)
            break;
        const char* fd = p + d;
        FieldDef f;
        f.name = descriptorName(fd, names);
        f.type = char(QChar(QLatin1Char(fd[11])).toUpper().toLatin1());
        f.width = quint8(fd[16]);
        f.decimals = quint8(fd[17]);
        const quint8 ff = quint8(fd[18]);
        if (f.type == 'C' && f.decimals > 0) {
            // Long character fields of FoxPro and Clipper keep the high byte
            // in the decimals; a spreadsheet's decimals of a text field are
            // just decimals (the record then holds the plain widths).
            if (wideText)
                f.width += 256 * f.decimals;
            f.decimals = 0;
        }
        if (f.width == 0 && f.type != 'C' && f.type != 'N' && f.type != 'F' && f.type != '0') {
            // Other programs write fields of no width: read as empty text.
            f.type = 'C';
            f.decimals = 0;
        }
        if (offset + f.width > 65536)
            notATable(fileName, QStringLiteral("field %1 has an invalid width").arg(f.name));
        if (f.type == '0') {
            // _NullFlags: the null and varying-length bits of the fields before it.
            s.nullFlagsOffset = offset;
            s.nullFlagsWidth = f.width;
            offset += f.width;
            // The flags take their place in the record, hence the advance of the offset, but they
            // do not become a field that callers would see.
            continue;
        }
        if (f.name.isEmpty())
            notATable(fileName, QStringLiteral("a field has no name"));
        switch (f.type) {
        case 'C': case 'N': case 'F': case 'D': case 'L': case 'M': case 'G': case 'I': case 'B': case 'Y':
        case 'T': case 'V': case 'Q': case 'W': case 'P': case '@': case '+': case 'O':
            break;
        default:
            notATable(fileName, QStringLiteral("field %1 has an unknown type").arg(f.name));
        }
        // Types of other dialects read as their nearest kind.
        if (f.type == 'P')
            f.type = 'G';
        if (f.type == '+')
            f.type = 'I';
        if (f.type == '@' || f.type == 'O') {
            // Noted before the next line replaces the type. Afterwards this flag is the only thing
            // that tells the big-endian number from a plain B.
            f.ordered = f.type == 'O';
            f.type = f.type == '@' ? 'T' : 'B';
            if (f.width != 8)
                notATable(fileName, QStringLiteral("field %1 has an invalid width").arg(f.name));
        }
        // Types with a binary or one-letter form are decoded with a fixed number of bytes, so
        // another width would make decodeField read into the neighbouring field.
        const auto fixed = [&](int w) {
            if (f.width != w)
                notATable(fileName, QStringLiteral("field %1 has an invalid width").arg(f.name));
        };
        switch (f.type) {
        case 'D':
            // Some writers give dates a wider field: the date is its first eight bytes.
            if (f.width < 8)
                fixed(8);
            break;
        case 'T': fixed(8); break;
        case 'I': fixed(4); break;
        case 'B': case 'Y': fixed(8); break;
        case 'L': fixed(1); break;
        case 'M': case 'G':
            if (f.width != 4 && f.width != 10)
                notATable(fileName, QStringLiteral("field %1 has an invalid width").arg(f.name));
            break;
        case 'W': fixed(4); break;
        default: break;
        }
        if (vfp) {
            f.nullable = (ff & 0x02) != 0;
            f.binary = (ff & 0x04) != 0;
            // The same order as in layout: first the length bit, then the null bit.
            if (f.type == 'V' || f.type == 'Q')
                f.varBit = bits++;
            if (f.nullable)
                f.nullBit = bits++;
        }
        f.offset = offset;
        offset += f.width;
        s.fields.append(f);
        if (s.fields.size() > 2048)
            notATable(fileName, QStringLiteral("too many fields"));
    }
    if (!terminated && s.fields.isEmpty())
        notATable(fileName, QStringLiteral("no field descriptors"));
    // Without the terminator the header length cuts the descriptors short,
    // and records would be read from inside the header.
    if (!terminated)
        notATable(fileName, QStringLiteral("the header is shorter than its field descriptors"));
    if (s.fields.isEmpty())
        notATable(fileName, QStringLiteral("no fields"));
    if (bits > 0 && (s.nullFlagsOffset < 0 || s.nullFlagsWidth * 8 < bits)) {
        // Null bits without room for them: treat the fields as not nullable.
        for (auto& f : s.fields) {
            // Without a length bit decodeField takes V and Q fields at their full width, and
            // without a null bit no field reads as null.
            f.nullBit = -1;
            f.varBit = -1;
            f.nullable = false;
        }
    }
    // Fields of 30 bytes need a record of 31; if the header says 30, the length becomes 31
    // provided the file is long enough for all its records at that size. A record longer than its
    // fields is kept as stated, the rest being unused bytes.
    if (offset > recordLength) {
        // Some writers count the record without its deleted flag: take the
        // fields' length when the file holds records of that length.
        if (headerLength + qint64(count) * offset > fileSize)
            notATable(fileName, QStringLiteral("fields are longer than the record"));
        s.recordLength = offset;
    }
    if (recordCount)
        *recordCount = count;
    return s;
}

// ---------------------------------------------------------------- codec

Codec::Codec(int codePage) : m_cp(codePage)
{
    // An empty m_name selects the built-in Windows-1252 conversion, and the other methods test
    // just that. For the remaining pages it holds the name given to Qt's converters.
    switch (codePage) {
    case 1252: case 0: m_cp = 1252; break;
    case 932: m_name = "Shift_JIS"; break;
    case 936: m_name = "GBK"; break;
    case 949: m_name = "windows-949"; break;
    case 950: m_name = "Big5"; break;
    default:
        if (codePage >= 1250 && codePage <= 1258)
            m_name = "windows-" + QByteArray::number(codePage);
        else
            m_name = "IBM" + QByteArray::number(codePage);
    }
    // Which converters exist depends on how Qt was built. A page it cannot convert is treated as
    // Windows-1252, so text still comes out and decode does not have to fail.
    if (!m_name.isEmpty() && !QStringDecoder(m_name.constData()).isValid())
        m_cp = 1252, m_name.clear();
}

namespace {

// Texts of 1 to 254 blanks, made once: a field of blanks (a quarter of the
// fields of a typical contact table) shares one of them instead of
// allocating its own.
struct Blanks {
    // Indexed by length. Entry 0 stays unused because decode handles lengths of zero and less
    // before it looks here.
    QString text[255];
    Blanks()
    {
        for (int n = 1; n < 255; ++n)
            text[n] = QString(n, u' ');
    }
};

bool allBlanks(const char* p, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        memcpy(&w, p + i, 8);
        if (w != 0x2020202020202020ull)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] != ' ')
            return false;
    return true;
}

} // namespace

// Two paths: Windows-1252 is converted here, one character for each byte, while other pages go
// through a new QStringDecoder on each call, where the text can have fewer characters than bytes.
QString Codec::decode(const char* p, int n) const
{
    if (m_name.isEmpty()) {
        if (n <= 0)
            return QString::fromLatin1(p, 0);
        // QString shares its data until one copy is changed, so handing out the prepared text
        // costs no allocation.
        if (n < 255 && allBlanks(p, n)) {
            static const Blanks blanks;
            return blanks.text[n];
        }
        QString s(n, Qt::Uninitialized);
        decodeInto(p, n, reinterpret_cast<char16_t*>(s.data()));
        return s;
    }
    QStringDecoder dec(m_name.constData());
    return dec.decode(QByteArrayView(p, n));
}

// Writes n characters to out, which must have room for them, and returns n. For a page that needs
// a converter it returns -1 and leaves out alone, so the caller has to use decode instead.
int Codec::decodeInto(const char* p, int n, char16_t* out) const
{
    if (!m_name.isEmpty())
        return -1;
    int i = 0;
#ifdef __SSE2__
    // Plain ASCII widened 16 bytes at a time.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // The mask has a bit for each byte from 0x80 up. At the first such group the wide loop
        // stops and the plain loop goes on from i, since those bytes may need the table.
        if (_mm_movemask_epi8(b))
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(b, zero));
    }
    // Then eight (most fields are short, or end in fewer than sixteen).
    if (i + 8 <= n) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
        if (!(_mm_movemask_epi8(b) & 0xFF)) {
            // Eight bytes become eight characters, that is 16 bytes, so this full store stays
            // within the n characters of out.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(b, zero));
            i += 8;
        }
    }
#endif
    for (; i < n; ++i) {
        const quint8 b = quint8(p[i]);
        // The mask picks 0x80 to 0x9F, where Windows-1252 differs from Latin-1: byte 0x93 is entry
        // 19, the opening quotation mark U+201C. Other bytes are their own character codes.
        out[i] = (b & 0xE0) == 0x80 ? kCp1252High[b - 0x80] : char16_t(b);
    }
    return n;
}

QByteArray Codec::encode(QStringView s) const
{
    QByteArray b;
    encodeAppend(s, b);
    return b;
}

namespace {
// Text in Windows-1252, a byte a character ('?' for what it lacks).
void encodeCp1252(QStringView s, char* p)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        char out = '?';
        // Characters U+0080 to U+009F are not copied, as their bytes mean something else in this
        // page. U+0152 is found at entry 12 and becomes 0x8C. A character outside the basic plane
        // is two units in a QString and gives two question marks.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            out = char(c);
        else
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == c) {
                    out = char(0x80 + k);
                    break;
                }
        p[i] = out;
    }
}
} // namespace

// Adds to what b already holds. In Windows-1252 it grows by exactly one byte for each UTF-16 unit,
// in other pages by whatever the converter returns.
void Codec::encodeAppend(QStringView s, QByteArray& b) const
{
    if (!m_name.isEmpty()) {
        QStringEncoder enc(m_name.constData());
        b.append(enc.encode(s));
        return;
    }
    const qsizetype at = b.size();
    b.resize(at + s.size());
    encodeCp1252(s, b.data() + at);
}

// ---------------------------------------------------------------- fields

bool fieldIsNull(const TableStructure& s, const FieldDef& f, const char* rec)
{
    if (f.nullBit < 0 || s.nullFlagsOffset < 0)
        return false;
    // Bit 10 is bit 2 of the second flag byte: 10 / 8 = 1 and 10 % 8 = 2.
    return (quint8(rec[s.nullFlagsOffset + f.nullBit / 8]) >> (f.nullBit % 8)) & 1;
}

// Does nothing for a bit of -1, so encodeField can call it for a field without a length or null
// bit and need not ask first.
static void setBit(const TableStructure& s, int bit, char* rec, bool on)
{
    if (bit < 0 || s.nullFlagsOffset < 0)
        return;
    char& b = rec[s.nullFlagsOffset + bit / 8];
    if (on)
        b = char(quint8(b) | (1u << (bit % 8)));
    else
        b = char(quint8(b) & ~(1u << (bit % 8)));
}

// Returns 0 for a field without a memo, which is also the answer for text that is not a number.
// Blanks and zero bytes are passed over wherever they stand. A number too large for a block comes
// back as 0xFFFFFFFF, which MemoFile::read refuses.
quint32 memoBlockOf(const TableStructure& s, const FieldDef& f, const char* rec)
{
    const char* p = rec + f.offset;
    if (f.width == 4)
        return le32(p);
    quint32 n = 0;
    for (int i = 0; i < f.width; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            // Tested before multiplying: 400000000 with one more digit is at most 4000000009 and
            // still fits 32 bits, so the product cannot wrap round to some other valid block.
            if (n > 400000000u)
                return 0xFFFFFFFFu;
            n = n * 10 + quint32(c - '0');
        } else if (c != ' ' && c != '\0') {
            return 0;
        }
    }
    return n;
}

// Block 0, no memo, is written as blanks in the text form and as zero bytes in the binary one. In
// a ten-byte field 37 becomes eight blanks and 37.
void setMemoBlock(const TableStructure& s, const FieldDef& f, char* rec, quint32 block)
{
    char* p = rec + f.offset;
    if (f.width == 4) {
        putLe32(p, block);
        return;
    }
    memset(p, ' ', size_t(f.width));
    if (block == 0)
        return;
    const QByteArray digits = QByteArray::number(block).rightJustified(f.width, ' ');
    memcpy(p, digits.constData(), size_t(qMin<qsizetype>(digits.size(), f.width)));
}

// Numbers as the fields hold them: blanks, a sign, digits and one point.
// Up to 15 digits are exact as an integer, and one division by an exact
// power of ten rounds as strtod does; anything else goes to strtod.
static double parseNumber(const char* p, int n, bool* blank)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    int i = 0;
    // Some records hold zero bytes where blanks belong, so both are trimmed. A field of nothing
    // else sets blank and counts as 0.
    while (i < n && (p[i] == ' ' || p[i] == '\0'))
        ++i;
    int end = n;
    while (end > i && (p[end - 1] == ' ' || p[end - 1] == '\0'))
        --end;
    *blank = i == end;
    if (i == end)
        return 0.0;
    bool negative = false;
    int k = i;
    if (p[k] == '-' || p[k] == '+')
        negative = p[k++] == '-';
    // Most fields: up to 15 digits with at most one point, read in one
    // tight loop; the same arithmetic as below, so the same result.
    if (k < end && end - k <= 16) {
        qint64 m = 0;
        int point = -1;
        int j = k;
        for (; j < end; ++j) {
            // Being unsigned, the difference wraps to a huge value for characters below 0, so the
            // one comparison with 9 covers both ends of the range.
            const unsigned d = unsigned(quint8(p[j])) - unsigned('0');
            if (d <= 9)
                m = m * 10 + d;
            else if ((p[j] == '.' || p[j] == ',') && point < 0)
                point = j;
            else
                break;
        }
        if (j == end && end - k - (point >= 0 ? 1 : 0) <= 15) {
            // For 12.50 the mantissa is 1250 and two digits follow the point, so it is 1250 / 100
            // = 12.5. A comma serves as a point as well.
            const double d = double(m) / kPow10[point < 0 ? 0 : end - point - 1];
            return negative ? -d : d;
        }
    }
    qint64 mantissa = 0;
    int digits = 0, fraction = -1;
    bool simple = k < end;
    for (; k < end && simple; ++k) {
        const char c = p[k];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            // Leading zeros do not use up the 15 digits, as the count starts with the first
            // nonzero one. The limit on the fraction keeps the index within the table of powers.
            if (mantissa > 0 && ++digits > 15)
                simple = false;
            if (fraction >= 0 && ++fraction > 22)
                simple = false;
        } else if ((c == '.' || c == ',') && fraction < 0) {
            fraction = 0;
        } else {
            simple = false;
        }
    }
    if (simple) {
        const double d = double(mantissa) / kPow10[qMax(0, fraction)];
        return negative ? -d : d;
    }
    char buf[64];
    int b = 0;
    for (int j = i; j < end && b < 63; ++j)
        buf[b++] = p[j] == ',' ? '.' : p[j];
    buf[b] = 0;
    char* stop = nullptr;
    const double d = strtod(buf, &stop);
    // Text that starts with no number, such as a field full of stars, reads as 0, and so do
    // infinities and NaN, which strtod accepts as words. A number followed by other text keeps its
    // value: 12abc is 12.
    if (stop == buf || !std::isfinite(d))
        return 0.0;
    return d;
}

double decodeDouble(const FieldDef& f, const char* p)
{
    double d;
    if (!f.ordered) {
        memcpy(&d, p, 8);
        return d;
    }
    // Big-endian, the sign bit set for numbers from +0 up and every bit
    // inverted below, so that the bytes sort as the numbers; no bytes at all
    // (a blank record) is 0.
    quint64 u = (quint64(be32(p)) << 32) | be32(p + 4);
    if (u == 0)
        return 0.0;
    // Undoes what encodeField does. 1.0 is 0x3FF0000000000000 and is stored as 0xBFF0000000000000;
    // -1.0 has the sign bit set and is stored inverted, as 0x400FFFFFFFFFFFFF, which sorts below
    // it.
    u = (u & 0x8000000000000000ull) ? (u & ~0x8000000000000000ull) : ~u;
    memcpy(&d, &u, 8);
    return d;
}

double decodeNumber(const char* p, int n)
{
    bool blank = false;
    return parseNumber(p, n, &blank);
}

// A day number of 0 means there is no date and gives an invalid QDate, which decodeField turns
// into the empty date.
QDate decodeDate(const char* p)
{
    const qint64 day = decodeDay(p);
    return day ? QDate::fromJulianDay(day) : QDate();
}

// Writes exactly eight digits, year, month and day, without a terminating NUL.
void formatDate(const QDate& date, char* out)
{
    // The Gregorian date of the Julian day by arithmetic (the inverse of
    // the decoding's), without the calendar's look-ups: every date written
    // to a record or handed to SQLite comes here.
    const qint64 z = date.toJulianDay() - 1721120; // days since 0000-03-01
    // C++ division rounds toward zero, so negative day numbers are shifted first to make this
    // round down. An era is 400 years, or 146097 days.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // The years here begin in March, which puts the leap day last. For 29 February 2024, day
    // 739250, era is 5, doe 8765, yoe 23 and doy 365; mp is then 11, giving day 29 and month 2,
    // and since January and February belong to the next calendar year, y is 23 + 2000 + 1 = 2024.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    int d = int(doy - (153 * mp + 2) / 5 + 1);
    int m = int(mp < 10 ? mp + 3 : mp - 9);
    int y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
    if (!inFourDigitYears(date))
        date.getDate(&y, &m, &d);
    const int parts[] = {y / 1000 % 10, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, d / 10, d % 10};
    for (int i = 0; i < 8; ++i)
        out[i] = char('0' + parts[i]);
}

// Here rec is the start of the record, with its deleted flag, not of the field. Memo fields come
// back as null because this function has no memo file; the caller gets the block from memoBlockOf.
Value decodeField(const TableStructure& s, const FieldDef& f, const char* rec, const Codec& codec)
{
    const Type t = Type(f.type);
    if (fieldIsNull(s, f, rec))
        return Value::null(t);
    const char* p = rec + f.offset;
    switch (f.type) {
    case 'C':
        // Latin-1 maps every byte to the character of the same number, so binary text survives the
        // way through a QString; encodeField uses toLatin1 for the way back.
        if (f.binary)
            return Value(QString::fromLatin1(p, f.width));
        return Value(codec.decode(p, f.width));
    case 'V': case 'Q': {
        int n = f.width;
        // With the bit set, the last byte of the field holds the length: abc in a field of 10 has
        // 3 in its tenth byte. With the bit clear the value fills the field. The minimum keeps a
        // damaged length byte from reading past the data.
        if (f.varBit >= 0 && ((quint8(rec[s.nullFlagsOffset + f.varBit / 8]) >> (f.varBit % 8)) & 1))
            n = qMin(int(quint8(p[f.width - 1])), f.width - 1);
        if (f.type == 'Q')
            return Value::blob(QByteArray(p, n), Type::Blob);
        return Value(f.binary ? QString::fromLatin1(p, n) : codec.decode(p, n), Type::Varchar);
    }
    case 'N': case 'F': {
        Value v(decodeNumber(p, f.width), t);
        // The decimals come from the field and not from the stored text, so 5 in a field with two
        // decimals is still shown with two.
        v.setDecimals(f.decimals);
        return v;
    }
    case 'D': {
        const QDate date = decodeDate(p);
        return date.isValid() ? Value(date) : Value::emptyDate();
    }
    case 'L':
        return Value(decodeLogical(p[0]));
    case 'I': {
        Value v(qint64(qint32(le32(p))));
        return v;
    }
    case 'B': {
        Value v(decodeDouble(f, p), Type::Double);
        v.setDecimals(f.decimals);
        return v;
    }
    case 'Y': {
        qint64 units;
        memcpy(&units, p, 8);
        Currency c;
        c.units = units;
        return Value(c);
    }
    case 'T': {
        const qint32 jd = qint32(le32(p));
        const qint32 ms = qint32(le32(p + 4));
        if (jd == 0 && ms == 0)
            return Value::emptyDateTime();
        const QDate date = QDate::fromJulianDay(jd);
        if (!date.isValid() || ms < 0 || ms >= 86400000 + 1000)
            return Value::emptyDateTime();
        // Writers store times a little off the full second, so this rounds: 43199999 ms is
        // 12:00:00. The upper limit stops the last half second of a day from becoming hour 24.
        const int secs = qMin((ms + 500) / 1000, 86399);
        return Value(makeDateTime(date, secs / 3600, (secs / 60) % 60, secs % 60));
    }
    default:
        return Value::null(t); // memo kinds are read by the table
    }
}

static QByteArray formatNumber(double d, int width, int decimals)
{
    // Whole numbers (most stored numbers, counters and keys among them)
    // without the general conversion: their digits, then the point and
    // zeros, exactly as it gives them.
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        char digits[24];
        const int n = int(std::to_chars(digits, digits + sizeof digits, qint64(d)).ptr - digits); // -0 is "0"
        // Decimals are given up one at a time until the number fits: 12345 in a field of width 7
        // with 2 decimals is too long as 12345.00 and is written as 12345.0.
        for (int dec = decimals; dec >= 0; --dec) {
            const int size = n + (dec > 0 ? dec + 1 : 0);
            if (size <= width) {
                QByteArray b(width, ' ');
                char* p = b.data() + (width - size);
                memcpy(p, digits, size_t(n));
                if (dec > 0) {
                    p[n] = '.';
                    memset(p + n + 1, '0', size_t(dec));
                }
                return b;
            }
            // In a field with decimals, whole digits that take up the full width are refused
            // rather than written without a point: 12345 does not go into width 5 with 2 decimals.
            if (dec == decimals && decimals > 0 && n >= width)
                break;
        }
        return QByteArray();
    }
    for (int dec = decimals; dec >= 0; --dec) {
        QByteArray b = QByteArray::number(d, 'f', dec);
        // A small negative number can round to zero and keep its sign: -0.004 with two decimals
        // gives -0.00. When the characters apart from the sign and the point are zeros, the sign
        // is dropped.
        if (b == "-0" || (b.startsWith("-0.") && b.count('0') == b.size() - 2))
            b.remove(0, 1);
        if (b.size() <= width)
            return b.rightJustified(width, ' ');
        if (dec == decimals && decimals > 0 && b.indexOf('.') >= 0 && b.indexOf('.') >= width)
            break;
    }
    return QByteArray(); // does not fit
}

// Writes one value into the record, the counterpart of decodeField. A value it refuses is refused
// before any byte of the record changes. On success the whole width of the field is filled, so
// nothing of the former value stays behind.
void encodeField(const TableStructure& s, const FieldDef& f, char* rec, const Value& v, const Codec& codec)
{
    char* p = rec + f.offset;
    if (v.isNull()) {
        if (f.nullBit < 0)
            throw Error(err::FieldNotNullable, f.name,
                        QStringLiteral("Field %1 does not accept null values.").arg(f.name));
        // The bit decides; the data bytes are filled as well so that the old value does not linger
        // in the file. The length bit of a V or Q field can stay as it is, since decodeField asks
        // for null first.
        setBit(s, f.nullBit, rec, true);
        if (f.type == 'C' || f.type == 'N' || f.type == 'F' || f.type == 'D' || f.type == 'L' || f.type == 'V')
            memset(p, ' ', size_t(f.width));
        else
            memset(p, 0, size_t(f.width));
        return;
    }
    const auto mismatch = [&]() {
        throw Error(err::DataTypeMismatch, f.name, QStringLiteral("Data type mismatch (%1).").arg(f.name));
    };
    switch (f.type) {
    case 'C': case 'V': case 'Q': {
        // One byte for each character makes it possible to cut the text to the field's width
        // before converting it. With multi-byte pages the width applies to the encoded bytes, so
        // those take the longer way below.
        if (f.type == 'C' && !f.binary && v.isText() && codec.decoderName().isEmpty()) {
            // A byte a character: straight into the field.
            const QString text = v.toString();
            const int n = int(qMin<qsizetype>(text.size(), f.width));
            encodeCp1252(QStringView(text).left(n), p);
            memset(p + n, ' ', size_t(f.width - n));
            break;
        }
        QByteArray b;
        // Binary values go in unconverted, whatever the field's code page.
        if (v.isBinary() || f.type == 'Q')
            b = v.toBytes();
        else if (v.isText())
            b = f.binary ? v.toString().toLatin1() : codec.encode(v.toString());
        else
            mismatch();
        if (f.type == 'C') {
            const int n = int(qMin<qsizetype>(b.size(), f.width));
            memcpy(p, b.constData(), size_t(n));
            memset(p + n, ' ', size_t(f.width - n));
        } else {
            const int n = int(qMin<qsizetype>(b.size(), f.width));
            memset(p, f.type == 'Q' ? 0 : ' ', size_t(f.width));
            memcpy(p, b.constData(), size_t(n));
            // A value shorter than the field leaves its last byte free, which takes the length and
            // must be written after the fill. A value of the full width has no such byte, and the
            // clear bit says so.
            if (n < f.width) {
                setBit(s, f.varBit, rec, true);
                p[f.width - 1] = char(n);
            } else {
                setBit(s, f.varBit, rec, false);
            }
        }
        break;
    }
    case 'N': case 'F': {
        if (!v.isNumeric())
            mismatch();
        // A number the field cannot show is refused: stars would read back as 0.
        const double d = v.toDouble();
        const QByteArray b = std::isfinite(d) ? formatNumber(d, f.width, f.decimals) : QByteArray();
        if (b.isEmpty())
            throw Error(err::NumericOverflow, f.name, QStringLiteral("Numeric overflow (%1).").arg(f.name));
        // formatNumber returns either nothing or exactly f.width bytes, so this copy covers the
        // field and does not read past the array.
        memcpy(p, b.constData(), size_t(f.width));
        break;
    }
    case 'D': {
        QDate d;
        if (v.isDate())
            d = v.toDate();
        else if (v.isDateTime())
            d = v.toDateTime().date();
        else
            mismatch();
        // A date that does not fit four digits of year, or none at all, is stored as blanks.
        if (!inFourDigitYears(d))
            memset(p, ' ', 8);
        else
            formatDate(d, p);
        // parse accepts date fields wider than eight bytes, and the bytes after the date must not
        // keep old content.
        if (f.width > 8)
            memset(p + 8, ' ', size_t(f.width - 8));
        break;
    }
    case 'T': {
        QDateTime dt;
        if (v.isDateTime())
            dt = v.toDateTime();
        else if (v.isDate())
            dt = v.toDate().isValid() ? makeDateTime(v.toDate(), 0, 0, 0) : QDateTime();
        else
            mismatch();
        if (!dt.isValid()) {
            // Eight zero bytes are what decodeField reads as the empty date and time.
            memset(p, 0, 8);
        } else {
            putLe32(p, quint32(qint32(dt.date().toJulianDay())));
            // Milliseconds are cut off, not rounded: 1999 is stored as 1000.
            putLe32(p + 4, quint32(dt.time().msecsSinceStartOfDay() / 1000 * 1000));
        }
        break;
    }
    case 'L':
        if (!v.isLogical())
            mismatch();
        p[0] = v.toBool() ? 'T' : 'F';
        break;
    case 'I': {
        if (!v.isNumeric())
            mismatch();
        const double d = v.toDouble();
        // Tested before rounding, because converting a number out of range to qint32 would yield a
        // different one. Halves round away from zero: 2.5 is stored as 3 and -2.5 as -3.
        if (d > 2147483647.0 || d < -2147483648.0)
            throw Error(err::NumericOverflow, f.name, QStringLiteral("Numeric overflow (%1).").arg(f.name));
        putLe32(p, quint32(qint32(std::llround(d))));
        break;
    }
    case 'B': {
        if (!v.isNumeric())
            mismatch();
        const double d = v.toDouble();
        if (f.ordered) {
            quint64 u;
            memcpy(&u, &d, 8);
            u = (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
            putBe32(p, quint32(u >> 32));
            putBe32(p + 4, quint32(u));
        } else {
            memcpy(p, &d, 8);
        }
        break;
    }
    case 'Y': {
        if (!v.isNumeric())
            mismatch();
        // A currency value keeps its integer units; going through a double could lose the last
        // digits of a large amount.
        const qint64 units = v.type() == Type::Currency ? v.toCurrency().units : Currency::fromDouble(v.toDouble()).units;
        memcpy(p, &units, 8);
        break;
    }
    default:
        mismatch();
    }
    // Reached only when a value was written, so a field that was null before stops being null.
    setBit(s, f.nullBit, rec, false);
}

// Makes the empty record a new one starts from. Blanks suit the text forms, and a blank first byte
// marks the record as not deleted; fields with a binary form are zeroed afterwards, as blanks
// would read as large numbers.
void blankRecord(const TableStructure& s, char* rec)
{
    memset(rec, ' ', size_t(s.recordLength));
    for (const auto& f : s.fields) {
        char* p = rec + f.offset;
        switch (f.type) {
        case 'I': case 'B': case 'Y': case 'T': case 'W': case 'Q':
            memset(p, 0, size_t(f.width));
            break;
        case 'M': case 'G':
            setMemoBlock(s, f, rec, 0);
            break;
        case 'V':
            p[f.width - 1] = 0;
            break;
        default: break;
        }
    }
    if (s.nullFlagsOffset >= 0) {
        // Zeroed before the bits are set, because the first memset filled the flags with blanks,
        // 0x20, and that has one bit set.
        memset(rec + s.nullFlagsOffset, 0, size_t(s.nullFlagsWidth));
        // A blank V/Q field has length 0; a blank nullable field is not null
        // (APPEND BLANK fills empty values).
        for (const auto& f : s.fields)
            if (f.varBit >= 0)
                setBit(s, f.varBit, rec, true);
    }
}

// ---------------------------------------------------------------- memo files

namespace {
bool preadAll(int fd, char* buf, qint64 n, qint64 off) { return fileio::readAt(fd, buf, n, off); }
bool pwriteAll(int fd, const char* buf, qint64 n, qint64 off) { return fileio::writeAt(fd, buf, n, off); }
} // namespace

MemoFile::~MemoFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Asks the system each time for a file. A failure counts as 0, which readHeader then reports as a
// missing header.
qint64 MemoFile::size() const
{
    if (m_fd < 0)
        return m_mem.size();
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return 0;
    return st.st_size;
}

// Asked to write but denied permission, it opens the file for reading and notes that, so memos can
// still be read and only write throws. If readHeader throws, the destructor closes the descriptor.
std::unique_ptr<MemoFile> MemoFile::open(const QString& path, Kind kind, bool readOnly)
{
    std::unique_ptr<MemoFile> m(new MemoFile);
    m->m_kind = kind;
    m->m_path = path;
    m->m_readOnly = readOnly;
    m->m_fd = ::open(QFile::encodeName(path).constData(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (m->m_fd < 0 && !readOnly && errno == EACCES) {
        m->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        m->m_readOnly = true;
    }
    if (m->m_fd < 0)
        memoInvalid(path, QStringLiteral("it cannot be opened"));
    m->readHeader();
    return m;
}

std::unique_ptr<MemoFile> MemoFile::create(const QString& path, Kind kind, int blockSize)
{
    std::unique_ptr<MemoFile> m(new MemoFile);
    m->m_kind = kind;
    m->m_path = path;
    // Written under a new name and renamed: whatever lies at the path (a
    // link included) is replaced, never written through.
    QString tmp;
    m->m_fd = fileio::createBeside(path, &tmp);
    if (m->m_fd < 0)
        throw Error(err::FileAccessDenied, path, QStringLiteral("Cannot create file \"%1\".").arg(path));
    m->m_blockSize = blockSize > 0 ? blockSize : (kind == FoxPro ? 64 : 512);
    // The first block after the 512-byte header, rounded up: 512 / 64 gives block 8, and blocks of
    // 1024 start at 1, leaving the rest of block 0 unused.
    m->m_nextFree = quint32((512 + m->m_blockSize - 1) / m->m_blockSize);
    if (kind == DBase3)
        m->m_nextFree = 1;
    // Until the rename succeeds the path itself is untouched, so on failure only the temporary
    // file has to go.
    try {
        m->writeHeader();
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
    if (!fileio::replaceWith(tmp, path)) {
        QFile::remove(tmp);
        throw Error(err::FileAccessDenied, path, QStringLiteral("Cannot create file \"%1\".").arg(path));
    }
    return m;
}

// Keeps the memos in m_mem. No descriptor is opened, and a negative m_fd is what makes the other
// methods use the array. The first 512 bytes stand in for the header, so block numbers mean the
// same as in a file.
std::unique_ptr<MemoFile> MemoFile::memory(Kind kind)
{
    std::unique_ptr<MemoFile> m(new MemoFile);
    m->m_kind = kind;
    m->m_blockSize = kind == FoxPro ? 64 : 512;
    m->m_nextFree = quint32(512 / m->m_blockSize);
    m->m_mem = QByteArray(512, '\0');
    return m;
}

void MemoFile::readHeader()
{
    char h[512];
    const qint64 sz = size();
    m_knownSize = sz;
    if (sz < 512 || !preadAll(m_fd, h, 512, 0))
        memoInvalid(m_path, QStringLiteral("the header is missing"));
    // FoxPro keeps its numbers big-endian and the block size in bytes 6 and 7. The dBase kinds are
    // little-endian, and only dBase IV states a block size.
    if (m_kind == FoxPro) {
        m_nextFree = be32(h);
        m_blockSize = int((quint8(h[6]) << 8) | quint8(h[7]));
        if (m_blockSize == 0)
            m_blockSize = 1; // some writers store 0 for one-byte blocks
    } else {
        m_nextFree = le32(h);
        m_blockSize = m_kind == DBase4 ? le16(h + 20) : 512;
        if (m_blockSize == 0)
            m_blockSize = 512;
    }
    if (m_blockSize < 1 || m_blockSize > 65535)
        memoInvalid(m_path, QStringLiteral("invalid block size"));
    // Writers may leave the last block short, never a whole block.
    m_cutShort = qint64(m_nextFree) * m_blockSize - sz >= m_blockSize;
    // A next-free pointer short of the file's end is repaired by using the end.
    const qint64 endBlock = (sz + m_blockSize - 1) / m_blockSize;
    // Otherwise the next write would go over existing memos. With blocks of 64 and a file of 1000
    // bytes the end is block 16, so a pointer of 10 becomes 16. The upper bound stays below
    // 0xFFFFFFFF, which stands for an invalid block.
    if (qint64(m_nextFree) * m_blockSize < 512 || qint64(m_nextFree) < endBlock)
        m_nextFree = quint32(qMin<qint64>(qMax<qint64>(endBlock, (512 + m_blockSize - 1) / m_blockSize), 0xFFFFFFFEu));
}

void MemoFile::writeHeader()
{
    char h[512];
    memset(h, 0, sizeof h);
    // The present header is read first and only the known fields are replaced, so bytes other
    // programs keep there survive.
    if (m_fd >= 0 && size() >= 512)
        preadAll(m_fd, h, 512, 0);
    if (m_kind == FoxPro) {
        putBe32(h, m_nextFree);
        h[6] = char((m_blockSize >> 8) & 0xff);
        h[7] = char(m_blockSize & 0xff);
    } else {
        putLe32(h, m_nextFree);
        if (m_kind == DBase4) {
            putLe16(h + 20, quint32(m_blockSize));
        } else {
            h[16] = 0x03; // dBase III version byte
        }
    }
    if (m_fd < 0) {
        memcpy(m_mem.data(), h, 512);
        return;
    }
    if (!pwriteAll(m_fd, h, 512, 0))
        throw Error(err::FileAccessDenied, m_path, QStringLiteral("Cannot write file \"%1\".").arg(m_path));
}

// Saves a system call for each memo: the size is asked for only when need, the end of the wanted
// bytes, lies beyond the last known one. The result can still be smaller than need, so the caller
// has to compare.
qint64 MemoFile::knownSize(qint64 need)
{
    if (m_fd < 0)
        return m_mem.size();
    if (need > m_knownSize)
        m_knownSize = size(); // another user may have added blocks since
    return m_knownSize;
}

// Returns the memo that starts at block. Block 0 means no memo and gives an empty array; a block
// or length that does not fit the file throws. isText may be null, and only FoxPro files can set
// it to false.
QByteArray MemoFile::read(quint32 block, bool* isText)
{
    if (isText)
        *isText = true;
    if (block == 0)
        return QByteArray();
    const qint64 start = qint64(block) * m_blockSize;
    qint64 sz = knownSize(start + 1);
    // The first 512 bytes are the memo file's header, never a memo.
    if (block == 0xFFFFFFFFu || start < 512 || start >= sz)
        memoInvalid(m_path, QStringLiteral("a memo lies outside the file"));
    // The branch for memory does not check its range, so each caller limits n to what lies before
    // sz.
    auto readAt = [&](char* buf, qint64 n, qint64 off) {
        if (m_fd < 0) {
            memcpy(buf, m_mem.constData() + off, size_t(n));
            return true;
        }
        return preadAll(m_fd, buf, n, off);
    };
    if (m_kind == DBase3) {
        // Text up to the end marker, read in chunks.
        // The first block first: most memos end in it.
        QByteArray out;
        qint64 off = start;
        char buf[4096];
        qint64 chunk = 512;
        for (;;) {
            // At the end of the known data the size is asked again, in case the file has grown. If
            // it has not, the text read so far is returned although no end marker came.
            if (off >= sz && (sz = knownSize(off + 1)) <= off)
                break;
            const qint64 n = qMin<qint64>(chunk, sz - off);
            chunk = sizeof buf;
            if (!readAt(buf, n, off))
                memoInvalid(m_path, QStringLiteral("read error"));
            const char* end = static_cast<const char*>(memchr(buf, 0x1A, size_t(n)));
            if (end) {
                out.append(buf, end - buf);
                return out;
            }
            out.append(buf, n);
            off += n;
        }
        return out;
    }
    // The block header and the start of the data in one read: most memos
    // are short.
    char first[512];
    if (sz - start < 8)
        sz = knownSize(start + 8);
    const qint64 got = qMin<qint64>(sizeof first, sz - start);
    if (got < 8 || !readAt(first, got, start))
        memoInvalid(m_path, QStringLiteral("a memo header lies outside the file"));
    const char* h = first;
    qint64 len;
    const qint64 dataStart = start + 8;
    if (m_kind == DBase4) {
        if (quint8(h[0]) != 0xFF || quint8(h[1]) != 0xFF)
            memoInvalid(m_path, QStringLiteral("a memo block has no header"));
        // dBase IV counts the eight header bytes in the length, so 108 means 100 bytes of data.
        // FoxPro counts the data alone.
        len = qint64(le32(h + 4)) - 8;
    } else {
        const quint32 type = be32(h);
        if (isText)
            *isText = type == 1;
        len = be32(h + 4);
    }
    if (len > sz - dataStart)
        sz = knownSize(dataStart + len);
    // A dBase IV length under 8 comes out negative. Testing against the file size before
    // allocating also keeps a damaged length from asking for gigabytes.
    if (len < 0 || len > sz - dataStart)
        memoInvalid(m_path, QStringLiteral("a memo runs past the end of the file"));
    QByteArray out(len, Qt::Uninitialized);
    // Of a memo of 1000 bytes the first read brought 504, after the header of 8; the second read
    // fetches the other 496.
    const qint64 have = qMin(len, got - 8);
    memcpy(out.data(), first + 8, size_t(have));
    if (len > have && !readAt(out.data() + have, len - have, dataStart + have))
        memoInvalid(m_path, QStringLiteral("read error"));
    return out;
}

// Adds the memo at the end and returns its block for the record, to be stored with setMemoBlock.
// An existing memo is not overwritten, so a changed one gets a new block and its old blocks stay
// unused. Empty data writes nothing and returns 0.
quint32 MemoFile::write(const QByteArray& data, bool isText)
{
    if (data.isEmpty())
        return 0;
    if (m_readOnly)
        throw Error(err::CannotUpdateCursor, m_path, QStringLiteral("The memo file is read-only."));
    QByteArray blockData;
    if (m_kind == DBase3) {
        blockData = data;
        blockData.replace('\x1A', ' '); // the end marker cannot be part of the text
        blockData.append("\x1A\x1A", 2);
    } else {
        blockData.resize(8);
        char* h = blockData.data();
        if (m_kind == DBase4) {
            h[0] = char(0xFF); h[1] = char(0xFF); h[2] = 0x08; h[3] = 0x00;
            // Includes the eight header bytes, which read takes off again.
            putLe32(h + 4, quint32(data.size() + 8));
        } else {
            putBe32(h, isText ? 1u : 0u);
            putBe32(h + 4, quint32(data.size()));
        }
        blockData.append(data);
        if (m_kind == DBase4)
            blockData.append('\x1F'); // readers that ignore the length stop here
    }
    // Whole blocks are written, padded with zeros: 100 bytes in a FoxPro file with blocks of 64
    // make 108 with the header, so 2 blocks or 128 bytes, and the next memo starts two blocks on.
    const qint64 blocks = (blockData.size() + m_blockSize - 1) / m_blockSize;
    // Keeps the pointer within 32 bits and away from 0xFFFFFFFF, which read refuses as a block.
    if (qint64(m_nextFree) + blocks > 0xFFFFFFF0LL)
        throw Error(err::MemoFileInvalid, m_path, QStringLiteral("The memo file is full."));
    blockData.append(QByteArray(blocks * m_blockSize - blockData.size(), '\0'));
    const quint32 block = m_nextFree;
    const qint64 off = qint64(block) * m_blockSize;
    if (m_fd < 0) {
        if (m_mem.size() < off + blockData.size())
            m_mem.resize(off + blockData.size(), '\0');
        memcpy(m_mem.data() + off, blockData.constData(), size_t(blockData.size()));
    } else if (!pwriteAll(m_fd, blockData.constData(), blockData.size(), off)) {
        throw Error(err::FileAccessDenied, m_path, QStringLiteral("Cannot write file \"%1\".").arg(m_path));
    }
    // Data first, then the pointer: a crash leaves unused blocks, never a
    // pointer into missing data.
    m_nextFree = quint32(block + blocks);
    writeHeader();
    return block;
}

// Drops all memos and starts again after the header. Block numbers still held in records are
// invalid afterwards, so the caller has to blank or rewrite those fields.
void MemoFile::clear()
{
    m_nextFree = quint32((512 + m_blockSize - 1) / m_blockSize);
    if (m_kind == DBase3)
        m_nextFree = 1;
    if (m_fd < 0)
        m_mem.resize(512);
    writeHeader();
    // knownSize only asks again when more is needed than it knows, so it would not notice by
    // itself that the file has become shorter.
    m_knownSize = 0; // asked again at the next read
    if (m_fd >= 0 && ::ftruncate(m_fd, qMax<qint64>(512, qint64(m_nextFree) * m_blockSize)) != 0)
        throw Error(err::FileAccessDenied, m_path, QStringLiteral("Cannot write file \"%1\".").arg(m_path));
}

// Asks the system to bring written data to the disk; memos kept in memory need nothing.
void MemoFile::flush()
{
    if (m_fd >= 0)
        ::fdatasync(m_fd);
}

} // namespace xb
