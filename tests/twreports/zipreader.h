/*
 * Runs short Python scripts in a child process and turns their standard output into Qt values a
 * test can compare. The archive's path and a member's name travel as command arguments, so blanks
 * or quotes in them need no escaping in the script. A script that ends with an error is recorded
 * as a test failure together with Python's own error text, and the function still returns whatever
 * was printed.
 */
#pragma once
// Reading back the .xlsx files the writers make, with Python's own zip and
// XML readers (independent of the code that wrote them).

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace twoutput {

// Cells of the first sheet as {"A1": {"v": text, "f": number format,
// "font": font name, "b": bold}},
// with "cols" holding the column widths by column letter.
const char* kReadSheet = R"PY(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
styles = ET.fromstring(z.read('xl/styles.xml'))
fmts = {int(n.get('numFmtId')): n.get('formatCode') for n in styles.findall('.//m:numFmts/m:numFmt', ns)}
fmts.update({0: 'General', 49: '@'})
xfs = [int(x.get('numFmtId', '0')) for x in styles.findall('./m:cellXfs/m:xf', ns)]
xfonts = [int(x.get('fontId', '0')) for x in styles.findall('./m:cellXfs/m:xf', ns)]
fonts = []
for f in styles.findall('./m:fonts/m:font', ns):
    name = f.find('m:name', ns)
    fonts.append((name.get('val') if name is not None else '', f.find('m:b', ns) is not None))
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
out = {'cols': {}}
def letters(n):
    s = ''
    while n:
        n, r = divmod(n - 1, 26); s = chr(65 + r) + s
    return s
for c in sheet.findall('.//m:cols/m:col', ns):
    for i in range(int(c.get('min')), int(c.get('max')) + 1):
        out['cols'][letters(i)] = float(c.get('width'))
for c in sheet.findall('.//m:sheetData/m:row/m:c', ns):
    t = c.get('t'); v = c.find('m:v', ns); is_ = c.find('m:is', ns)
    if t == 's': val = shared[int(v.text)]
    elif t == 'inlineStr': val = ''.join(x.text or '' for x in is_.iter('{%s}t' % ns['m']))
    else: val = v.text if v is not None else ''
    s = int(c.get('s', '0'))
    out[c.get('r')] = {'v': val, 'f': fmts.get(xfs[s], str(xfs[s])), 'font': fonts[xfonts[s]][0], 'b': fonts[xfonts[s]][1]}
print(json.dumps(out))
)PY";

// Cells are looked up by their address, and an address the sheet does not write is missing from
// the object. A width range is spread over its columns, so min 2 and max 4 fill B, C and D; column
// 28 becomes AB. A number format that the workbook does not define, other than 0 and 49, comes
// back as its number in digits.
inline QJsonObject readSheet(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kReadSheet), path});
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    // EXPECT, not ASSERT, because gtest's fatal checks need a function that returns nothing.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Output that is not valid JSON gives an empty object, so the caller's lookups find undefined
    // values.
    return QJsonDocument::fromJson(out).object();
}

// One member of a zip archive, and the members' names with their
// compression (0 stored, 8 deflated) in archive order.
inline QByteArray zipMember(const QString& path, const QString& name)
{
    // The checksum of every member is tested before the one asked for is read, so damage elsewhere
    // in the archive fails too, as does a name that is not there. The bytes go through the binary
    // stream, which keeps them free of text encoding and line end changes.
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                        QStringLiteral("import sys, zipfile\n"
                                                       "z = zipfile.ZipFile(sys.argv[1])\n"
                                                       "assert z.testzip() is None\n"
                                                       "sys.stdout.buffer.write(z.read(sys.argv[2]))\n"),
                                        path, name});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

inline QStringList zipMembers(const QString& path)
{
    // Each entry is the name, a blank and the method number, such as "xl/styles.xml 8".
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                        QStringLiteral("import sys, zipfile\n"
                                                       "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                                       "    print('%s %d' % (i.filename, i.compress_type))\n"),
                                        path});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Skipping empty parts drops the piece after the last line end, so the list has one entry per
    // member.
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace twoutput
