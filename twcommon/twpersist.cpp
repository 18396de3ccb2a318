/*
 * Keeps values of objects and variables in a store between runs, and applies settings held in a
 * table. An item pairs a key in the store with the name of a target; TWPersistent walks the item
 * list, reads or writes the targets and converts values to and from text, while the subclasses
 * supply RestoreOneItem and SaveOneItem for an ini file, the registry or a table. Items must be
 * defined before Save or Restore, which Init sees to through DefineItems. TWConfigMgr fills a
 * TWPersistentTable from the table itself, then evaluates and assigns the values on its own.
 */
#include "twcommon/twpersist.h"

#include "platform/os/inifile.h"
#include "platform/lang/evaluator.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/os/paths.h"
#include "platform/table/session.h"
#include "platform/runtime/array.h"
#include "twcommon/twvaluetext.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

using xb::Value;

namespace {

// Columns of the item array, counted from 1 as its rows are. TWPersistentForm::Restore reads the
// Restored column by its number, so a change of order here must be made there too.
enum Column { Key = 1, Target = 2, DataType = 3, NoConvert = 4, Restored = 5 };

bool isNonEmptyText(const Value& v)
{
    return v.isText() && !v.toString().trimmed().isEmpty();
}


// An error with a message of its own, through the object's error chain.
void raiseMessage(QObject* self, const QString& method, int number, const QString& message)
{
    // Cancel unwinds the running code with an exception. After the debugger, or any other answer,
    // control returns to the caller, which must still give its own failure result.
    const xb::Error e(number, QString(), message);
    const QString a = xb::sendToErrorEvent(self, e, method, 0);
    if (a == xb::answer::Cancel)
        throw xb::CancelExecution();
    if (a == xb::answer::Debug)
        xb::openDebugger(method, 0, e.info());
}

// Same type and the same content: a restored value that equals the
// target's leaves it, and its restored flag, as they were.
bool exactlyEqual(const Value& a, const Value& b)
{
    // Null equals only null. The test stands first so that the numeric and type comparisons below
    // deal with real values.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    // Numbers are compared by value before the type letters are looked at, so a 5 held as an
    // integer and a 5.0 held as a double count as equal.
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() == b.toDouble();
    return a.typeLetter() == b.typeLetter() && a.sameAs(b);
}

// The object and property a target names: "This.x", "ThisForm.x",
// "oPublic.x.y" or a bare name (a property of the object, else a public
// variable). Null object with the name: a public variable.
std::pair<QObject*, QString> resolveTarget(const QObject* self, const QString& target)
{
    // The last part is the property and the parts before it are the path. "ThisForm.oGrid.nWidth"
    // gives the property nWidth, starts at the form and steps once, through oGrid.
    QStringList parts = target.trimmed().split(u'.');
    const QString prop = parts.takeLast().trimmed();
    if (parts.isEmpty())
        return {xb::hasProperty(self, prop) ? const_cast<QObject*>(self) : nullptr, prop};
    QObject* o = nullptr;
    const QString first = parts.takeFirst().trimmed();
    if (first.compare(u"this", Qt::CaseInsensitive) == 0)
        o = const_cast<QObject*>(self);
    else if (first.compare(u"thisform", Qt::CaseInsensitive) == 0)
        o = TWFormOf(self);
    else
        o = TWPublicObject(first);
    // Each step must be an existing property. The empty name returned on failure tells the callers
    // that nothing was reached, as opposed to a bare name that may still be a variable.
    for (const QString& p : parts) {
        if (!o || !xb::hasProperty(o, p.trimmed()))
            return {nullptr, QString()};
        o = xb::getProperty(o, p.trimmed()).toObject();
    }
    return {o, o ? prop : QString()};
}

// A target's value; false when the name reaches nothing.
bool readTargetOf(const QObject* self, const QString& target, Value* out)
{
    const auto [o, prop] = resolveTarget(self, target);
    if (o) {
        *out = xb::getProperty(o, prop);
        return true;
    }
    // A dotted target that led to no object ends here; otherwise its last part would be looked up
    // as a variable and could hit an unrelated one of the same name.
    if (prop.isEmpty() || target.indexOf(u'.') >= 0)
        return false;
    if (const Value* v = xb::findDynamicVariable(prop)) {
        *out = *v;
        return true;
    }
    *out = TWPublic(prop);
    // A public variable that holds null cannot be told from a missing one, so both count as not
    // found; writeTargetOf follows the same rule.
    return !out->isNull();
}

// Stores into the target when the name reaches a property or a variable
// that exists; false otherwise.
bool writeTargetOf(const QObject* self, const QString& target, const Value& value)
{
    const auto [o, prop] = resolveTarget(self, target);
    if (o) {
        xb::setProperty(o, prop, value);
        return true;
    }
    if (prop.isEmpty() || target.indexOf(u'.') >= 0)
        return false;
    if (Value* v = xb::findDynamicVariable(prop)) {
        *v = value;
        return true;
    }
    if (!TWPublic(prop).isNull()) {
        TWSetPublic(prop, value);
        return true;
    }
    return false;
}

} // namespace

// --- TWPersistent ---------------------------------------------------------------------

TWPersistent::TWPersistent(QObject* parent) : TWCustom(parent), m_aItems(xb::Array::make(1, 5))
{
    // The array starts with one row, and an empty key in that row marks the list as empty.
    // itemCount relies on this mark, so row 1 must not get an empty key once items exist.
    m_aItems->set(1, Key, Value(QString()));
}

TWPersistent::~TWPersistent() = default;

int TWPersistent::itemCount() const
{
    return m_aItems->get(1, Key).toString().isEmpty() ? 0 : m_aItems->rows();
}

bool TWPersistent::DefineItems()
{
    return true;
}

bool TWPersistent::initItems(bool noRestore)
{
    if (m_initDone)
        return true;
    // Set before DefineItems runs, so a later Init returns true at once and the items are not
    // added twice. This also holds after a failed first attempt, whose false result is therefore
    // given only once.
    m_initDone = true;
    xb::MethodScope scope(this);
    if (!DefineItems())
        return false;
    if (!noRestore && m_lRestoreOnInit)
        Restore();
    return true;
}

bool TWPersistent::Init(const Value& tuFirst, const Value&)
{
    return initItems(tuFirst.toBool());
}

void TWPersistent::saveOnDestroyOnce()
{
    if (m_destroyed)
        return;
    // Set before saving, so that neither Destroy followed by the destructor nor a chain of
    // destructors saves twice, even when the first attempt throws.
    m_destroyed = true;
    // The count is tested here because Save raises an error for an empty list, which is not wanted
    // while an object goes away.
    if (m_lSaveOnDestroy && itemCount() > 0) {
        try {
            Save();
        } catch (const std::exception&) {
            // A destructor cannot pass the error on; the values are lost.
        }
    }
}

void TWPersistent::Destroy()
{
    saveOnDestroyOnce();
    TWCustom::Destroy();
}

bool TWPersistent::checkItemName(const Value& tcItem, const QString& method)
{
    if (isNonEmptyText(tcItem))
        return true;
    raise(method, xb::err::InvalidArgument);
    return false;
}

bool TWPersistent::checkHasItems(const QString& method)
{
    if (itemCount() > 0)
        return true;
    raiseMessage(this, method, xb::err::UserError,
                 TWLocalizedText(QStringLiteral("ERR_NO_ITEMS"), QStringLiteral("No items have been defined.")));
    return false;
}

int TWPersistent::findItem(const Value& tcItem)
{
    const QString name = tcItem.toString().trimmed();
    // Keys are compared without regard to case and the first match wins, so of two items with the
    // same key only the earlier can be reached by name. Rows count from 1, which leaves 0 free for
    // "not found".
    for (int r = 1; r <= itemCount(); ++r)
        if (m_aItems->get(r, Key).toString().compare(name, Qt::CaseInsensitive) == 0)
            return r;
    raise(QStringLiteral("FindItem"), xb::err::NameNotFound, name);
    return 0;
}

Value TWPersistent::readTarget(const QString& target) const
{
    Value v = Value::null();
    readTargetOf(this, target, &v);
    return v;
}

void TWPersistent::writeTarget(const QString& target, const Value& value)
{
    writeTargetOf(this, target, value);
}

bool TWPersistent::AddItem(const Value& tcKey, const Value& tcItem, const Value& tcDataType,
                           const Value& tlNoConvertType)
{
    // Undefined means omitted and is accepted; an argument that is passed must be valid. A blank
    // type or a number given as the flag is refused before the array is touched.
    const bool badType = !tcDataType.isUndefined() && !isNonEmptyText(tcDataType);
    const bool badFlag = !tlNoConvertType.isUndefined() && !tlNoConvertType.isLogical();
    if (!isNonEmptyText(tcKey) || !isNonEmptyText(tcItem) || badType || badFlag) {
        raise(QStringLiteral("AddItem"), xb::err::InvalidArgument);
        return false;
    }
    // Without a given type, the target's present value decides it, so the target should already
    // hold a value of the right type when the item is added.
    QString type = tcDataType.isUndefined() ? QString(readTarget(tcItem.toString()).varType())
                                            : tcDataType.toString().trimmed().toUpper();
    // The first item reuses the blank row made by the constructor; later ones extend the array.
    // With one item present, the next goes to row 2.
    const int row = itemCount() == 0 ? 1 : m_aItems->rows() + 1;
    if (row > m_aItems->rows())
        m_aItems->resizeRows(row);
    m_aItems->set(row, Key, Value(tcKey.toString().trimmed()));
    m_aItems->set(row, Target, Value(tcItem.toString().trimmed()));
    // Only the first letter is kept, so "numeric" is stored as "N". ConvertCharToType calls the
    // text conversion only for a type of exactly one letter.
    m_aItems->set(row, DataType, Value(type.left(1)));
    m_aItems->set(row, NoConvert, Value(tlNoConvertType.isLogical() && tlNoConvertType.toBool()));
    m_aItems->set(row, Restored, Value(false));
    return true;
}

Value TWPersistent::Restore(const Value& tcItem)
{
    if (!checkHasItems(QStringLiteral("Restore")))
        return Value(false);
    // A missing or blank name means all items, and the result is then null; the single values can
    // be had only by restoring items by name. Save is stricter and refuses a blank name.
    if (!isNonEmptyText(tcItem)) {
        for (int r = 1; r <= itemCount(); ++r)
            RestoreOne(r);
        return Value::null();
    }
    const int row = findItem(tcItem);
    return row ? RestoreOne(row) : Value::null();
}

Value TWPersistent::RestoreOne(int tnItem)
{
    if (tnItem < 1 || tnItem > itemCount())
        return Value::null();
    const QString target = m_aItems->get(tnItem, Target).toString();
    // The target's present value serves as the default for the store and as the yardstick for a
    // change. When targets are not to be updated it is not read at all.
    const Value def = m_lUpdateTarget ? readTarget(target) : Value::undefined();
    Value v = RestoreOneItem(m_aItems->get(tnItem, Key).toString(), def);
    // Null from the store means there is nothing to restore: the target is left alone and no
    // conversion is tried.
    if (v.isNull())
        return v;
    if (!m_aItems->get(tnItem, NoConvert).toBool())
        v = ConvertCharToType(v, m_aItems->get(tnItem, DataType));
    // With a target of 10, a stored "10" of type N changes nothing and leaves the flag as it was,
    // while a stored "12" is written and sets it. The flag is not cleared by later restores.
    if (m_lUpdateTarget && !exactlyEqual(v, def)) {
        writeTarget(target, v);
        m_aItems->set(tnItem, Restored, Value(true));
    }
    return v;
}

bool TWPersistent::Save(const Value& tcItem, const Value& tuValue)
{
    if (!tcItem.isUndefined() && !checkItemName(tcItem, QStringLiteral("Save")))
        return false;
    if (!checkHasItems(QStringLiteral("Save")))
        return false;
    if (tcItem.isUndefined()) {
        // Saving stops at the first item that fails. Items before it are already stored and stay
        // so; tuValue plays no part when all items are saved.
        for (int r = 1; r <= itemCount(); ++r)
            if (!SaveOne(r))
                return false;
        return true;
    }
    const int row = findItem(tcItem);
    return row ? SaveOne(row, tuValue) : false;
}

bool TWPersistent::SaveOne(int tnItem, const Value& tuValue)
{
    if (tnItem < 1 || tnItem > itemCount())
        return false;
    // A value passed in is stored in place of the target's own, and the target itself is not
    // changed.
    Value v = tuValue.isUndefined() ? readTarget(m_aItems->get(tnItem, Target).toString()) : tuValue;
    if (!m_aItems->get(tnItem, NoConvert).toBool())
        v = ConvertTypeToChar(v);
    return SaveOneItem(m_aItems->get(tnItem, Key).toString(), v);
}

Value TWPersistent::ConvertTypeToChar(const Value& tuValue)
{
    QString text;
    return TWValueToStoredText(tuValue, &text) ? Value(text) : Value(false);
}

Value TWPersistent::ConvertCharToType(const Value& tuValue, const Value& tcType)
{
    const QString t = tcType.toString().trimmed().toUpper();
    Value out;
    if (t.size() == 1 && TWStoredTextToValue(tuValue, t[0], &out))
        return out;
    // A value that already has the wanted type passes unchanged, as text does for an item of type
    // C. Anything else raises an error and yields false.
    if (!t.isEmpty() && QChar(QLatin1Char(tuValue.typeLetter())) == t[0])
        return tuValue; // text for a text item
    raise(QStringLiteral("ConvertCharToType"), xb::err::InvalidArgument);
    return Value(false);
}

bool TWPersistent::WasItemRestored(const Value& tcItem)
{
    if (!checkItemName(tcItem, QStringLiteral("WasItemRestored")) || !checkHasItems(QStringLiteral("WasItemRestored")))
        return false;
    const int row = findItem(tcItem);
    return row ? m_aItems->get(row, Restored).toBool() : false;
}

Value TWPersistent::RestoreOneItem(const QString&, const Value&)
{
    // Null is the agreed sign for "nothing stored", so a subclass that lacks its store should
    // return it too; RestoreOne then leaves the target alone.
    return Value::null();
}

bool TWPersistent::SaveOneItem(const QString&, const Value&)
{
    return false;
}

// --- TWPersistentFile / TWPersistentIniFile ------------------------------------------------

TWPersistentFile::TWPersistentFile(QObject* parent) : TWPersistent(parent) {}

void TWPersistentFile::setCFilePath(const QString& path)
{
    // The path is made absolute when it is set, so a later change of the current directory does
    // not lead to another file. A blank path clears the member.
    m_cFilePath = path.trimmed().isEmpty() ? QString() : QFileInfo(xb::resolvePath(path)).absoluteFilePath();
}

TWPersistentIniFile::TWPersistentIniFile(QObject* parent) : TWPersistentFile(parent) {}

TWPersistentIniFile::~TWPersistentIniFile()
{
    // Each storage class repeats this call in its own destructor: in a base destructor the virtual
    // calls would no longer reach the SaveOneItem of the derived class. The first destructor to
    // run does the work, and the flag stops the rest.
    saveOnDestroyOnce();
}

namespace {
std::pair<QString, QString> splitIniKey(const QString& key)
{
    // Only the first comma divides: "Window,Left" gives section Window and entry Left, and "a,b,c"
    // gives a and "b,c". A key without a comma becomes a section with no entry.
    const qsizetype comma = key.indexOf(u',');
    if (comma < 0)
        return {key, QString()};
    return {key.left(comma), key.mid(comma + 1)};
}
} // namespace

Value TWPersistentIniFile::RestoreOneItem(const QString& tcKey, const Value& tuDefault)
{
    // Without the file the answer is null, not the default, so the item counts as not stored.
    if (m_cFilePath.isEmpty() || !QFileInfo(m_cFilePath).isFile())
        return Value::null();
    const auto [section, entry] = splitIniKey(tcKey);
    QString def;
    TWValueToStoredText(tuDefault, &def);
    // At most 2047 characters are used; a longer stored text is cut there.
    return Value(xb::ini::read(m_cFilePath, section, entry, def).left(2047));
}

bool TWPersistentIniFile::SaveOneItem(const QString& tcKey, const Value& tuValue)
{
    if (m_cFilePath.isEmpty())
        return false;
    const auto [section, entry] = splitIniKey(tcKey);
    QString text;
    if (!TWValueToStoredText(tuValue, &text))
        return false;
    return xb::ini::write(m_cFilePath, section, entry, text);
}

// --- TWPersistentRegistry --------------------------------------------------------------------

TWPersistentRegistry::TWPersistentRegistry(QObject* parent) : TWPersistent(parent) {}

TWPersistentRegistry::~TWPersistentRegistry()
{
    saveOnDestroyOnce();
}

bool TWPersistentRegistry::Init(const Value& tcKey, const Value& tlNoRestore)
{
    // Checked before the arguments are read, so that a second Init without them, or with others,
    // cannot change the key or the registry object in use.
    if (m_initDone)
        return true;
    if (isNonEmptyText(tcKey))
        m_cKey = tcKey.toString();
    // An object assigned beforehand is kept. The key and this object must be in place before
    // initItems, because that may restore at once and RestoreOneItem uses both.
    if (!m_oRegistry.isObject())
        m_oRegistry = Value(xb::createObject(m_cRegistryClass, m_cRegistryLibrary));
    return initItems(tlNoRestore.toBool());
}

Value TWPersistentRegistry::RestoreOneItem(const QString& tcKey, const Value& tuDefault)
{
    QObject* r = m_oRegistry.toObject();
    if (!r)
        return Value::null();
    QString def;
    TWValueToStoredText(tuDefault, &def);
    return xb::callMethod(r, u"GetKey", {Value(m_cKey), Value(tcKey), Value(def)});
}

bool TWPersistentRegistry::SaveOneItem(const QString& tcKey, const Value& tuValue)
{
    QObject* r = m_oRegistry.toObject();
    if (!r)
        return false;
    return xb::callMethod(r, u"SetKey", {Value(m_cKey), Value(tcKey), tuValue}).toBool();
}

void TWPersistentRegistry::ReleaseMembers()
{
    // From here on SaveOneItem returns false and RestoreOneItem null, so values must be saved
    // before the members are released.
    m_oRegistry = Value::null();
    TWPersistent::ReleaseMembers();
}

// --- TWPersistentForm --------------------------------------------------------------------------

TWPersistentForm::TWPersistentForm(QObject* parent) : TWPersistentRegistry(parent)
{
    // The parent may not lead to a form yet at this point, which is why Save and Restore call
    // watchForm again.
    watchForm();
}

TWPersistentForm::~TWPersistentForm()
{
    saveOnDestroyOnce();
}

QWidget* TWPersistentForm::form() const
{
    return qobject_cast<QWidget*>(TWFormOf(this));
}

void TWPersistentForm::watchForm()
{
    // The form's geometry is followed, so a save that comes when the form is
    // already being taken down still has it.
    if (QWidget* f = form(); f && f != m_watched) {
        // Following a different form ends the watch on the earlier one, so that its moves can no
        // longer overwrite m_lastGeometry.
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = f;
        m_sitsInForm = true;
        f->installEventFilter(this);
        m_lastGeometry = f->geometry();
    }
}

bool TWPersistentForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QWidget* f = m_watched;
        m_lastGeometry = f->geometry();
    }
    // The event is only observed and goes on through the base class, so the form still receives
    // its moves and resizes.
    return TWPersistentRegistry::eventFilter(watched, event);
}

bool TWPersistentForm::DefineItems()
{
    // Left and Top must stay rows 1 and 2, since Restore looks at those rows to decide whether a
    // position was found. The type is given as N, so it does not depend on what the members hold
    // now.
    return AddItem(Value("Left"), Value("This.nLeft"), Value("N")) && AddItem(Value("Top"), Value("This.nTop"), Value("N"))
        && AddItem(Value("Height"), Value("This.nHeight"), Value("N"))
        && AddItem(Value("Width"), Value("This.nWidth"), Value("N"));
}

QSize TWPersistentForm::mainWindowSize()
{
    // The first visible main window gives the size; without one the usable area of the primary
    // screen does, and 1024 by 768 stands in when there is no screen either.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* mw = qobject_cast<QMainWindow*>(w); mw && mw->isVisible())
            return mw->size();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return s->availableGeometry().size();
    return QSize(1024, 768);
}

bool TWPersistentForm::Save(const Value& tcItem, const Value& tuValue)
{
    watchForm();
    if (QWidget* f = form())
        m_lastGeometry = f->geometry();
    // The members are what the items point at, so they are filled before the base class reads
    // them. An object that has never been in a form keeps the values set by its owner.
    if (m_sitsInForm) {
        m_nWidth = m_lastGeometry.width();
        m_nHeight = m_lastGeometry.height();
        m_nLeft = m_lastGeometry.x();
        m_nTop = m_lastGeometry.y();
    }
    return TWPersistentRegistry::Save(tcItem, tuValue);
}

Value TWPersistentForm::Restore(const Value& tcItem)
{
    const Value result = TWPersistentRegistry::Restore(tcItem);
    watchForm();
    QWidget* f = form();
    if (!f)
        return result;
    // One of the two flags is enough to count as placed. It must be read after the base Restore,
    // which sets the flags.
    const bool placed = itemCount() > 0 && (m_aItems->get(1, 5).toBool() || m_aItems->get(2, 5).toBool());
    const QSize main = mainWindowSize();
    if (placed) {
        // The minimum size is applied first and the main window's size last, so the latter wins.
        // With a main window 1280 wide, a stored width of 1600 becomes 1280.
        const int w = int(std::min<double>(main.width(), std::max({m_nWidth, 0.0, double(f->minimumWidth())})));
        const int h = int(std::min<double>(main.height(), std::max({m_nHeight, 0.0, double(f->minimumHeight())})));
        // The corner is kept at least 50 pixels inside the right and bottom limits: in a width of
        // 1280, a stored 1900 becomes 1230, and a stored -200 becomes 0.
        const int x = int(std::min<double>(std::max(m_nLeft, 0.0), main.width() - 50));
        const int y = int(std::min<double>(std::max(m_nTop, 0.0), main.height() - 50));
        f->setGeometry(x, y, w, h); // the form's Left, Top, Width and Height
    } else if (xb::hasProperty(f, u"AutoCenter") && xb::getProperty(f, u"AutoCenter").toBool()) {
        // The size is left alone and only the position is centred: a form 600 wide in 1000 goes to
        // 200. One wider than the main window would get a negative position, so it starts at 0.
        f->setGeometry(std::max(0, (main.width() - f->width()) / 2), std::max(0, (main.height() - f->height()) / 2),
                       f->width(), f->height());
    }
    return result;
}

// --- TWPersistentTable -------------------------------------------------------------------------

TWPersistentTable::TWPersistentTable(QObject* parent)
    : TWPersistentFile(parent), m_session(xb::currentSession().id())
{
}

TWPersistentTable::~TWPersistentTable()
{
    saveOnDestroyOnce();
}

bool TWPersistentTable::Init(const Value& tuFirst, const Value& tuSecond)
{
    // The alias must exist before the base Init, which may restore and so open the table. A
    // generated one keeps two objects without an alias of their own from sharing a work area.
    if (m_cAlias.trimmed().isEmpty())
        m_cAlias = xb::uniqueAlias();
    return TWPersistentFile::Init(tuFirst, tuSecond);
}

bool TWPersistentTable::OpenTable()
{
    // The table belongs to the data session that was current at construction. Switching to it
    // first lets the alias be found even when the caller works in another session.
    xb::SessionScope session(m_session);
    xb::DataSession& s = xb::currentSession();
    if (s.findAlias(m_cAlias))
        return true;
    if (m_cFilePath.isEmpty())
        return false;
    try {
        xb::SelectScope keep;
        const int area = s.use(m_cFilePath, m_cAlias, 0);
        xb::WorkArea& wa = s.area(area);
        // The tag is built on the upper-case key, UPPER(KEY) for a field named KEY, and seekKey
        // passes its key in upper case as well; together they make the lookup ignore case.
        if (!wa.tag(m_cTag))
            wa.indexOn(QStringLiteral("UPPER(%1)").arg(m_cKeyField), m_cTag);
        return true;
    } catch (const xb::Error&) {
        return false;
    }
}

bool TWPersistentTable::seekKey(const QString& key)
{
    xb::WorkArea* wa = xb::currentSession().findAlias(m_cAlias);
    if (!wa)
        return false;
    // The seek runs with exact comparison on, so that a search for "Win" does not stop at a record
    // whose key is "Window". The caller must already have switched to the table's session.
    xb::SettingsScope exact;
    xb::langSettings().exact = true;
    return wa->seek(Value(key.toUpper()), m_cTag);
}

Value TWPersistentTable::RestoreOneItem(const QString& tcKey, const Value& tuDefault)
{
    if (!OpenTable())
        return Value::null();
    xb::SessionScope session(m_session);
    // An unknown key gives back the default, so the target compares equal and stays as it is,
    // whereas a table that cannot be opened gives null.
    if (!seekKey(tcKey))
        return tuDefault;
    Value v = xb::currentSession().findAlias(m_cAlias)->value(m_cValueField);
    // Blanks around a text field are removed, as they would otherwise count as a difference from
    // the target's value.
    if (v.isText())
        v = Value(v.toString().trimmed());
    return v;
}

bool TWPersistentTable::SaveOneItem(const QString& tcKey, const Value& tuValue)
{
    if (!OpenTable())
        return false;
    xb::SessionScope session(m_session);
    xb::WorkArea* wa = xb::currentSession().findAlias(m_cAlias);
    // A successful seek leaves the table on the record to be changed. Otherwise a record is added
    // and given its key first, so the value below lands in the right row in both cases.
    if (!seekKey(tcKey)) {
        wa->appendBlank();
        wa->replace(m_cKeyField, Value(tcKey));
    }
    wa->replace(m_cValueField, tuValue);
    return true;
}

// --- TWConfigMgr ------------------------------------------------------------------------------------

TWConfigMgr::TWConfigMgr(QObject* parent) : TWCustom(parent) {}

void TWConfigMgr::setCFileName(const QString& name)
{
    m_cFileName = name;
    // The persistence object is tied to the old file, so it is dropped; the next Restore makes a
    // new one and loads the items of the new file.
    Reset();
}

void TWConfigMgr::Reset()
{
    m_oPersist = Value::null();
}

void TWConfigMgr::ReleaseMembers()
{
    m_oPersist = Value::null();
    m_oScriptMgr = Value::null();
    TWCustom::ReleaseMembers();
}

bool TWConfigMgr::CheckPersistMgr()
{
    auto* persist = qobject_cast<TWPersistentTable*>(m_oPersist.toObject());
    if (persist)
        return persist->OpenTable();
    // The true argument tells Init not to restore: the file path is not set yet and the items come
    // later, from the table.
    const xb::ObjectRef ref = xb::createObject(m_cPersistentClass, m_cPersistentLibrary, {Value(true)});
    persist = qobject_cast<TWPersistentTable*>(ref.get());
    if (!persist)
        return false;
    // The manager must see a value before it is assigned, because a text starting with "=" is
    // still to be evaluated. The persistence object therefore only reads, and does not save on its
    // way out.
    persist->m_lUpdateTarget = false;
    persist->m_lSaveOnDestroy = false;
    persist->setCFilePath(m_cFileName);
    // Stored before LoadProperties runs, because that method takes the object from this member.
    m_oPersist = Value(ref);
    if (!persist->OpenTable())
        return false;
    LoadProperties();
    return true;
}

bool TWConfigMgr::LoadProperties()
{
    auto* persist = qobject_cast<TWPersistentTable*>(m_oPersist.toObject());
    if (!persist)
        return false;
    xb::WorkArea* wa = xb::dataSession(persist->dataSessionId()).findAlias(persist->m_cAlias);
    if (!wa)
        return false;
    // The rows are collected before any item is added, so the scan is over when AddItem starts to
    // read targets.
    QList<QList<Value>> rows;
    wa->scan([&] {
        rows.append({wa->value(u"KEY"), wa->value(u"TARGET"), wa->value(u"TYPE"), wa->value(u"VALUE")});
        return true;
    });
    for (const QList<Value>& r : rows) {
        const QString type = r[2].toString().trimmed();
        // A blank type is passed as undefined, which makes AddItem take it from the target. A
        // value such as "=2*3" sets the no-convert flag, so it reaches Restore as text even when
        // the type is N.
        persist->AddItem(Value(r[0].toString().trimmed()), Value(r[1].toString().trimmed()),
                         type.isEmpty() ? Value::undefined() : Value(type),
                         Value(r[3].toString().trimmed().startsWith(u'=')));
    }
    return true;
}

bool TWConfigMgr::CheckScriptMgr()
{
    if (!m_oScriptMgr.isObject())
        m_oScriptMgr = Value(xb::createObject(m_cScriptMgrClass, m_cScriptMgrLibrary));
    return m_oScriptMgr.isObject();
}

void TWConfigMgr::Restore(const Value& tcFilter, const Value& toObject)
{
    if (!CheckPersistMgr())
        return;
    // The result is not tested, since scripts are optional: without a script manager a text after
    // "=" is taken as an expression.
    CheckScriptMgr();
    auto* persist = qobject_cast<TWPersistentTable*>(m_oPersist.toObject());
    xb::WorkArea* wa = xb::dataSession(persist->dataSessionId()).findAlias(persist->m_cAlias);
    if (!wa)
        return;
    xb::SelectScope keep;
    const QString filter = tcFilter.isText() ? tcFilter.toString().trimmed() : QString();
    // The rows first: restoring moves the table's record pointer.
    QList<std::pair<QString, QString>> rows;
    wa->setOrder(QString());
    wa->scan([&] {
        // The filter is a prefix of the group, compared without regard to case: "win" takes the
        // groups Win and Windows. Without a text filter the rows of all groups are taken.
        if (wa->value(u"GROUP").toString().trimmed().startsWith(filter, Qt::CaseInsensitive))
            rows.append({wa->value(u"KEY").toString().trimmed(), wa->value(u"TARGET").toString().trimmed()});
        return true;
    });
    QObject* target = toObject.toObject();
    for (const auto& [key, targetName] : rows) {
        Value v = persist->Restore(Value(key));
        if (v.isText() && v.toString().startsWith(u'=')) {
            const QString rest = v.toString().mid(1).trimmed();
            QObject* scripts = m_oScriptMgr.toObject();
            // A script of that name has precedence over an expression. "=2*3" names no script, so
            // "2*3" is evaluated and 6 is assigned. Errors from RunScript are not caught here.
            if (scripts && xb::hasMethod(scripts, u"ScriptExists")
                && xb::callMethod(scripts, u"ScriptExists", {Value(rest)}).toBool()) {
                v = xb::callMethod(scripts, u"RunScript", {Value(rest)});
            } else {
                try {
                    v = xb::lang::evaluate(rest);
                } catch (const std::exception&) {
                    continue; // an expression that fails skips the row
                }
            }
        }
        // With an object given, the target is a plain property name of that object, and a row
        // whose property is missing is passed over. Without one, the name is resolved as for
        // items, and "This" means the configuration manager.
        if (target) {
            if (xb::hasProperty(target, targetName))
                xb::setProperty(target, targetName, v);
        } else {
            writeTargetOf(this, targetName, v);
        }
    }
}

// --- the class factory ---------------------------------------------------------------------------

namespace {
// Init runs here, so that an object whose items cannot be defined is not
// made; the class factory's own Init call then finds it done.
template <class T>
QObject* makePersistent(const QList<Value>& args)
{
    auto* o = new T();
    // Omitted arguments are passed as undefined, so each class's Init applies its own defaults;
    // for the registry classes the first argument is the key.
    if (!o->Init(args.value(0, Value::undefined()), args.value(1, Value::undefined()))) {
        // Switched off before the delete, because the destructor would otherwise save whatever
        // items had been added before the failure.
        o->m_lSaveOnDestroy = false;
        delete o;
        return nullptr;
    }
    return o;
}
// The initialiser runs with the program's static initialisation, so the classes can be created by
// name afterwards. TWConfigMgr is made directly, without an Init step, and ignores its arguments;
// it opens its table at the first Restore.
const bool registered = [] {
    const QString lib = QStringLiteral("twpersist");
    xb::registerClass(QStringLiteral("TWPersistent"), lib, makePersistent<TWPersistent>);
    xb::registerClass(QStringLiteral("TWPersistentIniFile"), lib, makePersistent<TWPersistentIniFile>);
    xb::registerClass(QStringLiteral("TWPersistentRegistry"), lib, makePersistent<TWPersistentRegistry>);
    xb::registerClass(QStringLiteral("TWPersistentForm"), lib, makePersistent<TWPersistentForm>);
    xb::registerClass(QStringLiteral("TWPersistentTable"), lib, makePersistent<TWPersistentTable>);
    xb::registerClass(QStringLiteral("TWConfigMgr"), lib, [](const QList<Value>&) { return new TWConfigMgr(); });
    return true;
}();
} // namespace
