// The dictionary's items: a table (TWRCursor) and a relation (TWRRelation).
#include "twreports/twrmeta.h"
#include "twreports/twrmetaparts.h"

#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"
#include "twquery/twcondition.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/format.h"
#include "platform/table/index.h"
#include "platform/table/session.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using xb::Array;
using xb::ArrayPtr;
using xb::FieldDef;
using xb::Value;

XB_REGISTER_CLASS(TWRCursor, "twreports");
XB_REGISTER_CLASS(TWRRelation, "twreports");

using namespace twrmeta;

// --- items -------------------------------------------------------------------------------

namespace {
// The release rule of every dictionary item: a changed item saves itself
// through the collection it came from, then lets it go.
void saveOnRelease(QObject* item, xb::Value& collection, bool changed)
{
    if (QObject* c = collection.toObject(); c && changed) {
        try {
            xb::tryCallMethod(c, u"SaveItem", {Value(xb::ObjectRef(item))});
        } catch (const xb::Error& e) {
            TWMetaLog(QStringLiteral("A changed dictionary item could not be saved: %1").arg(e.message()));
        }
    }
    collection = Value::null();
}
} // namespace

void TWRCursor::ReleaseMembers()
{
    saveOnRelease(this, m_oCollection, m_lChanged);
    TWRCustom::ReleaseMembers();
}

void TWRRelation::ReleaseMembers()
{
    saveOnRelease(this, m_oCollection, m_lChanged);
    TWRelation::ReleaseMembers();
}
