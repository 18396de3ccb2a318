/*
 * Creates a users table or adds a user to an existing one. Both public functions get a table
 * handle, pass it to one shared helper that writes the row, and close the table. The password is
 * enciphered with the padded user name as its key, so the stored name and the cipher have to come
 * from the same padded text.
 */
#include "tools/sampleusers.h"

#include "platform/runtime/cp1252.h"
#include "platform/table/table.h"
#include "twcommon/twutility.h"

namespace sampledb {

namespace {

void appendUser(const xb::TablePtr& t, const QString& name, const QString& password, bool supervisor, int id)
{
    const int recno = t->appendBlank();
    const QString padded = name.toUpper().leftJustified(10, u' ', true);
    // USERNAME has to be stored before the record is read back below, because the whole record is
    // written again from that copy.
    t->setValue(recno, t->fieldIndex(u"USERNAME"), xb::Value(padded));
    // The program keeps even an empty password enciphered (keyed by the
    // padded name); the cipher's characters are the column's raw bytes.
    const xb::FieldDef& pw = t->fields()[t->fieldIndex(u"PASSWORD")];
    const QString cipher = TWEncrypt(password.toUpper().leftJustified(pw.width, u' ', true), padded);
    QByteArray rec = t->record(recno);
    QByteArray bytes(pw.width, ' ');
    // Stops at the shorter of column and cipher; bytes not reached keep the blank they were filled
    // with.
    for (int k = 0; k < pw.width && k < cipher.size(); ++k)
        bytes[k] = char(xb::cp1252Code(cipher[k]));
    rec.replace(pw.offset, pw.width, bytes);
    t->writeRecord(recno, rec);
    // Set after writeRecord, which would otherwise put back the bytes read before these two values
    // existed.
    t->setValue(recno, t->fieldIndex(u"SUPERVISOR"), xb::Value(supervisor));
    t->setValue(recno, t->fieldIndex(u"ID"), xb::Value(double(id)));
}

} // namespace

void writeSampleUsers(const QString& path, const QString& name)
{
    xb::TablePtr t = xb::Table::create(path, {xb::FieldDef("USERNAME", 'C', 10), xb::FieldDef("FIRSTNAME", 'C', 15),
                                              xb::FieldDef("LASTNAME", 'C', 25), xb::FieldDef("PASSWORD", 'C', 20),
                                              xb::FieldDef("SUPERVISOR", 'L', 1), xb::FieldDef("ID", 'N', 10),
                                              xb::FieldDef("ADVANCED", 'L', 1)});
    appendUser(t, name, QString(), true, 1);
    t->close();
}

void addSampleUser(const QString& path, const QString& name, const QString& password, bool supervisor, int id)
{
    xb::TablePtr t = xb::Table::open(path, xb::OpenMode::Exclusive);
    appendUser(t, name, password, supervisor, id);
    t->close();
}

} // namespace sampledb
