#pragma once
// Shared pieces of the report runner tests: data cursors, page dumps
// compared with golden files, PNG rendering and pdftotext.

#include "platform/report/output.h"
#include "platform/report/pages.h"
#include "platform/table/session.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>

namespace twtest {

// A cursor in a free work area of the current session, filled with rows.
inline void makeCursor(const QString& alias, const QList<xb::FieldDef>& fields, const QList<QList<xb::Value>>& rows)
{
    xb::DataSession& s = xb::currentSession();
    if (s.findAlias(alias))
        s.closeAlias(alias);
    xb::SelectScope keep;
    const int area = s.createCursor(alias, fields, 0);
    for (const auto& r : rows)
        s.area(area).appendValues(r);
}

// One line per drawing item: kind, position and size (rounded to 1/1000
// inch) and the text.
inline QStringList dumpPage(const xb::report::Page& p)
{
    QStringList out;
    for (const auto& it : p.items) {
        static const char* kinds = "TLRI";
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(QChar::fromLatin1(kinds[it.kind]))
                   .arg(std::lround(it.rect.left() / 10))
                   .arg(std::lround(it.rect.top() / 10))
                   .arg(std::lround(it.rect.width() / 10))
                   .arg(std::lround(it.rect.height() / 10))
                   .arg(it.text);
    }
    return out;
}

inline QStringList dumpPages(const QList<xb::report::Page>& pages)
{
    QStringList out;
    for (const auto& p : pages) {
        out << QStringLiteral("page %1 number %2").arg(p.index).arg(p.number);
        out += dumpPage(p);
    }
    return out;
}

// Compares the dump with tests/platform/report/golden/<name>.txt, numbers
// within tol (in 1/1000 inch). TW_UPDATE_GOLDEN=1 writes the file instead.
inline void expectGolden(const QString& name, const QStringList& dump, int tol = 3)
{
    const QString path = sourceDir() + QStringLiteral("/tests/platform/report/golden/") + name + QStringLiteral(".txt");
    if (qEnvironmentVariableIntValue("TW_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        f.write(dump.join(u'\n').toUtf8() + "\n");
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << "no golden file " << path.toStdString();
    QStringList golden = QString::fromUtf8(f.readAll()).split(u'\n');
    while (!golden.isEmpty() && golden.last().isEmpty())
        golden.removeLast();
    ASSERT_EQ(golden.size(), dump.size()) << "items differ in number from the golden pages of " << name.toStdString();
    for (qsizetype i = 0; i < golden.size(); ++i) {
        const QStringList a = golden[i].split(u' '), b = dump[i].split(u' ');
        bool same = a.size() == b.size();
        for (qsizetype k = 0; same && k < a.size(); ++k) {
            bool na = false, nb = false;
            const int x = a[k].toInt(&na), y = b[k].toInt(&nb);
            same = (na && nb && k >= 1 && k <= 4) ? std::abs(x - y) <= tol : a[k] == b[k];
        }
        EXPECT_TRUE(same) << "line " << i + 1 << ": golden \"" << golden[i].toStdString() << "\", laid out \""
                          << dump[i].toStdString() << "\"";
    }
}

// Renders pages to PNG files in the build folder (to look at) and returns them.
inline QStringList renderPng(const QString& name, const QList<xb::report::Page>& pages, int dpi = 100)
{
    const QString dir = QDir::current().filePath(QStringLiteral("report-png"));
    QDir().mkpath(dir);
    xb::report::PngOutput out(dir + u'/' + name + QStringLiteral("-%1.png"), dpi);
    for (const auto& p : pages)
        out.page(p);
    QString error;
    EXPECT_TRUE(out.end(&error)) << error.toStdString();
    return out.files();
}

// The text of a PDF file through pdftotext (-layout), or an empty text.
inline QString pdfText(const QString& pdf, int page = 0)
{
    QProcess p;
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(30000))
        return -1;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

} // namespace twtest
