/*
 * Supplies what report writers share: encoding text into bytes, writing a file that takes the old
 * one's place once every step has succeeded, running totals, and choosing the cursor columns and
 * rows that go out. An exporting writer enters at CreateFile, which builds the field list on the
 * current work area and then hands over to PerformOutput, all inside guarded(). The stream
 * collects bytes in a buffer and keeps its first failure, which fileFailed turns into a message.
 * The row filter set along with the field list stays on the work area until ReleaseMembers lifts
 * it.
 */
#include "twreports/twroutput.h"

#include "platform/runtime/userstop.h"

#include "twreports/twrfields.h"

#include "twcommon/twbase.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"

#include <QDate>

#include <cerrno>

using xb::Value;

XB_REGISTER_CLASS(TWROutput, "twreports");
XB_REGISTER_CLASS(TWROutputCopyTo, "twreports");

// --- encoder -------------------------------------------------------------------------------

void TWROutputEncoder::append(QByteArray& out, QStringView text)
{
    // This path counts nothing, so replaced() stays 0 for a UTF-8 encoder.
    if (m_utf8) {
        out += text.toUtf8();
        return;
    }
    // Each UTF-16 unit gives at most one byte, so the output grows once by text.size() and is
    // filled through a raw pointer. Nothing in the loop may resize the array, or the pointer would
    // dangle.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* p = out.data() + start;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            *p++ = char(c.unicode());
            continue;
        }
        const int code = xb::cp1252Code(c);
        if (code >= 0) {
            *p++ = char(code);
            continue;
        }
        *p++ = '?';
        ++m_replaced;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i; // one character in two halves
    }
    // Cuts off what surrogate pairs left over: "a", an emoji and "b" are 4 units but are written
    // as "a?b", so 3 bytes stay and one replacement is counted.
    out.resize(p - out.data());
}

// --- stream --------------------------------------------------------------------------------

bool TWROutputStream::open(const QString& path)
{
    // The bytes go to a work path; the file at the real path is not replaced before close()
    // commits.
    m_out = std::make_unique<xb::FileReplacement>(path);
    if (!m_out->isValid()) {
        m_failed = true;
        m_denied = m_out->accessDenied();
        m_reason = m_out->errorString();
        return false;
    }
    m_file.setFileName(m_out->workPath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail();
        return false;
    }
    return true;
}

// Keeps the first failure, since later ones are often just its consequences. The system's errno is
// looked at beside the QFile error, so a read-only file system counts as denied too.
void TWROutputStream::fail()
{
    if (m_failed)
        return;
    m_failed = true;
    m_denied = m_file.error() == QFileDevice::PermissionsError || errno == EACCES || errno == EPERM
               || errno == EROFS;
    m_reason = m_file.errorString();
    m_buffer.clear();
}

void TWROutputStream::flush()
{
    if (m_failed || m_buffer.isEmpty()) {
        m_buffer.clear();
        return;
    }
    // QFile has a buffer of its own; flushing it here brings a full disk to light now and not at
    // some later write.
    if (m_file.write(m_buffer) != m_buffer.size() || !m_file.flush())
        fail();
    m_buffer.clear();
}

void TWROutputStream::write(const QByteArray& bytes)
{
    if (m_failed)
        return;
    // A run the user stops writes no more; the file stays as it was.
    if (xb::userstop::poll()) {
        // The denied flag stays as it was, so for a stop fileFailed builds its message from this
        // reason and not from the "open in another program" text. Marking the stream failed also
        // keeps close() from committing.
        m_failed = true;
        m_reason = QStringLiteral("The run was stopped.");
        m_buffer.clear();
        return;
    }
    m_buffer += bytes;
    flushIfFull();
}

// The order matters: the last buffered bytes go out, the work file is closed, and then it is
// committed. A failure at any step skips the commit.
bool TWROutputStream::close()
{
    flush();
    if (m_file.isOpen()) {
        // Cleared so that fail() cannot take an old error number for a refusal by this close.
        errno = 0;
        m_file.close();
        if (!m_failed && m_file.error() != QFileDevice::NoError)
            fail();
    }
    if (m_out && !m_failed && !m_out->commit()) {
        m_failed = true;
        m_denied = m_out->accessDenied();
        m_reason = m_out->errorString();
    }
    m_out.reset(); // a work file not committed goes with it
    return !m_failed;
}

// Gives up the output without committing, so the target is not replaced. The work file is closed
// before its owner is dropped.
void TWROutputStream::discard()
{
    m_buffer.clear();
    if (m_file.isOpen())
        m_file.close();
    m_out.reset();
}

// --- totals --------------------------------------------------------------------------------

namespace {

// -1, 0 or 1; values of different kinds compare as their text.
int compareValues(const Value& a, const Value& b)
{
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() < b.toDouble() ? -1 : a.toDouble() > b.toDouble() ? 1 : 0;
    if (a.isDate() && b.isDate())
        return a.toDate() < b.toDate() ? -1 : a.toDate() > b.toDate() ? 1 : 0;
    if (a.isDateTime() && b.isDateTime())
        return a.toDateTime() < b.toDateTime() ? -1 : a.toDateTime() > b.toDateTime() ? 1 : 0;
    // The comparison may give any negative or positive number here; add() tests just the sign.
    return a.toString().compare(b.toString());
}

} // namespace

// Only the first letter counts, whatever its case: " sum" becomes S, and a blank type becomes N.
TWROutputTotal::TWROutputTotal(const QString& totalType)
    : m_type(totalType.trimmed().isEmpty() ? u'N' : totalType.trimmed().at(0).toUpper())
{
}

void TWROutputTotal::reset()
{
    m_sum = 0;
    m_count = 0;
    m_extreme = Value::null();
}

void TWROutputTotal::add(const Value& v)
{
    // Nulls take no part, so they neither raise the count nor pull an average down.
    if (v.isNull())
        return;
    // Counts values of any kind, so a count total also works on text and dates.
    ++m_count;
    if (v.isNumeric())
        m_sum += v.toDouble();
    // The first value is taken as it is: for a lowest total 5, 3, 8 gives 5, 3, 3, and for
    // all-positive values a start from zero would wrongly win.
    if (m_type == u'L' || m_type == u'H') {
        const bool first = m_extreme.isNull();
        const int c = first ? 0 : compareValues(v, m_extreme);
        if (first || (m_type == u'L' ? c < 0 : c > 0))
            m_extreme = v;
    }
}

// Merges rows that are totals themselves. Averages of 10 over 2 records and 40 over 1 record add
// up to 60 over 3, giving 20, where a plain average of the two rows would say 25. Counts of 2 and
// 1 give 3 and not 2 rows. Sums, lowest and highest values go through add() unchanged.
void TWROutputTotal::addSummarised(const Value& v, qint64 records)
{
    if (v.isNull())
        return;
    if (m_type == u'C') {
        m_count += v.isNumeric() ? qint64(v.toDouble()) : 0;
    } else if (m_type == u'A') {
        m_count += records;
        if (v.isNumeric())
            m_sum += v.toDouble() * double(records);
    } else {
        add(v);
    }
}

Value TWROutputTotal::value() const
{
    switch (m_type.unicode()) {
    case u'S': return Value(m_sum);
    // With nothing counted the average is 0, which avoids a division by zero.
    case u'A': return Value(m_count ? m_sum / double(m_count) : 0.0);
    case u'C': return Value(double(m_count));
    case u'L': case u'H': return m_extreme;
    default: return Value(0.0);
    }
}

// --- TWROutput -----------------------------------------------------------------------------

TWROutput::TWROutput(QObject* parent) : TWRCustom(parent), m_dReportDate(QDate::currentDate()) {}

QString TWROutput::resourceText(const QString& id, const QString& english)
{
    return TWLocalizedText(id, english);
}

// Gives one upper-case letter, or an empty text when both types are blank; writtenType relies on
// that before it reads the first character.
QString TWROutput::outputType(const TWRField* f)
{
    const QString t = f->m_cOutputType.trimmed();
    return (t.isEmpty() ? f->get_cFieldType().trimmed() : t).left(1).toUpper();
}

namespace {

// Text, number, date, date-time, logical or picture.
QChar kindOf(QChar type)
{
    switch (type.toUpper().unicode()) {
    case u'C': case u'M': case u'V': return u'C';
    case u'N': case u'F': case u'I': case u'B': case u'Y': return u'N';
    case u'G': case u'W': case u'Q': return u'G';
    default: return type.toUpper();
    }
}

} // namespace

QString TWROutput::writtenType(const TWRField* f, const xb::WorkArea& cursor)
{
    const QString declared = outputType(f);
    if (!cursor.isUsed())
        return declared;
    const int i = cursor.table()->fieldIndex(f->m_cCursorFieldName.trimmed());
    if (i < 0)
        return declared;
    const QChar held = QChar::fromLatin1(cursor.table()->fields().at(i).type);
    return declared.isEmpty() || kindOf(held) != kindOf(declared.at(0)) ? QString(held) : declared;
}

QList<TWRField*> TWROutput::reportFields() const
{
    QList<TWRField*> out;
    auto* c = qobject_cast<TWRFieldCollection*>(m_oFieldsCollection.toObject());
    if (!c)
        return out;
    // The collection counts from 1. Items that are not fields are passed over.
    for (int i = 1; i <= c->Count(); ++i)
        if (auto* f = qobject_cast<TWRField*>(c->Item(Value(i)).toObject()))
            out.append(f);
    return out;
}

namespace {

// A text as a literal of the expression language, whatever it holds.
QString literal(const QString& text)
{
    // Takes the first pair of delimiters the text does not contain, as literals have no escape
    // sign. A text with both kinds of quotes goes into square brackets; one holding ", ' and [
    // becomes CHR(34)+CHR(39)+CHR(91).
    if (!text.contains(u'"'))
        return u'"' + text + u'"';
    if (!text.contains(u'\''))
        return u'\'' + text + u'\'';
    if (!text.contains(u'[') && !text.contains(u']'))
        return u'[' + text + u']';
    QStringList parts;
    for (const QChar c : text)
        parts << QStringLiteral("CHR(%1)").arg(c.unicode());
    return parts.join(u'+');
}

} // namespace

// Expects the report's cursor to be the current work area, because the filter is set there.
void TWROutput::CreateFieldList()
{
    QStringList names;
    QString columnField;
    QStringList rowConditions;
    bool countWanted = false;
    const QString subtotal = resourceText(QStringLiteral("STR_SUBTOTAL"), QStringLiteral("Subtotal"));
    for (TWRField* f : reportFields()) {
        const QString type = outputType(f);
        // A column skipped here also adds no condition to the row filter and cannot ask for
        // GROUPCOUNT.
        if (f->m_nCursorStatus <= 0 || f->m_nWidth <= 0 || type == u"G" || (type == u"M" && !m_lIncludeMemoFields))
            continue;
        names << f->m_cCursorFieldName.trimmed();
        if (f->m_nGroup == 3)
            columnField = f->m_cCursorFieldName.trimmed();
        // The $ operator tests whether the left text occurs within the right one, so a row passes
        // when its cell does not contain the subtotal word.
        if (f->m_nGroup == 2)
            rowConditions << QStringLiteral("NOT %1 $ %2").arg(literal(subtotal), f->m_cCursorFieldName.trimmed());
        if (f->m_nGroup > 0 && f->m_lGroupCount && m_lSummary)
            countWanted = true;
    }
    // Added once and last, however many group columns ask for it.
    if (countWanted)
        names << QStringLiteral("GROUPCOUNT");
    m_cFields = names.join(u',');

    xb::DataSession& s = xb::currentSession();
    xb::WorkArea& a = s.current();
    // A cursor without _SORT has no total rows to hide and keeps whatever filter it has.
    if (!a.isUsed() || a.table()->fieldIndex(u"_SORT") < 0)
        return;
    QStringList conditions{QStringLiteral("_SORT = \"1\"")};
    if (a.table()->fieldIndex(u"_ROLE") >= 0) {
        // Each record says what it is: a data row whose text is blank or
        // begins like the totals or subtotal words keeps its cells.
        conditions = QStringList{QStringLiteral("_ROLE = \"D\"")};
    } else {
        if (!columnField.isEmpty()) {
            const QString totals = resourceText(QStringLiteral("STR_TOTALS"), QStringLiteral("Totals"));
            // With the word "Totals" and a column field MONTH this gives NOT LEFT(MONTH, 6) ==
            // "Totals", which hides rows whose cell begins with that word.
            conditions << QStringLiteral("NOT LEFT(%1, %2) == %3").arg(columnField).arg(totals.size()).arg(literal(totals));
        }
        conditions << rowConditions;
    }
    a.setFilter(conditions.join(QStringLiteral(" AND ")));
    // The current record may now be hidden, so reading starts at the first one that passes.
    a.goTop();
    // Area and session are both kept, as another work area or session may be current when
    // ReleaseMembers runs.
    m_filteredArea = a.number();
    m_filteredSession = s.id();
}

void TWROutput::ReleaseMembers()
{
    m_oFieldsCollection = Value::null();
    if (m_filteredArea > 0) {
        try {
            if (xb::WorkArea* a = xb::dataSession(m_filteredSession).areaIfUsed(m_filteredArea))
                a->setFilter(QString());
        } catch (const xb::Error&) {
            // The session is gone, and the filter with it.
        }
        // Zero marks the filter as lifted, so a second call leaves a later user of that area
        // alone.
        m_filteredArea = 0;
    }
    TWRCustom::ReleaseMembers();
}

QString TWROutput::deniedText()
{
    return resourceText(QStringLiteral("ERR_FILE_EXPORT_DENIED"),
                        QStringLiteral("The file cannot be written. It may be open in another program."));
}

// The result is always false, so a caller can return it directly as its failed step. A reason that
// already contains the file name is shown as it is, without naming the file twice.
bool TWROutput::fileFailed(const QString& reason, bool denied)
{
    // "Open in another program" only fits a refused file; any other
    // failure (a full disk, a missing folder) is told as the system says it.
    QString text = denied || reason.isEmpty()                                     ? deniedText()
                   : m_cOutputFileName.isEmpty() || reason.contains(m_cOutputFileName) ? reason
                   : QStringLiteral("The file %1 cannot be written: %2").arg(m_cOutputFileName, reason);
    if (denied && !reason.isEmpty())
        text += QStringLiteral("\r\n") + reason;
    Warning(text);
    return false;
}

// The step's own false passes through without a message from here, so a step that fails that way
// must tell the user itself.
bool TWROutput::guarded(const std::function<bool()>& step)
{
    constexpr int kFileAccessDenied = 1705;
    try {
        return step();
    } catch (const xb::Error& e) {
        if (e.number() == kFileAccessDenied)
            return fileFailed(QString(), true);
        Warning(e.message());
        return false;
    }
}

bool TWROutput::fileFailed(const TWROutputStream& s)
{
    return fileFailed(s.reason(), s.accessDenied());
}

void TWROutput::noteReplaced(qint64 count)
{
    // Set even for zero, so the count of an earlier file does not linger.
    m_nReplacedCharacters = double(count);
    if (count == 0)
        return;
    if (QObject* logger = TWPublicObject(QStringLiteral("oLogger")))
        xb::tryCallMethod(logger, u"LogMilestone",
                          {Value(QStringLiteral("%1: %2 characters the file cannot hold were written as \"?\"")
                                     .arg(m_cOutputFileName)
                                     .arg(count))});
}

// --- TWROutputCopyTo -----------------------------------------------------------------------

xb::WorkArea& TWROutputCopyTo::source()
{
    return xb::currentSession().current();
}

QStringList TWROutputCopyTo::fieldNames() const
{
    // Splitting an empty text would give a list with one empty name, hence the separate case.
    return m_cFields.isEmpty() ? QStringList() : m_cFields.split(u',');
}

bool TWROutputCopyTo::CreateFile()
{
    return guarded([this] {
        // Must come first: PerformOutput finds cFields filled and the total rows already hidden.
        CreateFieldList();
        return PerformOutput();
    });
}
