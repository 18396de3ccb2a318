/*
 * Keeps named values in tables and finds a name through a stack of them. Each living Bindings
 * object has its table on the shared frame list; a lookup walks from the newest entry back and
 * ends at the public table. Keys are upper case, while a parallel list keeps spellings and order.
 */
#include "platform/lang/variables.h"

#include <QList>

namespace xb {

namespace {

// Holds borrowed pointers; Bindings cannot be copied, so a table's address holds for its lifetime.
QList<VarTable*>& frames()
{
    static QList<VarTable*> f;
    return f;
}

NameResolver& resolver()
{
    static NameResolver r;
    return r;
}

} // namespace

// The pointer leads into the hash: use it before the table changes again.
Value* VarTable::find(QStringView name)
{
    auto it = m_values.find(name.toString().toUpper());
    return it == m_values.end() ? nullptr : &it.value();
}

const Value* VarTable::find(QStringView name) const
{
    auto it = m_values.constFind(name.toString().toUpper());
    return it == m_values.cend() ? nullptr : &it.value();
}

Value& VarTable::define(const QString& name, const Value& v)
{
    const QString key = name.toUpper();
    auto it = m_values.find(key);
    // Redefining keeps the first spelling and its place in the list.
    if (it != m_values.end()) {
        it.value() = v;
        return it.value();
    }
    m_order.append(name);
    return m_values.insert(key, v).value();
}

bool VarTable::remove(QStringView name)
{
    const QString key = name.toString().toUpper();
    if (!m_values.remove(key))
        return false;
    for (int i = 0; i < m_order.size(); ++i)
        if (m_order[i].toUpper() == key) {
            m_order.removeAt(i);
            break;
        }
    return true;
}

QStringList VarTable::names() const { return m_order; }

void VarTable::clear()
{
    m_values.clear();
    m_order.clear();
}

Bindings::Bindings() { frames().append(&m_table); }

// Removed by address, so the frame need not be the last one.
Bindings::~Bindings() { frames().removeOne(&m_table); }

Bindings& Bindings::bind(const QString& name, const Value& v)
{
    m_table.define(name, v);
    return *this;
}

Value Bindings::value(const QString& name) const
{
    const Value* v = m_table.find(name);
    return v ? *v : Value::undefined();
}

Value* findDynamicVariable(QStringView name)
{
    if (frames().isEmpty() && publicVariables().isEmpty())
        return nullptr;
    return findDynamicUpper(name.toString().toUpper());
}

// The key must already be upper case. An inner frame hides the same name further out.
Value* findDynamicUpper(const QString& key)
{
    auto& f = frames();
    for (int i = int(f.size()) - 1; i >= 0; --i) {
        if (Value* v = f[i]->findUpper(key))
            return v;
    }
    return publicVariables().findUpper(key);
}

VarTable& innermostFrame()
{
    auto& f = frames();
    return f.isEmpty() ? publicVariables() : *f.last();
}

VarTable& publicVariables()
{
    static VarTable p;
    return p;
}

QList<const VarTable*> dynamicFrames()
{
    QList<const VarTable*> out;
    auto& f = frames();
    for (int i = int(f.size()) - 1; i >= 0; --i)
        out.append(f[i]);
    out.append(&publicVariables());
    return out;
}

void setNameResolver(NameResolver r) { resolver() = std::move(r); }

bool resolveSystemName(const QString& upperName, Value* out)
{
    // Calling an empty std::function throws, hence the test first.
    return resolver() && resolver()(upperName, out);
}

} // namespace xb
