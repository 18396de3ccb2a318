// The report's columns and sort order, and the change tracking of field
// items.

#include "twreports/twrfields.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using xb::Array;
using xb::Value;

namespace {

// Stands in for a dictionary collection: counts the saves it is asked for.
class SaveCounter : public QObject {
    Q_OBJECT
public:
    // Holds one entry per call, in call order. The release checks compare the whole list, so a
    // second save of the same item fails them just as a missing one does.
    QStringList saved;
    // Q_INVOKABLE makes the slot callable by name through the meta-object. Clearing lChanged after
    // noting the name leaves the item marked as saved.
    Q_INVOKABLE void SaveItem(const Value& item)
    {
        saved << xb::getProperty(item.toObject(), u"cFieldName").toString();
        xb::setProperty(item.toObject(), u"lChanged", Value(false));
    }
};

TEST(ReportFields, SortOrderListsGroupEntriesFirstThenByOrder)
{
    auto sorts = xb::create<TWRSortCollection>();
    const xb::ArrayPtr rows = Array::make(3);
    // An empty collection answers 0 yet still reshapes the caller's array: the three elements
    // become one, holding an empty string.
    EXPECT_EQ(sorts->GetArray(Value(rows)), 0);
    EXPECT_EQ(rows->count(), 1);
    EXPECT_EQ(rows->at(1), Value(QString()));

    // Added out of order on purpose. Orders 2, 3 and 12 differ in digits, so a plain text sort
    // would put 12 ahead of 2.
    const struct {
        const char* field;
        int order;
        bool group;
        bool ascending;
    } added[] = {{"C.CITY", 3, false, false}, {"C.ZIP", 12, false, true}, {"C.STATE", 2, false, true},
                 {"C.REGION", 1, true, true}};
    for (const auto& a : added) {
        const Value s = sorts->AddItem(Value(QString::fromLatin1(a.field)));
        xb::setProperty(s.toObject(), u"cFieldName", Value(QString::fromLatin1(a.field)));
        xb::setProperty(s.toObject(), u"nOrder", Value(a.order));
        xb::setProperty(s.toObject(), u"lGroup", Value(a.group));
        xb::setProperty(s.toObject(), u"lAscending", Value(a.ascending));
    }
    // Asserted rather than expected, because the loop below reads four rows of five columns.
    ASSERT_EQ(sorts->GetArray(Value(rows)), 4);
    ASSERT_EQ(rows->cols(), 5);
    // The fifth column is the sort key: "0" for a group entry or "1" for another, then the order
    // padded to two places. Order 2 gives "1 2" and order 12 gives "112"; the blank sorts before a
    // digit, so 2 stays ahead of 12.
    const QList<QList<Value>> expected = {
        {Value(QStringLiteral("C.REGION")), Value(true), Value(1.0), Value(true), Value(QStringLiteral("0 1"))},
        {Value(QStringLiteral("C.STATE")), Value(false), Value(2.0), Value(true), Value(QStringLiteral("1 2"))},
        {Value(QStringLiteral("C.CITY")), Value(false), Value(3.0), Value(false), Value(QStringLiteral("1 3"))},
        {Value(QStringLiteral("C.ZIP")), Value(false), Value(12.0), Value(true), Value(QStringLiteral("112"))},
    };
    for (int r = 0; r < expected.size(); ++r)
        EXPECT_EQ(rows->row(r + 1), expected[r]) << r + 1;
}

TEST(ReportFields, GroupCountAndCaptions)
{
    auto fields = xb::create<TWRFieldCollection>();
    EXPECT_TRUE(fields->m_lSortAbsoluteOrder);
    // The field with nGroup 0 belongs to no group, so three fields give a group count of 2.
    for (int group : {1, 2, 0}) {
        const Value f = fields->AddItem(Value(QStringLiteral("T.F%1").arg(group)));
        ASSERT_TRUE(qobject_cast<TWRField*>(f.toObject()));
        xb::setProperty(f.toObject(), u"nGroup", Value(group));
    }
    EXPECT_EQ(fields->GetGroupCount(), 2);

    // Plain text is trimmed. Text starting with "=" is evaluated and its result turned into text,
    // so "=2*21" gives "42"; an expression that cannot be evaluated comes back unchanged.
    const struct {
        const char *text, *caption;
    } captions[] = {{"  Company  ", "Company"}, {"=upper('name') + '!'", "NAME!"}, {"=2*21", "42"},
                    {"=nosuch(", "=nosuch("}, {"", ""}};
    for (const auto& c : captions)
        EXPECT_EQ(fields->GetCaption(QString::fromLatin1(c.text)), QString::fromLatin1(c.caption)) << c.text;
}

TEST(ReportFields, FieldItemTracksDictionaryWritesAndSavesOnRelease)
{
    // Declared before any item so that it outlives them: a changed item calls its collection while
    // it is being released.
    auto counter = std::make_unique<SaveCounter>();
    struct Write {
        const char* property;
        Value value;
        bool tracked;
    };
    const Write writes[] = {
        {"cCaption", Value(QStringLiteral("x")), true},     {"cFieldType", Value(QStringLiteral("C")), true},
        {"nFieldLen", Value(5), true},                      {"cHeading", Value(QStringLiteral("h")), true},
        {"lCalculated", Value(true), true},                 {"cTotalType", Value(QStringLiteral("S")), true},
        {"nDataTrimming", Value(2), true},                  {"lBookmark", Value(true), true},
        {"aCalcFields", Value(Array::make(1)), true},       {"nWidth", Value(20), false},
        {"nGroup", Value(1), false},                        {"cFontName", Value(QStringLiteral("Arial")), false},
        {"nOrder", Value(3), false},                        {"cCursorFieldName", Value(QStringLiteral("F")), false},
    };
    // Each write gets a new item, since a flag set by one write would otherwise hide that the next
    // one sets none.
    for (const Write& w : writes) {
        auto f = xb::create<TWRField>();
        xb::setProperty(f.get(), QString::fromLatin1(w.property), w.value);
        EXPECT_EQ(f->m_lChanged, w.tracked) << w.property;
    }

    auto f = xb::create<TWRField>();
    EXPECT_EQ(f->m_cTotalType, QStringLiteral("N"));
    EXPECT_EQ(f->m_nHPosition, -1);
    EXPECT_EQ(f->m_nCursorStatus, 1);
    EXPECT_TRUE(f->m_lAutoFit);
    // Switching lReportable off also clears the filterable and sortable flags.
    xb::setProperty(f.get(), u"lReportable", Value(false));
    EXPECT_FALSE(f->m_lFilterable);
    EXPECT_FALSE(f->m_lSortable);
    xb::setProperty(f.get(), u"lReportable", Value(true));
    EXPECT_FALSE(f->m_lFilterable) << "making it reportable again gives nothing back";

    // Saved once on release when changed; never when unchanged or detached.
    const struct {
        bool change;
        bool detach;
        bool saved;
    } releases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    // The inner block ends the item's life, so the release has already happened when the list is
    // compared.
    for (const auto& r : releases) {
        counter->saved.clear();
        {
            auto item = xb::create<TWRField>();
            // Name and collection are set on the members directly. The row without a change
            // expects no save, so this setup must leave the item unmarked.
            item->m_cFieldName = QStringLiteral("T.F");
            item->m_oCollection = Value(counter.get());
            if (r.change)
                xb::setProperty(item.get(), u"cCaption", Value(QStringLiteral("c")));
            if (r.detach)
                xb::setProperty(item.get(), u"oCollection", Value::null());
        }
        EXPECT_EQ(counter->saved, r.saved ? QStringList{QStringLiteral("T.F")} : QStringList());
    }
}

} // namespace

#include "test_twrfields.moc"
