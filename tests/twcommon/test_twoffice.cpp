// The office automation classes on a system without automation servers.

#include "twcommon/twoffice.h"

#include "platform/runtime/object.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs the same checks on Excel and Word through their shared base class: each call must fail with
// a readable message and leave no server or document behind. Saving is checked separately because
// the two classes word that message differently.
TEST(Office, ServersAnswerThatTheProgramIsNotInstalled)
{
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("book.xlsx"));
    {
        // An empty file is enough, as only its existence matters; leaving the block closes it.
        QFile f(present);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        TWOffice* office;
        const char* installed;
    };
    TWExcel excel;
    TWWord word;
    for (const Case& c : {Case{&excel, "Excel is not installed on this system."},
                          Case{&word, "Word is not installed on this system."}}) {
        SCOPED_TRACE(c.installed);
        c.office->Init();
        EXPECT_EQ(c.office->m_cErrorMessage, QString::fromLatin1(c.installed));
        // Cleared so that the next check cannot pass on the message left by Init().
        c.office->m_cErrorMessage.clear();
        EXPECT_FALSE(c.office->OpenDocument(dir.filePath(QStringLiteral("missing.xlsx"))));
        // The file is checked before the server: a missing file is reported as such even though
        // the program is not installed either.
        EXPECT_EQ(c.office->m_cErrorMessage, dir.filePath(QStringLiteral("missing.xlsx")) + QStringLiteral(" does not exist."));
        EXPECT_FALSE(c.office->OpenDocument(present));
        EXPECT_EQ(c.office->m_cErrorMessage, QString::fromLatin1(c.installed));
        EXPECT_FALSE(c.office->IsServerOpen());
        EXPECT_TRUE(c.office->oDocument().isNull());
    }
    EXPECT_FALSE(excel.SaveDocument());
    EXPECT_EQ(excel.m_cErrorMessage, QStringLiteral("There is no open workbook to save."));
    EXPECT_FALSE(word.SaveDocument());
    EXPECT_EQ(word.m_cErrorMessage, QStringLiteral("No document to save."));
    EXPECT_TRUE(word.CursorToTable().isNull());
    // Made by the class factory, as scripts make them.
    const xb::ObjectRef made = xb::createObject(QStringLiteral("TWExcel"));
    EXPECT_NE(made.get(), nullptr);
}
