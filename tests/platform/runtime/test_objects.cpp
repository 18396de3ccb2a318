/*
 * Checks how objects are reached at run time: properties, methods, classes and events by name,
 * ignoring case, and how long the objects live. Probe is the target, and it records what was done
 * to it in plain fields that the tests read directly. Objects from xb::create live as long as
 * something refers to them, while a Value made from a raw pointer only follows an object owned
 * elsewhere. Method scopes and the current event source exist only for the length of a block or a
 * handler, so tests also check that they are gone afterwards.
 */
#include "platform/runtime/object.h"

#include <gtest/gtest.h>

using xb::Value;

namespace {

// Offers one property of each kind: stored directly in a member, set through a method, read-only,
// and holding a Value of any type. The moc file included at the end supplies the meta-object that
// lookups by name depend on.
class Probe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cName MEMBER m_cName)
    Q_PROPERTY(int nCount READ nCount WRITE setNCount)
    Q_PROPERTY(int nFixed READ nFixed)
    Q_PROPERTY(xb::Value uAny MEMBER m_uAny)

public:
    // Shared by all Probe objects, so a test that checks it must first set it back to 0.
    static int destroyed;
    ~Probe() override { ++destroyed; }
    // For the default argument moc also registers a shorter form of the method, which is how a
    // call by name with one argument can match.
    Q_INVOKABLE QString Join(const QString& a, const QString& b = QStringLiteral("-")) { return a + b; }
    Q_INVOKABLE double Twice(double d) { return d * 2; }
    Q_INVOKABLE void Fail() { throw xb::Error(xb::err::InvalidArgument); }
    // Resizes the array it was handed instead of making a new one, so the caller sees the new
    // element through its own pointer.
    Q_INVOKABLE int Fill(const xb::ArrayPtr& a)
    {
        a->redimension(2);
        a->at(2) = Value(QStringLiteral("two"));
        return 2;
    }
    // The source is there only while a handler runs, so its name is copied for the test to read
    // later.
    Q_INVOKABLE void WhoRaised() { lastSource = xb::eventSource() ? xb::eventSource()->objectName() : QString(); }
    QString lastSource;
    Q_INVOKABLE void Destroy() { destroyEventRan = true; }

    int nCount() const { return m_n; }
    // The check comes before both changes, so a refused value leaves m_n and assigns as they were.
    void setNCount(int n)
    {
        if (n < 0)
            throw xb::Error(xb::err::InvalidArgument, QStringLiteral("nCount"));
        m_n = n;
        ++assigns;
    }
    int nFixed() const { return 42; }

    QString m_cName;
    int m_n = 5; // a creation default: no assign hook
    int assigns = 0;
    Value m_uAny;
    bool destroyEventRan = false;
};
int Probe::destroyed = 0;

} // namespace

TEST(Members, PropertiesByNameWithoutCase)
{
    Probe p;
    EXPECT_TRUE(xb::hasProperty(&p, u"CNAME"));
    xb::setProperty(&p, u"cname", Value(QStringLiteral("Company")));
    EXPECT_EQ(p.m_cName, QStringLiteral("Company"));
    EXPECT_EQ(xb::getProperty(&p, u"CName").toString(), QStringLiteral("Company"));
    // cName is a MEMBER property, written straight to its field, so the counter in setNCount does
    // not move.
    EXPECT_EQ(p.assigns, 0);
    xb::setProperty(&p, u"nCount", Value(7));
    EXPECT_EQ(p.assigns, 1);
    EXPECT_EQ(xb::getProperty(&p, u"NCOUNT").toInt(), 7);
    xb::setProperty(&p, u"uAny", Value(QDate(2020, 5, 6)));
    EXPECT_EQ(p.m_uAny.toDate(), QDate(2020, 5, 6));
}

TEST(Members, PropertyErrors)
{
    Probe p;
    // Gives the number of the error that f raises, or 0 if it raises none.
    const auto number = [&](auto f) {
        try {
            f();
        } catch (const xb::Error& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(number([&] { xb::getProperty(&p, u"nope"); }), xb::err::NameNotFound);
    // nFixed is declared with READ but no WRITE.
    EXPECT_EQ(number([&] { xb::setProperty(&p, u"nFixed", Value(1)); }), xb::err::PropertyReadOnly);
    // an error raised by a setter reaches the caller, and the value stays
    EXPECT_EQ(number([&] { xb::setProperty(&p, u"nCount", Value(-1)); }), xb::err::InvalidArgument);
    EXPECT_EQ(p.nCount(), 5);
}

TEST(Members, AddedPropertiesKeepTheirCaseForListing)
{
    Probe p;
    xb::addProperty(&p, QStringLiteral("cExtraNote"), Value(QStringLiteral("x")));
    EXPECT_TRUE(xb::hasProperty(&p, u"CEXTRANOTE"));
    xb::setProperty(&p, u"cextranote", Value(QStringLiteral("y")));
    EXPECT_EQ(xb::getProperty(&p, u"cExtraNote").toString(), QStringLiteral("y"));
    EXPECT_TRUE(xb::propertyNames(&p).contains(QStringLiteral("cExtraNote")));
    // objectName comes from QObject itself and is kept out of the list.
    EXPECT_FALSE(xb::propertyNames(&p).contains(QStringLiteral("objectName")));
}

TEST(Members, MethodsByNameWithDefaultsAndArrays)
{
    Probe p;
    EXPECT_TRUE(xb::hasMethod(&p, u"join"));
    EXPECT_FALSE(xb::hasMethod(&p, u"nothing"));
    // With b left out the default "-" applies, giving "a-".
    EXPECT_EQ(xb::callMethod(&p, u"JOIN", {Value(QStringLiteral("a"))}).toString(), QStringLiteral("a-"));
    EXPECT_EQ(xb::callMethod(&p, u"join", {Value(QStringLiteral("a")), Value(QStringLiteral("b"))}).toString(),
              QStringLiteral("ab"));
    EXPECT_DOUBLE_EQ(xb::callMethod(&p, u"Twice", {Value(1.25)}).toDouble(), 2.5);
    auto a = xb::Array::make(1);
    EXPECT_EQ(xb::callMethod(&p, u"Fill", {Value(a)}).toInt(), 2);
    EXPECT_EQ(a->at(2).toString(), QStringLiteral("two"));
    EXPECT_THROW(xb::callMethod(&p, u"Fail"), xb::Error);
    EXPECT_THROW(xb::callMethod(&p, u"Missing"), xb::Error);
    // An argument too many is an error and is not silently dropped.
    EXPECT_THROW(xb::callMethod(&p, u"Twice", {Value(1), Value(2)}), xb::Error);
}

TEST(Ownership, LastReferenceRunsDestroyAndDeletes)
{
    Probe::destroyed = 0;
    // QPointer turns null when the object is deleted but does not keep it alive, so it can watch
    // without changing the outcome.
    QPointer<Probe> watch;
    {
        auto r = xb::create<Probe>();
        watch = r.get();
        Value copy = r; // a second reference
        // The Value still refers to the object, so it survives this reset and goes only when copy
        // leaves the block.
        r.reset();
        EXPECT_FALSE(watch.isNull());
    }
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(Probe::destroyed, 1);
}

TEST(Ownership, ForeignObjectsAreOnlyFollowed)
{
    Probe::destroyed = 0;
    auto p = std::make_unique<Probe>();
    {
        // When this Value ends, the object must remain, because the unique_ptr still owns it.
        Value v(p.get());
        EXPECT_TRUE(v.isObject());
    }
    EXPECT_EQ(Probe::destroyed, 0);
    Value v(p.get());
    // The Value outlives its object here and must notice. It then reports X, the same letter as a
    // null.
    p.reset();
    EXPECT_FALSE(v.isObject());
    EXPECT_EQ(v.varType(), QLatin1Char('X'));
}

TEST(Factory, ClassesByNameAndLibraryWithoutCase)
{
    xb::registerClass(QStringLiteral("ProbeClass"), QStringLiteral("probelib"), [](const QList<Value>&) {
        return new Probe();
    });
    EXPECT_TRUE(xb::isClassRegistered(QStringLiteral("PROBECLASS"), QStringLiteral("ProbeLib")));
    EXPECT_TRUE(xb::createObject(QStringLiteral("probeclass"), QStringLiteral("PROBELIB")));
    EXPECT_TRUE(xb::createObject(QStringLiteral("probeclass")));
    // A named library must match. A class found in another library is not used instead.
    EXPECT_FALSE(xb::createObject(QStringLiteral("probeclass"), QStringLiteral("otherlib")));
    EXPECT_FALSE(xb::createObject(QStringLiteral("NoSuchClass")));
    EXPECT_EQ(xb::libraryOfClass(QStringLiteral("probeclass")), QStringLiteral("probelib"));
}

TEST(CallContext, OwnCodeIsToldFromOutsideCode)
{
    Probe a, b;
    EXPECT_FALSE(xb::calledFrom(&a));
    {
        xb::MethodScope inA(&a);
        EXPECT_TRUE(xb::calledFrom(&a));
        {
            // Only the innermost scope counts. While b's method runs, a is not the caller,
            // although its own scope is still open further out.
            xb::MethodScope inB(&b);
            EXPECT_FALSE(xb::calledFrom(&a));
        }
        EXPECT_TRUE(xb::calledFrom(&a));
    }
    EXPECT_EQ(xb::currentSelf(), nullptr);
}

TEST(Events, HandlersKnowWhichObjectRaised)
{
    Probe source1, source2, handler;
    source1.setObjectName(QStringLiteral("first"));
    source2.setObjectName(QStringLiteral("second"));
    xb::bindEvent(&source1, QStringLiteral("Click"), &handler, QStringLiteral("WhoRaised"));
    xb::bindEvent(&source2, QStringLiteral("Click"), &handler, QStringLiteral("WhoRaised"));
    // Differs from the binding before it only in case, so it adds nothing. Otherwise the next
    // raise would return 2.
    xb::bindEvent(&source2, QStringLiteral("click"), &handler, QStringLiteral("whoraised")); // already bound
    // The result is the number of handlers that ran.
    EXPECT_EQ(xb::raiseEvent(&source2, QStringLiteral("CLICK")), 1);
    EXPECT_EQ(handler.lastSource, QStringLiteral("second"));
    EXPECT_EQ(xb::raiseEvent(&source1, QStringLiteral("Click")), 1);
    EXPECT_EQ(handler.lastSource, QStringLiteral("first"));
    EXPECT_EQ(xb::raiseEvent(&source1, QStringLiteral("DblClick")), 0);
    xb::unbindEvents(&source1);
    EXPECT_EQ(xb::raiseEvent(&source1, QStringLiteral("Click")), 0);
    EXPECT_EQ(xb::eventSource(), nullptr);
}

#include "test_objects.moc"
