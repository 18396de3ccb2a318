#pragma once
// Reaching collaborators by name: the report engine talks to its report
// object, data engine, query object and writers through their properties,
// which a collaborator may lack.

#include "platform/runtime/object.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace xb {
class WorkArea;
}

namespace twr {

inline QObject* obj(const xb::Value& v)
{
    return v.isObject() ? v.toObject() : nullptr;
}

// The property's value, or .F. when the object or the property is missing.
inline xb::Value prop(const xb::Value& o, const char16_t* name)
{
    QObject* p = obj(o);
    return p && xb::hasProperty(p, name) ? xb::getProperty(p, name) : xb::Value();
}

inline QString textProp(const xb::Value& o, const char16_t* name)
{
    const xb::Value v = prop(o, name);
    return v.isText() ? v.toString() : QString();
}

// Sets the property when the object has it.
inline void setProp(const xb::Value& o, const char16_t* name, const xb::Value& v)
{
    if (QObject* p = obj(o); p && xb::hasProperty(p, name))
        xb::setProperty(p, name, v);
}

using PropertyList = std::initializer_list<std::pair<const char16_t*, xb::Value>>;

// Sets each property the object has.
inline void setProps(const xb::Value& o, PropertyList values)
{
    for (const auto& [name, v] : values)
        setProp(o, name, v);
}

// A character or memo column of the current record, trimmed; empty when the
// table has no such column.
QString columnText(xb::WorkArea& a, const char* name);

// A resource text with its first two placeholders filled in.
QString insertText(const QString& id, const QString& english, const QString& one, const QString& two = QString());

} // namespace twr
