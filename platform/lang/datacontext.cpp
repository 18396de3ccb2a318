/*
 * Gives the data interface its neutral answers and holds the one installed context. Queries answer
 * as if no table were open: field look-ups give -1, area 1 is current, and the record pointer is
 * at both ends of an empty table. Operations that need a table or a command engine raise errors
 * instead, except setFound(), which does nothing. The installed context is a plain global pointer
 * without ownership, so whoever installs one must replace or clear it before destroying it.
 */
#include "platform/lang/datacontext.h"

#include "platform/runtime/error.h"

namespace xb {

namespace {
DataContext* g_context = nullptr;
}

DataContext::~DataContext() = default;

int DataContext::findField(QStringView, QStringView) { return -1; }
Value DataContext::fieldValue(int) { return Value::null(); }
quint64 DataContext::generation() const { return 0; }
bool DataContext::fieldAscii(int, QByteArrayView*) { return false; }
bool DataContext::fieldDate(int, QDate*) { return false; }
bool DataContext::fieldText(int, QStringView*) { return false; }
int DataContext::currentArea() const { return 1; }
int DataContext::areaOf(QStringView) const { return 0; }
QString DataContext::aliasOf(int) const { return QString(); }
int DataContext::freeArea() const { return 1; }
int DataContext::recNo(int) const { return 0; }
int DataContext::recCount(int) const { return 0; }
bool DataContext::isEof(int) const { return true; }
bool DataContext::isBof(int) const { return true; }
bool DataContext::isDeleted(int) const { return false; }
bool DataContext::found(int) const { return false; }
int DataContext::fieldCount(int) const { return 0; }
QString DataContext::fieldName(int, int) const { return QString(); }
QString DataContext::dbf(int) const { return QString(); }
QString DataContext::order(int) const { return QString(); }
bool DataContext::seek(const Value&, int, const QString&) { throw Error(err::TableNotOpen); }
void DataContext::select(int) { throw Error(err::TableNotOpen); }
void DataContext::setFieldValue(int, QStringView, const Value&) { throw Error(err::TableNotOpen); }
void DataContext::go(int, int) { throw Error(err::TableNotOpen); }
void DataContext::goRecord(int area, const Value& recno)
{
    // An engine without buffered records: positive numbers only, which go()
    // takes as they are.
    constexpr int recordOutOfRange = 5;
    const double n = recno.toDouble();
    // The range test is negated so that NaN, which fails both comparisons, is refused before the
    // integer cast; 2.9 passes and goes to record 2.
    if (!(n >= 1 && n <= 2147483647.0))
        throw Error(recordOutOfRange, QString(), QStringLiteral("Record is out of range."));
    go(area, int(n));
}
void DataContext::skip(int, int) { throw Error(err::TableNotOpen); }
void DataContext::setFound(int, bool) {}
void DataContext::command(const Command& c) { throw Error(err::SyntaxError, c.verb); }

DataContext* dataContext() { return g_context; }
void setDataContext(DataContext* c) { g_context = c; }

} // namespace xb
