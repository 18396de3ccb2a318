/*
 * Takes an item from the parent collection and settles which control class edits its value,
 * writing class and library onto the item before returning it. The class already on the item comes
 * first, then the dictionary's for a lookup by name, and last the field type, which can still
 * exchange one date control for the other.
 */
#include "twqueryframework/twqfieldcollection.h"

#include "twcommon/twbase.h"

#include "platform/runtime/object.h"

using xb::Value;

XB_REGISTER_CLASS(TWQFieldCollection, "TWQFramework");

namespace {

// The data engine's dictionary field of a name (held as a reference while
// it is read), or null.
Value dictionaryField(const Value& name)
{
    // Each step from oApp to oData to its field collection is checked, so a missing link ends in
    // null instead of a failed call.
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    QObject* data = app && xb::hasProperty(app, u"oData") ? xb::getProperty(app, u"oData").toObject() : nullptr;
    QObject* fields =
        data && xb::hasProperty(data, u"oFieldsCollection") ? xb::getProperty(data, u"oFieldsCollection").toObject() : nullptr;
    Value item;
    if (!fields || !xb::tryCallMethod(fields, u"Item", {name}, &item))
        return Value::null();
    return item;
}

} // namespace

Value TWQFieldCollection::Item(const Value& tuIndex)
{
    const Value found = TWRFieldCollection::Item(tuIndex);
    auto* item = qobject_cast<TWField*>(found.toObject());
    if (!item)
        return found;
    if (tuIndex.isText() && item->m_cClass.trimmed().isEmpty()) {
        const Value dictionary = dictionaryField(tuIndex);
        if (QObject* d = dictionary.toObject()) {
            xb::setProperty(item, u"cClass", xb::getProperty(d, u"cClass"));
            xb::setProperty(item, u"cLibrary", xb::getProperty(d, u"cLibrary"));
        }
    }
    const QString type = item->m_cFieldType.trimmed().toUpper();
    const QString cls = item->m_cClass.trimmed();
    // Read after the dictionary step, so a class copied from there counts as present and a D field
    // keeps it.
    const bool none = cls.isEmpty();
    auto is = [&cls](const char* name) { return cls.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    auto set = [item](const char* name) {
        xb::setProperty(item, u"cClass", Value(QString::fromLatin1(name)));
        xb::setProperty(item, u"cLibrary", Value(QStringLiteral("TWCCtrls")));
    };
    // A T field whose format holds YS turns TWDateTimePicker into TWDatePicker, and one without YS
    // does the reverse. A class other than these two is kept.
    if (type == u"T") {
        if (item->m_cFormat.contains(QLatin1String("YS"), Qt::CaseInsensitive)) {
            if (none || is("TWDateTimePicker"))
                set("TWDatePicker");
        } else if (none || is("TWDatePicker")) {
            set("TWDateTimePicker");
        }
    } else if (type == u"D" && none) {
        set("TWDatePicker");
    }
    return found;
}
