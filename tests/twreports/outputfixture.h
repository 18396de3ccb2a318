#pragma once
// A hand-built result cursor and the report columns over it, for the
// output writers' tests.

#include "twreports/twrfields.h"
#include "twreports/twroutput.h"

#include "platform/lang/settings.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace twoutput {

// An HTML file that HTML Tidy reads without a warning: well formed, valid
// HTML5, its encoding declared.
inline void expectValidHtml(const QString& path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty()) {
        ADD_FAILURE() << "HTML Tidy (the package tidy) is not installed";
        return;
    }
    QProcess p;
    p.start(QStringLiteral("tidy"), {QStringLiteral("-q"), QStringLiteral("-e"), path});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << path.toStdString() << "\n" << p.readAllStandardError().toStdString();
}

struct Column {
    const char* name;
    char type;
    int width;
    int decimals;
    const char* caption;
    int reportWidth = 10; // nWidth
    int group = 0;
    bool groupCount = false;
    int status = 1;
};

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        xb::langSettings().dateFormat = QStringLiteral("AMERICAN");
    }
    void TearDown() override
    {
        fields.reset();
        xb::currentSession().closeAll();
    }

    // The cursor (selected) and a field collection with one report column
    // per cursor column.
    void makeCursor(const QString& alias, const QList<Column>& columns, const QList<QList<xb::Value>>& rows)
    {
        QList<xb::FieldDef> defs;
        for (const Column& c : columns)
            defs.append(xb::FieldDef(QString::fromLatin1(c.name), c.type, c.width, c.decimals, true));
        xb::DataSession& s = xb::currentSession();
        s.createCursor(alias, defs, 0);
        for (const auto& r : rows)
            s.current().appendValues(r);
        s.current().goTop();
        fields = xb::create<TWRFieldCollection>();
        for (const Column& c : columns) {
            if (c.status < 0)
                continue; // a cursor column without a report column
            const xb::Value f = fields->AddItem(xb::Value(QStringLiteral("T.") + QString::fromLatin1(c.name)));
            QObject* o = f.toObject();
            xb::setProperty(o, u"cCursorFieldName", xb::Value(QString::fromLatin1(c.name)));
            xb::setProperty(o, u"cFieldType", xb::Value(QString(QChar::fromLatin1(c.type))));
            xb::setProperty(o, u"nFieldLen", xb::Value(c.width));
            xb::setProperty(o, u"nFieldDec", xb::Value(c.decimals));
            xb::setProperty(o, u"cCaption", xb::Value(QString::fromUtf8(c.caption)));
            xb::setProperty(o, u"nWidth", xb::Value(c.reportWidth));
            xb::setProperty(o, u"nGroup", xb::Value(c.group));
            xb::setProperty(o, u"lGroupCount", xb::Value(c.groupCount));
            xb::setProperty(o, u"nCursorStatus", xb::Value(c.status));
        }
    }

    // A writer of class T over the fixture's columns, writing to the file.
    template <class T>
    xb::Ref<T> writer(const QString& file, bool summary = false)
    {
        auto w = xb::create<T>();
        w->m_oFieldsCollection = xb::Value(fields);
        w->m_cOutputFileName = dir.filePath(file);
        w->m_lSummary = summary;
        return w;
    }

    // The report column over a cursor column, and one of its properties.
    QObject* field(const char* name)
    {
        for (int i = 1; i <= fields->Count(); ++i) {
            QObject* o = fields->Item(xb::Value(i)).toObject();
            if (xb::getProperty(o, u"cCursorFieldName").toString() == QLatin1StringView(name))
                return o;
        }
        ADD_FAILURE() << "no report column " << name;
        return nullptr;
    }
    void set(const char* name, const char16_t* property, const xb::Value& v)
    {
        xb::setProperty(field(name), property, v);
    }

    QByteArray bytes(const QString& file) const
    {
        QFile f(dir.filePath(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    xb::SettingsScope settings;
    QTemporaryDir dir;
    xb::Ref<TWRFieldCollection> fields;
};

} // namespace twoutput
