// TWUtility: tables and work areas.
#include "twcommon/twutility.h"
#include "twcommon/twutilityparts.h"

#include "platform/lang/evaluator.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/os/system.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "twcommon/twvaluetext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <optional>

using xb::Type;
using xb::Value;

using namespace twutility;

// Closes the table in every data session that exists when the call starts, walking a copy of the
// id list from its end. An empty name closes nothing, because CloseAllAliasesInDataSession returns
// early for it.
void TWUtility::CloseAllAliases(const Value& tcFile)
{
    const QString name = textOr(tcFile).trimmed().toUpper();
    const QList<int> ids = xb::dataSessionIds();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        CloseAllAliasesInDataSession(Value(name), Value(*it));
}

void TWUtility::CloseAllAliasesInDataSession(const Value& tcFile, const Value& tnDataSession)
{
    // The switch has to stand before the currentSession call below. Its destructor returns to the
    // caller's session on every way out, including the early return.
    SessionSwitch session(tnDataSession);
    const QString name = textOr(tcFile).trimmed().toUpper();
    if (name.isEmpty())
        return;
    // The stored name may be a Windows path: compare with its form on disk too.
    const QString resolved = xb::resolvePath(textOr(tcFile).trimmed()).toUpper();
    // Spaces in the stem become underscores before the comparison, so the stem MY TABLE is looked
    // for as alias MY_TABLE.
    const QString stemAlias = xb::fileStem(name).replace(u' ', u'_');
    xb::DataSession& s = xb::currentSession();
    for (const auto& [alias, number] : s.usedAliases()) {
        xb::WorkArea* a = s.areaIfUsed(number);
        if (!a)
            continue;
        const QString path = QFileInfo(a->table()->path()).absoluteFilePath().toUpper();
        const QString upperAlias = alias.toUpper();
        // One of four matches is enough: the open file's full path against the name as given or
        // resolved, or the alias against the name or its stem. All sides are in capitals, so case
        // plays no part, and a table open under several aliases is closed in each of them.
        if (path == name || path == resolved || upperAlias == name || upperAlias == stemAlias)
            s.closeArea(number);
    }
}

// Closes every work area of the session whose alias the array doesn't list. An argument that is no
// array raises error 230 and closes nothing, while an array without a matching alias closes them
// all.
bool TWUtility::CloseOpenedTables(const Value& taAliases, const Value& tnDataSession)
{
    if (!taAliases.isArray()) {
        raise(QStringLiteral("CloseOpenedTables"), 230);
        return false;
    }
    SessionSwitch session(tnDataSession);
    const xb::ArrayPtr keep = taAliases.toArray();
    QStringList kept;
    // Only the first column of a two-dimensional array counts as aliases. Entries are trimmed and
    // put in capitals here, to match the capitals of the test below.
    for (int r = 1; r <= keep->rows(); ++r)
        kept << (keep->isTwoDimensional() ? keep->get(r, 1) : keep->get(r)).toString().trimmed().toUpper();
    xb::DataSession& s = xb::currentSession();
    for (const auto& [alias, number] : s.usedAliases()) {
        if (!kept.contains(alias.toUpper()))
            s.closeArea(number);
    }
    return true;
}

// The loop repeats until the session has no area under the proposed alias. Nothing is opened or
// reserved, so the alias is known to be free only at the moment of the call.
QString TWUtility::CreateUniqueAlias(const Value& tnDataSession)
{
    SessionSwitch session(tnDataSession);
    QString alias;
    do {
        alias = xb::uniqueAlias();
    } while (xb::currentSession().findAlias(alias));
    return alias;
}

void TWUtility::Reposition(const Value& tnRecord, const Value& tcAlias, const Value& tnDataSession)
{
    SessionSwitch session(tnDataSession);
    xb::WorkArea* a = areaOf(this, QStringLiteral("Reposition"), tcAlias);
    if (!a)
        return;
    // With 10 records, 1 to 10 go to that record and a negative number is passed to go() as it is.
    // Both 0 and 11 fall through and leave the area at end of file.
    const int recno = int(tnRecord.toInt());
    if ((recno < 0 && tnRecord.isNumeric()) || (recno >= 1 && recno <= a->recordCount())) {
        a->go(recno);
        return;
    }
    a->goBottom();
    if (!a->eof())
        a->skip(1);
}

void TWUtility::OptimizedSkip(const Value& tlBackwards, const Value& tcAlias, const Value& tnDataSession)
{
    SessionSwitch session(tnDataSession);
    // The area is selected further down only for the moves. This scope gives the caller's
    // selection back at each return.
    xb::SelectScope selected;
    xb::WorkArea* a = areaOf(this, QStringLiteral("OptimizedSkip"), tcAlias);
    if (!a)
        a = xb::currentSession().areaIfUsed(xb::currentSession().selected());
    if (!a)
        return;
    xb::currentSession().select(a->number());
    const bool backwards = tlBackwards.toBool();
    const QString tag = a->order();
    const bool descending = a->orderDescending();
    if (a->eof() && !backwards)
        return;
    const int start = a->recNo();
    if (!tag.isEmpty()) {
        // Going back is done as a forward skip in the reversed order, so running out of records
        // ends at end of file in both directions. The original direction must be set again after
        // the loop, or the caller's order stays reversed.
        if (backwards)
            a->setOrder(tag, !descending);
        // From end of file, the top of the reversed order is the last record of the original
        // order. Its number differs from start, so the loop below doesn't move further.
        if (backwards && a->eof())
            a->goTop();
        while (!a->eof() && a->recNo() == start)
            a->skip(1);
        if (backwards)
            a->setOrder(tag, descending);
        return;
    }
    // Without an order the records run in their numbers: backwards is a
    // skip back, and "not found" is end of file as it is forwards.
    if (!backwards) {
        while (!a->eof() && a->recNo() == start)
            a->skip(1);
        return;
    }
    if (a->eof()) {
        a->goBottom();
        return;
    }
    a->skip(-1);
    // Stepping back from the first record sets bof. The area is then moved behind the last record,
    // the same sign of "no record" that the forward skip gives.
    if (a->bof() || a->recNo() == start) {
        a->goBottom();
        if (!a->eof())
            a->skip(1);
    }
}

// Looks up the tag's key expression and leaves finding the fields in it to ExprFields. Without a
// tag name, an open table or a tag of that name the result is empty.
QString TWUtility::KeyFields(const Value& tcAlias, const Value& tcTag, const Value& tnDataSession)
{
    xb::devAssert(isNonEmptyText(tcAlias), QStringLiteral("TWUtility.KeyFields: no table was specified"));
    if (!isNonEmptyText(tcTag))
        return QString();
    SessionSwitch session(tnDataSession);
    xb::WorkArea* a = isNonEmptyText(tcAlias) ? xb::currentSession().findAlias(tcAlias.toString().trimmed()) : nullptr;
    xb::devAssert(a || !isNonEmptyText(tcAlias),
                  QStringLiteral("TWUtility.KeyFields: ") + textOr(tcAlias) + QStringLiteral(" is not open"));
    if (!a)
        return QString();
    xb::IndexTag* tag = a->tag(tcTag.toString().trimmed());
    if (!tag)
        return QString();
    return ExprFields(tcAlias, Value(tag->expression), Value());
}

// Finds the first tag whose key starts with the field, with or without its alias, and returns the
// tag's name in capitals. The result is empty when the alias isn't open or no key fits.
QString TWUtility::GetFieldTag(const Value& tcAliasedField, const Value& tnDataSession)
{
    const QString text = textOr(tcAliasedField);
    xb::devAssert(!text.isEmpty() && text.contains(u'.'),
                  QStringLiteral("TWUtility.GetFieldTag: specify a properly aliased field name."));
    const int dot = int(text.indexOf(u'.'));
    if (dot < 0)
        return QString();
    SessionSwitch session(tnDataSession);
    const QString alias = text.left(dot).trimmed().toUpper();
    const QString field = text.mid(dot + 1).trimmed().toUpper();
    const QString full = text.trimmed().toUpper();
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    if (!a)
        return QString();
    static const QStringList wrappers = {QStringLiteral("UPPER("), QStringLiteral("LOWER("),
                                         QStringLiteral("PROPER("), QStringLiteral("PADR(")};
    for (const QString& name : a->tagNames()) {
        xb::IndexTag* tag = a->tag(name);
        if (!tag)
            continue;
        // Spaces go first, so that a key written as UPPER( NAME ) still starts with a wrapper from
        // the list.
        QString key = (tag->normalized.isEmpty() ? tag->expression : tag->normalized).toUpper();
        key.remove(u' ');
        bool stripped = true;
        // Each round takes one leading wrapper off: UPPER(PADR(NAME,10)) becomes PADR(NAME,10))
        // and then NAME,10)). A function outside the list, as in STR(NAME), ends the loop and the
        // key doesn't match.
        while (stripped && (key.contains(field) || key.contains(full))) {
            stripped = false;
            for (const QString& w : wrappers) {
                if (key.startsWith(w)) {
                    key = key.mid(w.size());
                    stripped = true;
                    break;
                }
            }
        }
        // The character after the name must not belong to a name, so that field NAME doesn't match
        // a key on NAMES.
        auto beginsWithName = [&](const QString& n) {
            return key.startsWith(n) && (key.size() == n.size() || !isNameChar(key.at(n.size())));
        };
        if (beginsWithName(field) || beginsWithName(full))
            return tag->name.toUpper();
    }
    return QString();
}
