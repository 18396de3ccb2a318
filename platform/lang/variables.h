#pragma once
// Variables of the language. Locals belong to one running procedure; the
// dynamic scope is a stack of frames (private variables and the names the
// system binds for the code it runs: tcField, loReport, llCancel...), searched
// from the innermost; publics lie under all frames.

#include "platform/runtime/value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace xb {

// Names compare without case; the first spelling is kept for listings.
class VarTable {
public:
    Value* find(QStringView name);
    // The name already in upper case (the parser's keys).
    Value* findUpper(const QString& key)
    {
        auto it = m_values.find(key);
        return it == m_values.end() ? nullptr : &it.value();
    }
    const Value* find(QStringView name) const;
    bool contains(QStringView name) const { return find(name) != nullptr; }
    Value& define(const QString& name, const Value& v = Value());
    bool remove(QStringView name);
    QStringList names() const;
    bool isEmpty() const { return m_values.isEmpty(); }
    void clear();

private:
    QHash<QString, Value> m_values; // by upper-case name
    QStringList m_order;            // spellings in order of definition
};

// Binds names in a new innermost frame for as long as it lives. The code
// that runs meanwhile sees and may assign them; value() reads the result.
class Bindings {
public:
    Bindings();
    ~Bindings();
    Bindings(const Bindings&) = delete;
    Bindings& operator=(const Bindings&) = delete;
    Bindings& bind(const QString& name, const Value& v);
    Value value(const QString& name) const;
    VarTable& table() { return m_table; }

private:
    VarTable m_table;
};

// The innermost frame's variable of that name, then publics; nullptr when
// none is defined.
Value* findDynamicVariable(QStringView name);
Value* findDynamicUpper(const QString& key);
// The innermost frame (PRIVATE declares there); the publics when none.
VarTable& innermostFrame();
VarTable& publicVariables();
// Frames from innermost to outermost, publics last (for listings).
QList<const VarTable*> dynamicFrames();

// Names that are no variable but are known to the system (oApp, oUtility,
// and the names bound while a menu is shown); read-only. The system installs
// one resolver; it answers false for names it does not know.
using NameResolver = std::function<bool(const QString& upperName, Value* out)>;
void setNameResolver(NameResolver r);
bool resolveSystemName(const QString& upperName, Value* out);

} // namespace xb
