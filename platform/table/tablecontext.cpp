// The table engine as the expression language's data context: field names,
// alias.field and the record functions resolve against the current data
// session.

#include "platform/lang/datacontext.h"
#include "platform/table/dbf.h"
#include "platform/table/recordview.h"
#include "platform/table/session.h"
#include "platform/table/tablecommands.h"
#include "platform/table/tableerrors.h"

namespace xb {

class TableDataContext : public DataContext {
public:
    // A handle is the work area and the field: stable while the area keeps its table.
    static constexpr int kFieldBits = 12;

    WorkArea* used(int area) const { return currentSession().areaIfUsed(area); }
    WorkArea& usedOrError(int area) const
    {
        WorkArea* a = used(area);
        if (!a)
            throw Error(err::TableNotOpen, QString::number(area), QStringLiteral("No table is open in work area %1.").arg(area));
        return *a;
    }

    int findField(QStringView alias, QStringView name) override
    {
        DataSession& s = currentSession();
        WorkArea* a = alias.isEmpty() ? s.areaIfUsed(s.selected()) : s.findAlias(alias);
        if (!a)
            return -1;
        const int f = a->table()->fieldIndex(name);
        if (f < 0)
            return -1;
        return (a->number() << kFieldBits) | f;
    }
    // The work area of a handle, found once per generation of its session:
    // the areas of the last few handles are kept (an expression reads from
    // one or two), each with the session and generation it was found in.
    WorkArea* boundArea(int handle)
    {
        DataSession& s = currentSession();
        const int n = handle >> kFieldBits;
        Bound& b = m_bound[size_t(n) % std::size(m_bound)];
        if (b.session != &s || b.generation != s.generation() || b.number != n) [[unlikely]]
            b = {&s, s.generation(), n, s.areaIfUsed(n)};
        return b.area;
    }
    Value fieldValue(int handle) override
    {
        WorkArea* a = boundArea(handle);
        if (!a)
            usedOrError(handle >> kFieldBits);
        const int field = handle & ((1 << kFieldBits) - 1);
        if (RecordView* v = a->view())
            return v->value(field);
        return a->value(field);
    }
    bool fieldText(int handle, QStringView* out) override
    {
        WorkArea* a = boundArea(handle);
        RecordView* v = a ? a->view() : nullptr;
        if (!v)
            return false;
        const int field = handle & ((1 << kFieldBits) - 1);
        const TableStructure& s = a->m_table->structure();
        if (field >= s.fields.size())
            return false;
        const FieldDef& f = s.fields[field];
        if ((f.type != 'C' && f.type != 'V') || f.binary || v->isNull(field))
            return false;
        *out = v->text(field);
        return true;
    }
    // The bytes of a field of the given type in the current record of the
    // handle's area; nullptr at the end of the file, for another type and
    // for null.
    const char* storedField(int handle, char type, const FieldDef** def)
    {
        WorkArea* a = boundArea(handle);
        if (!a || a->m_eof || (type == 'C' && !asciiCodePage(a->m_table->codec().codePage())))
            return nullptr;
        const TableStructure& s = a->m_table->structure();
        const int field = handle & ((1 << kFieldBits) - 1);
        if (field >= s.fields.size())
            return nullptr;
        const FieldDef& f = s.fields[field];
        if (f.type != type || f.binary)
            return nullptr;
        const char* rec = a->currentRecord();
        if (!rec || fieldIsNull(s, f, rec))
            return nullptr;
        *def = &f;
        return rec + f.offset;
    }
    bool fieldDate(int handle, QDate* out) override
    {
        const FieldDef* f = nullptr;
        const char* p = storedField(handle, 'D', &f);
        if (!p)
            return false;
        *out = decodeDate(p);
        return out->isValid();
    }
    bool fieldAscii(int handle, QByteArrayView* out) override
    {
        const FieldDef* def = nullptr;
        const char* p = storedField(handle, 'C', &def);
        if (!p)
            return false;
        const FieldDef& f = *def;
        for (int i = 0; i < f.width; ++i)
            if (quint8(p[i]) < 0x20 || quint8(p[i]) > 0x7e)
                return false;
        *out = QByteArrayView(p, f.width);
        return true;
    }
    // Single-byte code pages whose printable ASCII bytes decode as ASCII
    // (double-byte ones may give another sign for the backslash or tilde).
    static bool asciiCodePage(int cp)
    {
        switch (cp) {
        case 437: case 620: case 737: case 850: case 852: case 857: case 861: case 865: case 866: case 874:
        case 895:
            return true;
        default:
            return cp >= 1250 && cp <= 1258;
        }
    }
    quint64 generation() const override
    {
        // The session's generation (unique in the process: it changes with
        // every table opened or closed and differs between sessions), the
        // selected area (names without an alias are its fields) and the
        // tables' changes of their fields in place. Selecting an area and
        // back gives the same value again, so a filter on an area that is
        // not selected keeps its handles.
        const DataSession& s = currentSession();
        return (Table::layoutChanges() << 48) ^ ((s.generation() & 0xffffffffull) << 16) ^ quint64(s.selected() & 0xffff);
    }
    int currentArea() const override { return currentSession().selected(); }
    int areaOf(QStringView alias) const override
    {
        WorkArea* a = currentSession().findAlias(alias);
        return a ? a->number() : 0;
    }
    QString aliasOf(int area) const override
    {
        WorkArea* a = used(area);
        return a ? a->alias() : QString();
    }
    int freeArea() const override { return currentSession().freeArea(); }
    int recNo(int area) const override
    {
        WorkArea* a = used(area);
        return a ? a->recNo() : 0;
    }
    int recCount(int area) const override
    {
        WorkArea* a = used(area);
        return a ? a->recordCount() : 0;
    }
    bool isEof(int area) const override
    {
        WorkArea* a = used(area);
        return !a || a->eof();
    }
    bool isBof(int area) const override
    {
        WorkArea* a = used(area);
        return !a || a->bof();
    }
    bool isDeleted(int area) const override
    {
        WorkArea* a = used(area);
        return a && a->isDeleted();
    }
    bool found(int area) const override
    {
        WorkArea* a = used(area);
        return a && a->found();
    }
    int fieldCount(int area) const override
    {
        WorkArea* a = used(area);
        return a ? a->table()->fieldCount() : 0;
    }
    QString fieldName(int area, int n) const override
    {
        WorkArea* a = used(area);
        if (!a || n < 1 || n > a->table()->fieldCount())
            return QString();
        return a->table()->fields()[n - 1].name;
    }
    QString dbf(int area) const override
    {
        WorkArea* a = used(area);
        return a ? a->table()->path() : QString();
    }
    QString order(int area) const override
    {
        WorkArea* a = used(area);
        return a ? a->order() : QString();
    }
    bool seek(const Value& key, int area, const QString& tag) override { return usedOrError(area).seek(key, tag); }
    void select(int area) override { currentSession().select(area); }
    void setFieldValue(int area, QStringView name, const Value& v) override { usedOrError(area).replace(name, v); }
    void go(int area, int recno) override
    {
        WorkArea& a = usedOrError(area);
        if (recno == 0)
            a.goTop();
        else if (recno == -1)
            a.goBottom();
        else
            a.go(recno);
    }
    void goRecord(int area, const Value& recno) override
    {
        WorkArea& a = usedOrError(area);
        if (!recno.isNumeric())
            throw Error(err::DataTypeMismatch, QString(), QStringLiteral("Data type mismatch."));
        const double n = recno.toDouble();
        if (!(n >= -2147483647.0 && n <= 2147483647.0))
            throw Error(err::RecordOutOfRange, QString(), QStringLiteral("Record is out of range."));
        a.go(int(n));
    }
    void skip(int area, int n) override { usedOrError(area).skip(n); }

    void command(const Command& c) override { runTableCommand(c); }

private:
    struct Bound {
        const DataSession* session = nullptr;
        quint64 generation = 0;
        int number = 0;
        WorkArea* area = nullptr;
    };
    Bound m_bound[4];
};

namespace {
TableDataContext& engine()
{
    static TableDataContext ctx;
    return ctx;
}
// Installed when the library loads, so every expression sees the tables.
const bool g_installed = [] {
    installTableEngine();
    return true;
}();
} // namespace

void installTableEngine() { setDataContext(&engine()); }

} // namespace xb
