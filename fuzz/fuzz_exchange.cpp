// Report exchange files come from other installations and from mail: any
// bytes either add exactly one report or add nothing, and an import writes
// no file but a layout (with a layout extension) beside the reports table,
// never one that was there before.

#include "fuzzsupport.h"

#include "twreports/twrexchange.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString root = fuzzsupport::scratchFolder("fuzz_exchange");
    const QString folder = root + QStringLiteral("/reports");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString table = folder + QStringLiteral("/Reports.dbf");
    xb::Table::create(table, twreportstable::fields())->close();
    fuzzsupport::writeFile(folder + QStringLiteral("/USERS.DBF"), "users");
    const QString input = root + QStringLiteral("/input.twq");
    fuzzsupport::writeFile(input, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringList existing = QDir(folder).entryList(QDir::Files);
    const QSet<QString> before(existing.begin(), existing.end());

    bool added = false;
    {
        auto importer = xb::create<TWRImport>();
        importer->m_cReportsTable = table;
        added = importer->Import(input);
    }
    xb::currentSession().closeAll();

    const xb::TablePtr t = xb::Table::open(table, xb::OpenMode::ReadOnly);
    if (t->recordCount() != (added ? 1 : 0))
        __builtin_trap();
    t->close();
    int layouts = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (before.contains(name))
            continue;
        const QString ext = QFileInfo(name).suffix().toUpper();
        if (ext != u"FRX" && ext != u"LBX" && ext != u"RPT" && ext != u"FRT" && ext != u"LBT")
            __builtin_trap();
        ++layouts;
    }
    QFile users(folder + QStringLiteral("/USERS.DBF"));
    if (layouts > 2 || !users.open(QIODevice::ReadOnly) || users.readAll() != "users")
        __builtin_trap();
    if (QFileInfo::exists(root + QStringLiteral("/FILTERS.DBF")))
        __builtin_trap();
    return 0;
}
