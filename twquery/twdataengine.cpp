/*
 * Looks the data engine up afresh through the application object's oData on each call and forwards
 * two requests to it by method name, so no pointer is kept and a replaced engine is used from the
 * next call on.
 */
#include "twquery/twdataengine.h"

#include "twcommon/twbase.h"

#include "platform/runtime/object.h"

using xb::Value;

QObject* TWDataEngine()
{
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    if (!app || !xb::hasProperty(app, u"oData"))
        return nullptr;
    return xb::getProperty(app, u"oData").toObject();
}

bool TWDataEngineIsCursorLocal(const QString& alias)
{
    QObject* engine = TWDataEngine();
    Value local;
    if (!engine || !xb::tryCallMethod(engine, u"IsCursorLocal", {Value(alias)}, &local))
        return true;
    return local.toBool();
}

bool TWDataEngineExecuteSQLSelect(const QString& select, const QString& cursor, QString* errorMessage)
{
    QObject* engine = TWDataEngine();
    Value ok;
    if (!engine || !xb::tryCallMethod(engine, u"ExecuteSQLSelect", {Value(select), Value(cursor)}, &ok)) {
        if (errorMessage)
            *errorMessage = QStringLiteral("There is no data engine.");
        return false;
    }
    // A success leaves errorMessage as the caller passed it, so test the returned value and not
    // the text.
    if (!ok.toBool() && errorMessage && xb::hasProperty(engine, u"cErrorMessage"))
        *errorMessage = xb::getProperty(engine, u"cErrorMessage").toString();
    return ok.toBool();
}
