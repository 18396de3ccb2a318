/*
 * Reaches members by name through Qt's meta-object first and the object's dynamic properties
 * second, and runs them with the object's own qt_metacall after toMetaType has given each value
 * the exact C++ type. Object creation, event raising and destruction all go through the same
 * callMethod path, so Init, bound handlers and Destroy are found and fail like other methods. The
 * class list and the event bindings are process-wide, while the stacks of running objects and
 * event sources and the side-effect cache belong to one thread. Results come back through
 * Value::fromVariant.
 */
#include "platform/runtime/object.h"

#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QMetaMethod>
#include <QMetaProperty>

#include <vector>

namespace xb {

// Destroy runs before the delete because the object must still be whole for it: its properties and
// methods are reachable by name until then. A null object is ignored.
void destroyObject(QObject* o)
{
    if (!o)
        return;
    if (hasMethod(o, u"Destroy"))
        callMethod(o, u"Destroy");
    delete o;
}

// --- member look-up -------------------------------------------------------

namespace {

bool sameName(QStringView a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

int findProperty(const QMetaObject* mo, QStringView name)
{
    // The meta-object numbers inherited properties before those of the derived class, so counting
    // down finds a redeclared property in the most derived class first.
    for (int i = mo->propertyCount() - 1; i >= 0; --i) {
        if (sameName(name, mo->property(i).name()))
            return i;
    }
    return -1;
}

// Returns the name as it was stored, not as it was asked for, because QObject::property() and
// setProperty() match case exactly. An empty array means there is none.
QByteArray findDynamic(const QObject* o, QStringView name)
{
    const auto names = o->dynamicPropertyNames();
    for (const QByteArray& n : names) {
        if (name.compare(QString::fromUtf8(n), Qt::CaseInsensitive) == 0)
            return n;
    }
    return QByteArray();
}

// Signals and constructors are left out, and so are slots that are not public.
bool isCallable(const QMetaMethod& m)
{
    return (m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot)
        && m.access() == QMetaMethod::Public;
}

// The method to call: of that name, taking at least the given arguments,
// the one with the fewest parameters (overloads made by default arguments).
int findMethod(const QMetaObject* mo, QStringView name, int argc)
{
    // With overloads of 1, 2 and 3 parameters and argc 2, best ends at the one with 2. With argc 4
    // nothing fits and best stays -1.
    int best = -1;
    int bestCount = INT_MAX;
    // The overload with the most parameters, returned when none takes enough arguments. The caller
    // can then report too many arguments instead of an unknown method.
    int any = -1;
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (!isCallable(m) || !sameName(name, m.name().constData()))
            continue;
        if (any < 0 || m.parameterCount() > mo->method(any).parameterCount())
            any = i;
        // The strict comparison keeps the first match among equal counts, and as the loop counts
        // down that is the most derived override.
        if (m.parameterCount() >= argc && m.parameterCount() < bestCount) {
            best = i;
            bestCount = m.parameterCount();
        }
    }
    return best >= 0 ? best : any;
}

// Storage for one argument of a meta call.
struct ArgSlot {
    QVariant value;
};

} // namespace

bool hasProperty(const QObject* o, QStringView name)
{
    if (!o)
        return false;
    return findProperty(o->metaObject(), name) >= 0 || !findDynamic(o, name).isEmpty();
}

bool hasMethod(const QObject* o, QStringView name)
{
    if (!o)
        return false;
    const QMetaObject* mo = o->metaObject();
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (isCallable(m) && sameName(name, m.name().constData()))
            return true;
    }
    return false;
}

// A declared property hides a dynamic one whose name differs only in case. A name found in neither
// place is an error, so callers that are unsure ask hasProperty() first.
Value getProperty(const QObject* o, QStringView name)
{
    if (!o)
        throw Error(err::NameNotFound, name.toString());
    const int i = findProperty(o->metaObject(), name);
    if (i >= 0)
        return Value::fromVariant(o->metaObject()->property(i).read(o));
    const QByteArray dyn = findDynamic(o, name);
    if (!dyn.isEmpty())
        return Value::fromVariant(o->property(dyn.constData()));
    throw Error(err::NameNotFound, name.toString());
}

void setProperty(QObject* o, QStringView name, const Value& v)
{
    if (!o)
        throw Error(err::NameNotFound, name.toString());
    const QMetaObject* mo = o->metaObject();
    const int i = findProperty(mo, name);
    if (i >= 0) {
        const QMetaProperty p = mo->property(i);
        if (!p.isWritable())
            throw Error(err::PropertyReadOnly, QString::fromLatin1(p.name()));
        // qt_metacall converts nothing and the generated code casts the raw pointer, so the value
        // must have exactly the property's type before the call.
        QVariant arg = toMetaType(v, p.metaType());
        int status = -1;
        int flags = 0;
        // The first entry points at the data itself. For a QVariant property the data is the
        // variant, so its own address is passed rather than that of its content. The other entries
        // follow the layout Qt uses for property writes.
        void* argv[] = {p.metaType() == QMetaType::fromType<QVariant>() ? static_cast<void*>(&arg) : arg.data(),
                        &arg, &status, &flags};
        // Called on the object's own meta-call so that an error its setter
        // raises travels back to the caller.
        o->qt_metacall(QMetaObject::WriteProperty, i, argv);
        return;
    }
    const QByteArray dyn = findDynamic(o, name);
    if (!dyn.isEmpty()) {
        // The whole Value is wrapped in the variant, so its type and null state survive. The
        // wrapper is valid even for a null value, which matters because Qt removes a dynamic
        // property that is set to an invalid variant.
        o->setProperty(dyn.constData(), v.toVariant());
        return;
    }
    throw Error(err::NameNotFound, name.toString());
}

// Adding a name that exists assigns to it. A declared property goes through setProperty(), with
// its read-only error, and a dynamic one keeps its first spelling: adding "Total" after "total"
// changes "total".
void addProperty(QObject* o, const QString& name, const Value& v)
{
    if (!o)
        return;
    if (findProperty(o->metaObject(), name) >= 0) {
        setProperty(o, name, v);
        return;
    }
    QByteArray dyn = findDynamic(o, name);
    if (dyn.isEmpty())
        dyn = name.toUtf8();
    o->setProperty(dyn.constData(), v.toVariant());
}

bool removeProperty(QObject* o, QStringView name)
{
    if (!o)
        return false;
    const QByteArray dyn = findDynamic(o, name);
    if (dyn.isEmpty())
        return false;
    // Setting an invalid variant is Qt's way to remove a dynamic property. Declared properties
    // never get here, as only dynamic names are searched.
    o->setProperty(dyn.constData(), QVariant());
    return true;
}

// Leaves out objectName, which QObject itself declares, and dynamic names that begin with an
// underscore. Those can still be read and set by name, since the look-up does not filter them.
QStringList propertyNames(const QObject* o)
{
    QStringList names;
    if (!o)
        return names;
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QString n = QString::fromLatin1(mo->property(i).name());
        if (n != QLatin1String("objectName"))
            names.append(n);
    }
    for (const QByteArray& n : o->dynamicPropertyNames()) {
        if (!n.startsWith('_'))
            names.append(QString::fromUtf8(n));
    }
    return names;
}

// False means only that the object is null or has no method of that name. Too many arguments raise
// an error, and errors from the method itself pass through.
bool tryCallMethod(QObject* o, QStringView name, const QList<Value>& args, Value* result)
{
    if (!o)
        return false;
    const QMetaObject* mo = o->metaObject();
    const int index = findMethod(mo, name, int(args.size()));
    if (index < 0)
        return false;
    const QMetaMethod m = mo->method(index);
    const int n = m.parameterCount();
    if (args.size() > n)
        throw Error(err::InvalidArgument, name.toString());
    // Slot 0 is for the return value and the parameters follow from 1, as qt_metacall expects.
    // Both vectors get their full size here, because argv points into storage and a later growth
    // would leave those pointers dangling.
    std::vector<QVariant> storage(size_t(n) + 1);
    std::vector<void*> argv(size_t(n) + 1, nullptr);
    const QMetaType rt = m.returnMetaType();
    const bool hasReturn = rt.isValid() && rt.id() != QMetaType::Void;
    if (hasReturn) {
        // A default-made value of the return type, which the call then assigns to. For a void
        // method argv[0] stays null.
        storage[0] = QVariant(rt);
        argv[0] = rt == QMetaType::fromType<QVariant>() ? static_cast<void*>(&storage[0]) : storage[0].data();
    }
    for (int i = 0; i < n; ++i) {
        const QMetaType pt = m.parameterMetaType(i);
        // Called with one argument, a method with three int parameters gets 0 for the other two,
        // because .F. converts to 0. The reference keeps the temporary alive until the end of this
        // pass.
        const Value& a = i < args.size() ? args[i] : Value(false);
        storage[size_t(i) + 1] = toMetaType(a, pt);
        argv[size_t(i) + 1] =
            pt == QMetaType::fromType<QVariant>() ? static_cast<void*>(&storage[size_t(i) + 1]) : storage[size_t(i) + 1].data();
    }
    // The object's own meta-call runs the method, so that errors it throws
    // pass through our code only.
    o->qt_metacall(QMetaObject::InvokeMetaMethod, index, argv.data());
    // A method without a return value answers .T.
    if (result)
        *result = hasReturn ? Value::fromVariant(storage[0]) : Value(true);
    return true;
}

// Turns the "no such method" answer of tryCallMethod() into an error, for callers that need the
// method to exist.
Value callMethod(QObject* o, QStringView name, const QList<Value>& args)
{
    Value result;
    if (!tryCallMethod(o, name, args, &result))
        throw Error(err::UnknownMember, name.toString());
    return result;
}

bool isSideEffectFree(const QObject* o, QStringView method)
{
    if (!o)
        return false;
    // Upper-case names for each class, read once from its class information.
    thread_local QHash<const QMetaObject*, QSet<QString>> cache;
    const QMetaObject* mo = o->metaObject();
    auto it = cache.constFind(mo);
    if (it == cache.cend()) {
        QSet<QString> names;
        // classInfoCount() includes inherited entries, so each class is read from its own offset.
        // Walking up the chain then joins the lists of all base classes without reading an entry
        // twice.
        for (const QMetaObject* c = mo; c; c = c->superClass())
            for (int i = c->classInfoOffset(); i < c->classInfoCount(); ++i)
                if (qstrcmp(c->classInfo(i).name(), "xbSideEffectFree") == 0)
                    for (const QString& n : QString::fromLatin1(c->classInfo(i).value()).split(u' ', Qt::SkipEmptyParts))
                        names.insert(n.toUpper());
        it = cache.insert(mo, names);
    }
    return it->contains(method.toString().toUpper());
}

QStringList classChain(const QObject* o)
{
    QStringList chain;
    for (const QMetaObject* mo = o ? o->metaObject() : nullptr; mo; mo = mo->superClass())
        chain.append(QString::fromLatin1(mo->className()));
    return chain;
}

// The object's own class counts as well. A null object inherits nothing.
bool inheritsClass(const QObject* o, QStringView className)
{
    for (const QMetaObject* mo = o ? o->metaObject() : nullptr; mo; mo = mo->superClass()) {
        if (sameName(className, mo->className()))
            return true;
    }
    return false;
}

QString objectName(const QObject* o)
{
    return o ? o->objectName() : QString();
}

// --- class factory ------------------------------------------------------

namespace {
struct ClassEntry {
    QString className;
    QString library;
    Factory factory;
};
// A static inside the function is built on first use, so registrars that run during static
// initialisation in other source files find the list ready.
QList<ClassEntry>& classes()
{
    static QList<ClassEntry> c;
    return c;
}
// Takes the first match in order of registration. The pointer leads into the list, so it holds
// only until the next class is appended.
const ClassEntry* findClass(const QString& className, const QString& library)
{
    const QString lib = library.trimmed();
    for (const ClassEntry& e : classes()) {
        if (e.className.compare(className.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        if (lib.isEmpty() || e.library.compare(lib, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}
} // namespace

void registerClass(const QString& className, const QString& library, Factory f)
{
    for (ClassEntry& e : classes()) {
        if (e.className.compare(className, Qt::CaseInsensitive) == 0
            && e.library.compare(library, Qt::CaseInsensitive) == 0) {
            // Registering the same class and library again replaces the factory in place. The
            // entry keeps its position, which decides the match when no library is given.
            e.factory = std::move(f);
            return;
        }
    }
    classes().append({className, library, std::move(f)});
}

ObjectRef createObject(const QString& className, const QString& library, const QList<Value>& args)
{
    const ClassEntry* e = findClass(className, library);
    if (!e)
        return ObjectRef();
    QObject* o = e->factory(args);
    if (!o)
        return ObjectRef();
    // Taken before Init so that the object has an owner while Init runs. Without it, the last
    // reference made and dropped inside Init could not keep or free it properly; with it, an Init
    // that throws releases the object on the way out.
    ObjectRef ref = adopt(o);
    // The platform's Init event runs with the creation arguments, unless the
    // factory ran the object's whole creation itself (forms: Load, members,
    // Init) and marked it so.
    if (hasMethod(o, u"Init") && !o->property("xbInitDone").toBool())
        callMethod(o, u"Init", args);
    return ref;
}

bool isClassRegistered(const QString& className, const QString& library)
{
    return findClass(className, library) != nullptr;
}

QString libraryOfClass(const QString& className)
{
    const ClassEntry* e = findClass(className, QString());
    return e ? e->library : QString();
}

// --- call context -------------------------------------------------------

namespace {
// A stack, because a method of one object may call into another: when the inner scope ends, the
// outer object is current again.
std::vector<const QObject*>& selfStack()
{
    thread_local std::vector<const QObject*> s;
    return s;
}
std::vector<QObject*>& eventSources()
{
    thread_local std::vector<QObject*> s;
    return s;
}
} // namespace

MethodScope::MethodScope(const QObject* self)
{
    selfStack().push_back(self);
}

// Scopes must end in the reverse order of their start, which holds for local variables, also when
// an exception leaves the method.
MethodScope::~MethodScope()
{
    selfStack().pop_back();
}

const QObject* currentSelf()
{
    return selfStack().empty() ? nullptr : selfStack().back();
}

// The test for null matters: outside a method currentSelf() is null too, and a null self would
// otherwise match it.
bool calledFrom(const QObject* self)
{
    return self && currentSelf() == self;
}

// --- event binding --------------------------------------------------------

namespace {
// Owns neither object. Both pointers turn null when their object is deleted, so a binding never
// leads to a dead one.
struct Binding {
    QPointer<QObject> source;
    QString event;
    QPointer<QObject> handler;
    QString method;
};
QList<Binding>& bindings()
{
    static QList<Binding> b;
    return b;
}
} // namespace

void bindEvent(QObject* source, const QString& event, QObject* handler, const QString& method)
{
    if (!source || !handler)
        return;
    // An identical binding is not added twice, so the handler runs once for each raise.
    for (const Binding& b : bindings()) {
        if (b.source == source && b.handler == handler && b.event.compare(event, Qt::CaseInsensitive) == 0
            && b.method.compare(method, Qt::CaseInsensitive) == 0)
            return;
    }
    bindings().append({source, event, handler, method});
}

void unbindEvents(QObject* source, const QString& event)
{
    // An empty event name removes all bindings of the source. Entries whose source is gone are
    // dropped on the way, whichever source was asked for.
    bindings().removeIf([&](const Binding& b) {
        return !b.source || (b.source == source && (event.isEmpty() || b.event.compare(event, Qt::CaseInsensitive) == 0));
    });
}

int raiseEvent(QObject* source, const QString& event, const QList<Value>& args)
{
    // Works on a copy, since a handler may bind or unbind and so change the list during the loop.
    // A handler unbound by an earlier one therefore still runs in this raise.
    QList<Binding> matching;
    for (const Binding& b : bindings()) {
        if (b.source == source && b.handler && b.event.compare(event, Qt::CaseInsensitive) == 0)
            matching.append(b);
    }
    int n = 0;
    for (const Binding& b : matching) {
        // Checked again here because an earlier handler may have deleted either object.
        if (!b.handler || !b.source)
            continue;
        // Pushed for each call so that eventSource() answers correctly inside nested raises, and
        // popped on both ways out. An error from a handler ends the raise, and the remaining
        // handlers do not run.
        eventSources().push_back(source);
        try {
            callMethod(b.handler.data(), b.method, args);
        } catch (...) {
            eventSources().pop_back();
            throw;
        }
        eventSources().pop_back();
        ++n;
    }
    return n;
}

QObject* eventSource()
{
    return eventSources().empty() ? nullptr : eventSources().back();
}

// --- conversions ----------------------------------------------------------

QVariant toMetaType(const Value& v, QMetaType target)
{
    if (target == QMetaType::fromType<Value>())
        return QVariant::fromValue(v);
    // The variant holds the Value itself and not its bare content, so the receiver can get back
    // its type and null state through fromVariant().
    if (target == QMetaType::fromType<QVariant>())
        return QVariant::fromValue(v);
    if (target == QMetaType::fromType<ArrayPtr>())
        return QVariant::fromValue(v.toArray());
    if (target == QMetaType::fromType<ObjectRef>())
        return QVariant::fromValue(v.toObjectRef());
    if (target.flags() & QMetaType::PointerToQObject) {
        QObject* p = v.toObject();
        // An object of another class is passed as a null pointer, because the receiver would use
        // the pointer as its declared class without a check.
        if (p && target.metaObject() && !p->metaObject()->inherits(target.metaObject()))
            p = nullptr;
        return QVariant(target, &p);
    }
    switch (target.id()) {
    case QMetaType::QString:
        // Fifteen significant digits without trailing zeros: 2.50 becomes "2.5" and 3.0 becomes
        // "3".
        if (v.isNumeric())
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    case QMetaType::Bool:
        return v.isNumeric() ? v.toDouble() != 0.0 : v.toBool();
    case QMetaType::Int:
        return int(v.toInt());
    case QMetaType::LongLong:
        return qlonglong(v.toInt());
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QByteArray:
        return v.toBytes();
    default:
        break;
    }
    // For other types Qt's registered conversions are tried. When they fail the result is a
    // default value of the target type, so that the caller still has storage of the right type to
    // point at.
    QVariant var = QVariant::fromValue(v);
    if (var.convert(target))
        return var;
    return QVariant(target);
}

} // namespace xb
