// The maintenance form's find dialog with the query engine's field
// collection: the fields of the form's own table, searched in its session.

#include "twcommon/twforms.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// The smallest form the find dialog can search: one table and one bound text box. The table is
// opened in the form's own data session, so a field collection that looked in the caller's session
// would not find it there.
class CitiesForm : public TWMaintForm {
public:
    explicit CitiesForm(const QString& path)
    {
        m_cMainTable = QStringLiteral("CITIES");
        m_cQueryClass.clear();
        {
            // The scope makes the form's session current just for the use() call; after the
            // closing brace the caller's session is current again.
            xb::SessionScope scope(DataSessionId());
            xb::currentSession().use(path, QStringLiteral("CITIES"), 0, xb::OpenMode::Shared);
        }
        txtName = new TWTextBox(this);
        bind(txtName, QStringLiteral("NAME"));
    }
    TWTextBox* txtName;
};

} // namespace

TEST(FindAnyField, OffersTheFieldsOfTheFormsOwnTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cities.dbf");
    xb::TablePtr t = xb::Table::create(path, {{"NAME", 'C', 12}, {"COUNTRY", 'C', 10}});
    for (const char* r : {"Oslo", "Rome", "Bergen"})
        t->setValue(t->appendBlank(), 0, Value(r));
    // Closed here so that the form opens the file itself, through its own session.
    t->close();
    TWSetTransientMessagePresenter([](const QString&) {});
    QPointer<CitiesForm> form = TWCreateForm<CitiesForm>(path);
    ASSERT_TRUE(form);
    form->FindRecord();
    QPointer<TWFindAnyFieldForm> find = qobject_cast<TWFindAnyFieldForm*>(form->m_oFind.toObject());
    ASSERT_TRUE(find);
    ASSERT_TRUE(find->m_oFieldCollection) << "the query engine's collection was made";
    QStringList names;
    for (const auto& r : find->fieldRows())
        names << r.caption + u'=' + r.name;
    EXPECT_EQ(find->fieldRows().size(), 2) << names.join(u',').toStdString();
    EXPECT_EQ(xb::getProperty(find->m_oFieldCollection.get(), u"Count").toInt(), 2)
        << "the collection found the table in the form's data session";
    const int row = find->cboField->findText(QStringLiteral("Name"), Qt::MatchContains);
    ASSERT_GE(row, 0) << names.join(u',').toStdString();
    // Setting the index from code does not emit activated, so the signal is sent by hand to stand
    // for a user's pick.
    find->cboField->setCurrentIndex(row);
    emit find->cboField->activated(row);
    // Of Oslo, Rome and Bergen, "ber" fits just the third, and in a different case, so reaching
    // Bergen shows a match that ignores case.
    find->oFind->txtValue->setText(QStringLiteral("ber"));
    QTest::mouseClick(find->cmdOK, Qt::LeftButton);
    EXPECT_EQ(form->txtName->text(), "Bergen");
    // Both are QPointers: if either object has already gone, delete receives null and does
    // nothing.
    delete find.data();
    delete form.data();
    TWSetTransientMessagePresenter(nullptr);
}
