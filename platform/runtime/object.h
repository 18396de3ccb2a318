#pragma once
// The object model: every framework object is a QObject whose properties
// (Q_PROPERTY and added dynamic properties) and methods (Q_INVOKABLE) are
// reached by name, without regard to case; a class factory makes objects by
// (class, library) names; event binding; the call context that tells an
// object's own code from outside code.

#include "platform/runtime/array.h"
#include "platform/runtime/error.h"
#include "platform/runtime/value.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace xb {

// --- ownership -----------------------------------------------------------

// Make the object belong to its references (see ObjectRef).
ObjectRef adopt(QObject* o);
// Run the object's Destroy event (when it has one) and delete it.
void destroyObject(QObject* o);
// Does the object belong to its references (made by create() or adopt())?
bool isOwnedByReferences(const QObject* o);

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const ObjectRef& r) : m_ref(r) {}
    explicit Ref(T* p) : m_ref(p) {}
    T* get() const { return qobject_cast<T*>(m_ref.get()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator ObjectRef() const { return m_ref; }
    operator Value() const { return Value(m_ref); }
    void reset() { m_ref = ObjectRef(); }

private:
    ObjectRef m_ref;
};

// Create an object owned by its references.
template <class T, class... Args>
Ref<T> create(Args&&... args)
{
    T* p = new T(std::forward<Args>(args)...);
    return Ref<T>(adopt(p));
}

// --- members by name -----------------------------------------------------

bool hasProperty(const QObject* o, QStringView name);   // PEMSTATUS(o, name, 5) for properties
bool hasMethod(const QObject* o, QStringView name);     // a Q_INVOKABLE or slot of that name
Value getProperty(const QObject* o, QStringView name);  // error 1734 when there is none
// Sets through the property's WRITE (its assign hook); error 1734 when there
// is no such property, 1743 when it is read-only.
void setProperty(QObject* o, QStringView name, const Value& v);
// ADDPROPERTY: a dynamic property under the given name (case kept for
// listing, looked up without case).
void addProperty(QObject* o, const QString& name, const Value& v = Value());
bool removeProperty(QObject* o, QStringView name);
QStringList propertyNames(const QObject* o); // declared and added, in order
// Call a method by name. Missing trailing arguments get .F. (the platform's
// default for an omitted parameter) converted to the parameter type.
Value callMethod(QObject* o, QStringView name, const QList<Value>& args = {});
// The call, or nothing when there is no such method.
bool tryCallMethod(QObject* o, QStringView name, const QList<Value>& args, Value* result = nullptr);

// Whether expressions from data may call the method: a class lists the
// methods that have no side effects (property reads and look-ups) with
// Q_CLASSINFO("xbSideEffectFree", "Name Name ..."); the lists of its base
// classes count too. Names are compared without case.
bool isSideEffectFree(const QObject* o, QStringView method);

// The class names the object inherits, most derived first ("TWCollection",
// "TWCustom", "QObject").
QStringList classChain(const QObject* o);
bool inheritsClass(const QObject* o, QStringView className); // without case
// The object's Name (objectName), as the platform's Name property.
QString objectName(const QObject* o);

// --- class factory -------------------------------------------------------

using Factory = std::function<QObject*(const QList<Value>& args)>;
// Register a class of a class library; both names are compared without case.
void registerClass(const QString& className, const QString& library, Factory f);
// NEWOBJECT(class, library, ..., args): null when the class is not known;
// the library may be empty (then the first class of that name is taken).
// Init runs with the arguments unless the factory set the dynamic property
// "xbInitDone" on the object.
ObjectRef createObject(const QString& className, const QString& library = QString(),
                       const QList<Value>& args = {});
bool isClassRegistered(const QString& className, const QString& library = QString());
QString libraryOfClass(const QString& className);

// Register at load time: XB_REGISTER_CLASS(TWCollection, "twcollection").
struct ClassRegistrar {
    ClassRegistrar(const char* className, const char* library, Factory f)
    {
        registerClass(QString::fromLatin1(className), QString::fromLatin1(library), std::move(f));
    }
};
#define XB_REGISTER_CLASS(Class, Library)                                                                    \
    static const ::xb::ClassRegistrar xbRegistrar_##Class(#Class, Library,                                   \
                                                          [](const QList<::xb::Value>&) -> QObject* {         \
                                                              return new Class();                             \
                                                          })

// --- call context --------------------------------------------------------

// Marks the running method of an object; CalledFromThisClass() answers
// whether the code that runs a setter belongs to the same object. Every
// method that assigns restricted properties of its own object opens one,
// and the script runner opens one for each method it runs.
class MethodScope {
public:
    explicit MethodScope(const QObject* self);
    ~MethodScope();
    MethodScope(const MethodScope&) = delete;
    MethodScope& operator=(const MethodScope&) = delete;
};
// The object whose method runs, nullptr for outside code.
const QObject* currentSelf();
// True when the code that is running belongs to self.
bool calledFrom(const QObject* self);

// --- event binding -------------------------------------------------------

// BINDEVENT: when source raises event, handler's method runs with the
// event's arguments; the handler can ask eventSource() which object raised it.
void bindEvent(QObject* source, const QString& event, QObject* handler, const QString& method);
void unbindEvents(QObject* source, const QString& event = QString());
// Raise an event: runs the bound handlers in the order of binding; returns
// the number of handlers run.
int raiseEvent(QObject* source, const QString& event, const QList<Value>& args = {});
QObject* eventSource();

// --- conversions ---------------------------------------------------------

// A value as the given Qt meta type (for property writes and method calls).
QVariant toMetaType(const Value& v, QMetaType target);

} // namespace xb
