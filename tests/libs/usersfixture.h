#pragma once
#include "platform/runtime/cp1252.h"
// A users table made row by row in a private folder, as another copy of the
// program (or an older one) would have written it.

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "tests/support/testsupport.h"
#include "twcommon/twutility.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace twtest {

struct UserRow {
    QString name;
    QString password;
    bool supervisor = false;
    int id = 0;
    bool deleted = false;
    bool advanced = false;
};

inline QList<xb::FieldDef> usersColumns(bool withId = true, bool withAdvanced = false)
{
    QList<xb::FieldDef> f = {xb::FieldDef("USERNAME", 'C', 10), xb::FieldDef("FIRSTNAME", 'C', 15),
                             xb::FieldDef("LASTNAME", 'C', 25), xb::FieldDef("PASSWORD", 'C', 20),
                             xb::FieldDef("SUPERVISOR", 'L', 1)};
    if (withId)
        f.append(xb::FieldDef("ID", 'N', 10));
    if (withAdvanced)
        f.append(xb::FieldDef("ADVANCED", 'L', 1));
    return f;
}

// Writes the rows; the password enciphered as the program stores it.
inline void writeUsers(const QString& path, const QList<UserRow>& rows, const QList<xb::FieldDef>& columns,
                       int codePage = 1252)
{
    xb::TablePtr t = xb::Table::create(path, columns, xb::TableFormat::VisualFoxPro, codePage);
    for (const UserRow& r : rows) {
        const int recno = t->appendBlank();
        const QString padded = r.name.leftJustified(10, u' ', true);
        t->setValue(recno, t->fieldIndex(u"USERNAME"), xb::Value(padded));
        // The cipher's characters are Windows-1252 characters of the column's
        // bytes. Another program's table may have no such column.
        if (const int column = t->fieldIndex(u"PASSWORD"); column >= 0) {
            const xb::FieldDef& pw = t->fields()[column];
            QByteArray rec = t->record(recno);
            const QString cipher = TWEncrypt(r.password.leftJustified(pw.width, u' '), padded);
            QByteArray bytes(pw.width, ' ');
            for (int k = 0; k < pw.width && k < cipher.size(); ++k)
                bytes[k] = char(xb::cp1252Code(cipher[k]));
            rec.replace(pw.offset, pw.width, bytes);
            t->writeRecord(recno, rec);
        }
        t->setValue(recno, t->fieldIndex(u"SUPERVISOR"), xb::Value(r.supervisor));
        if (t->fieldIndex(u"ID") >= 0)
            t->setValue(recno, t->fieldIndex(u"ID"), xb::Value(double(r.id)));
        if (t->fieldIndex(u"ADVANCED") >= 0)
            t->setValue(recno, t->fieldIndex(u"ADVANCED"), xb::Value(r.advanced));
        if (r.deleted)
            t->setDeleted(recno, true);
    }
    t->close();
}

// The rows as the table holds them now: (trimmed name, deleted).
inline QList<std::pair<QString, bool>> storedUsers(const QString& path)
{
    QList<std::pair<QString, bool>> rows;
    xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
    for (int r = 1; r <= t->recordCount(); ++r)
        rows.append({t->value(r, u"USERNAME").toString().trimmed(), t->isDeleted(r)});
    return rows;
}

class UsersFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
        xb::reg::reload();
        xb::setProgramFolder(dir.path());
        table = dir.filePath("USERS.DBF");
    }
    void TearDown() override { xb::currentSession().closeAll(); }

    // A users object of the class on the table of this folder (without a
    // security table unless asked for).
    template <class T>
    xb::Ref<T> makeUsers(bool withSecurity = false)
    {
        xb::Ref<T> u = xb::create<T>();
        if (!withSecurity)
            u->m_cSecurityTable.clear();
        u->Init(xb::Value(QString()), xb::Value(dir.path()));
        return u;
    }

    QTemporaryDir dir;
    QString table;
};

} // namespace twtest
