// TWUtility: values and objects, files and folders.
#include "twcommon/twutility.h"
#include "twcommon/twutilityparts.h"

#include "platform/lang/evaluator.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/os/system.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "twcommon/twvaluetext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <optional>

using xb::Type;
using xb::Value;

using namespace twutility;

// Copies property values between objects, tests class ancestry, runs program text in memory, and
// finds, lists or creates files, folders and pictures. The file methods build on one another:
// CreateUniqueFileName goes through TempFile, which places its file in GetTempDirectory, and
// LoadImage uses TempFile for a picture kept in a table and GetAppDirectory when it searches for a
// picture file. RunCode depends on a runner that TWSetCodeRunner must have installed beforehand,
// and it reports failures through m_cErrorMessage. LoadImage works in the current data session and
// may open a table there for the length of the call.
void TWUtility::CopyProperties(const Value& toSource, const Value& toTarget)
{
    QObject* source = toSource.toObject();
    QObject* target = toTarget.toObject();
    if (!source || !target)
        return;
    // These describe what an object is and where it sits among its parent and members. They stay
    // the target's own even when both objects have them.
    static const QStringList skipped = {
        QStringLiteral("BaseClass"),    QStringLiteral("Class"),    QStringLiteral("ClassLibrary"),
        QStringLiteral("ControlCount"), QStringLiteral("Controls"), QStringLiteral("Objects"),
        QStringLiteral("Name"),         QStringLiteral("Parent"),   QStringLiteral("ParentClass"),
    };
    for (const QString& name : xb::propertyNames(source)) {
        if (skipped.contains(name, Qt::CaseInsensitive) || !xb::hasProperty(target, name))
            continue;
        // Read-only properties of the target are left alone.
        const QMetaObject* mo = target->metaObject();
        // Stays true for a name the meta-object does not list, so such a property is still tried;
        // a refusal then ends up in the catch below.
        bool writable = true;
        for (int i = 0; i < mo->propertyCount(); ++i) {
            if (QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0) {
                writable = mo->property(i).isWritable();
                break;
            }
        }
        if (!writable)
            continue;
        const Value from = xb::getProperty(source, name);
        const Value to = xb::getProperty(target, name);
        // The try covers one property at a time, so a refused one does not stop the rest from
        // being copied.
        try {
            if (to.isArray()) {
                const xb::ArrayPtr dst = to.toArray();
                // An array property keeps its own array object: the source's contents are assigned
                // into it, or a single source value fills it. Setting the property instead would
                // bypass the array that the target already holds.
                if (from.isArray())
                    *dst = *from.toArray();
                else
                    dst->fill(from);
            } else {
                xb::setProperty(target, name, from);
            }
        } catch (const xb::Error&) {
            // A protected property of the target: not copied.
        }
    }
}

bool TWUtility::InheritsFrom(const Value& toObject, const Value& tcClass)
{
    // A value that is no object, or a blank class name, gives false and not an error.
    if (!toObject.isObject() || !isNonEmptyText(tcClass))
        return false;
    return xb::inheritsClass(toObject.toObject(), tcClass.toString().trimmed());
}

namespace {

// The one holder of the installed runner. A static inside a function is created on first use, so a
// runner may be installed from other start-up code whatever the order of static initialization. It
// is empty until TWSetCodeRunner is called.
TWCodeRunner& codeRunner()
{
    static TWCodeRunner runner;
    return runner;
}

} // namespace

void TWSetCodeRunner(TWCodeRunner runner)
{
    codeRunner() = std::move(runner);
}

Value TWUtility::RunCode(const Value& tcCode, const Value& tnDataSession, const Value& tuArg1, const Value& tuArg2,
                         const Value& tuArg3)
{
    // Cleared first, because null is also a possible result of the program text: after a null
    // result, this message is what tells a failure from a normal return.
    m_cErrorMessage.clear();
    QList<Value> args;
    for (const Value* a : {&tuArg1, &tuArg2, &tuArg3}) {
        // The first undefined argument ends the list, so a third argument after an undefined
        // second one is not passed. A null argument is a real value and does go through.
        if (a->isUndefined())
            break;
        args << *a;
    }
    // The text runs in memory: no program file is written anywhere.
    try {
        // Declared inside the try, so it is destroyed before a handler below runs, and a failure
        // to switch sessions is reported like a failure of the text itself.
        SessionSwitch session(tnDataSession);
        if (!codeRunner())
            throw xb::Error(1, QString(), QStringLiteral("The script runner is not available."));
        return codeRunner()(textOr(tcCode), args);
    } catch (const xb::Error& e) {
        m_cErrorMessage = e.message();
    } catch (const std::exception& e) {
        m_cErrorMessage = QString::fromLocal8Bit(e.what());
    }
    return Value::null();
}

QString TWUtility::TempFile(const Value& tcExtension, const Value& tcPrefix)
{
    // Used only when no prefix text is given. An empty text replaces it with an empty prefix,
    // which is what CreateUniqueFileName relies on.
    QString prefix = QStringLiteral("TEMP");
    if (tcPrefix.isText())
        {
        QString p = tcPrefix.toString();
        while (p.endsWith(u' '))
            p.chop(1);
        // At most four characters are kept, after trailing spaces are cut: "INVOICE" becomes
        // "INVO".
        prefix = p.left(4);
    }
    const QString extension = tcExtension.isText() ? tcExtension.toString().trimmed() : QString();
    // Made at once and exclusively in the user's temporary folder, so no
    // other process can take the name first.
    return xb::createTempFileWithPrefix(prefix, extension, GetTempDirectory());
}

QString TWUtility::GetTempDirectory()
{
    return xb::withTrailingSlash(xb::tempFolder());
}

QString TWUtility::CreateUniqueFileName(const Value& tcExtension)
{
    return TempFile(tcExtension, Value(QString()));
}

QString TWUtility::GetAppDirectory(const Value& tcProgram)
{
    if (isNonEmptyText(tcProgram)) {
        QString program = tcProgram.toString().trimmed();
        // "PROCEDURE C:\path\file": the path starts at the drive letter before
        // the last ":".
        const int colon = int(program.lastIndexOf(u':'));
        // In "PROCEDURE C:\path\file" the last colon is at position 11, so the text is cut from
        // position 10, the drive letter. A colon at position 0 has no letter before it and is left
        // alone.
        if (colon > 0)
            program = program.mid(colon - 1);
        const QString folder = QFileInfo(xb::resolvePath(program)).absolutePath();
        return xb::withTrailingSlash(folder);
    }
    return xb::withTrailingSlash(xb::programFolder());
}

// Gives the folder part of a path with each folder spelled as it is on disk, walking down one
// level at a time. For "DATA/sub/x.dbf" with folders "Data" and "Sub" on disk, the result is
// "Data/Sub/", without the file name. Where the spelling can't be settled, the given text comes
// back whole, file name included.
QString TWUtility::GetProperDirectory(const Value& tcPath)
{
    const QString given = textOr(tcPath);
    if (given.isEmpty())
        return given;
    // Only the folders before the last separator count.
    const int last = int(qMax(given.lastIndexOf(u'\\'), given.lastIndexOf(u'/')));
    if (last < 0)
        return given;
    const QString folders = given.left(last + 1);
    QString start;
    QString rest;
    QString disk;
    // start is the root as the caller wrote it, rest the folders still to be matched, and disk the
    // real place where the search begins. The first two shape the result; disk is used only for
    // reading folders.
    if (folders.startsWith(QStringLiteral("\\\\"))) {
        // A network share has no case of its own to find here.
        return given;
    } else if (folders.size() >= 3 && folders.at(1) == u':') {
        start = folders.left(3);
        rest = folders.mid(3);
        disk = xb::withTrailingSlash(xb::driveRoot(folders.at(0)));
    } else if (folders.startsWith(u'/') || folders.startsWith(u'\\')) {
        start = folders.left(1);
        rest = folders.mid(1);
        disk = QStringLiteral("/");
    } else {
        disk = xb::withTrailingSlash(QDir::currentPath());
        rest = folders;
    }
    // The last separator joins all the matched folders, so a path that mixes both kinds comes out
    // with one kind after its root.
    const QChar sep = folders.back();
    QString built = start;
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    for (const QString& part : rest.split(separators, Qt::SkipEmptyParts)) {
        QDir dir(disk);
        QString found;
        for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                found = entry;
                // On a file system that tells case apart, "Data" and "data" can stand side by
                // side. An exact match therefore ends the search, while a match that differs in
                // case is only held until a better one turns up.
                if (entry == part)
                    break;
            }
        }
        // A level that is not listed, ".." among them, stops the walk, since nothing below it can
        // be checked.
        if (found.isEmpty())
            return given;
        built += found + sep;
        disk += found + u'/';
    }
    return built;
}

int TWUtility::GetDirectoryTree(const Value& taArray, const Value& tcFolder, const Value& tlRootOnly)
{
    if (!taArray.isArray())
        return 0;
    const xb::ArrayPtr tree = taArray.toArray();
    int count = tree->count();
    // An array can't be told from a fresh one by its size alone: a single empty element counts as
    // no entries and is overwritten. Otherwise new folders are added after the existing elements,
    // and the returned count includes those.
    if (count == 1 && tree->at(1).isEmpty())
        count = 0;
    QString folder = textOr(tcFolder);
    // The added separator follows the style the folder already uses, and the walk puts the same
    // one between the levels.
    if (!folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += folder.contains(u'\\') ? u'\\' : u'/';
    const QChar sep = folder.at(folder.size() - 1);
    const bool rootOnly = tlRootOnly.toBool();
    // Lists a folder before its own subfolders, in name order. With "a" holding "b" under
    // "C:\app\", the entries are "C:\app\a" and then "C:\app\a\b", without a closing separator. It
    // is a std::function because the lambda has to call itself by name.
    std::function<void(const QString&)> walk = [&](const QString& f) {
        const QDir dir(xb::resolvePath(f));
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (name.startsWith(u'.'))
                continue;
            ++count;
            tree->redimension(count);
            tree->set(count, Value(f + name));
            if (!rootOnly)
                walk(f + name + sep);
        }
    };
    walk(folder);
    return count;
}

Value TWUtility::LoadImage(const Value& tcFile, const Value& tcTable)
{
    const QString file = textOr(tcFile).trimmed();
    xb::DataSession& s = xb::currentSession();
    QString table;
    // The source is settled here: a table passed by the caller, else _GRAPHICS.DBF if it exists,
    // else the table in the selected work area. Passing an empty text leaves table empty and so
    // forces the search among files. A chosen table that lacks the picture is not followed by a
    // file search.
    if (tcTable.isText()) {
        table = tcTable.toString().trimmed();
        xb::devAssert(table.isEmpty() || s.findAlias(table) || QFileInfo::exists(xb::resolvePath(table)),
                      QStringLiteral("LoadImage: improper table specified"));
    } else if (QFileInfo::exists(xb::resolvePath(QStringLiteral("_GRAPHICS.DBF")))) {
        table = QStringLiteral("_GRAPHICS.DBF");
    } else if (xb::WorkArea* a = s.areaIfUsed(s.selected())) {
        table = a->alias();
    }

    QImage image;
    if (!table.isEmpty()) {
        const QString alias = xb::fileStem(table);
        xb::SelectScope selected;
        // Marks a table that this call opened, so that one the caller already had open is not
        // closed at the end.
        bool openedHere = false;
        xb::WorkArea* a = s.findAlias(alias);
        try {
            if (!a) {
                const int n = s.use(xb::resolvePath(table), alias, 0, xb::OpenMode::Shared, true);
                a = s.areaIfUsed(n);
                openedHere = true;
            }
            if (a) {
                s.select(a->number());
                // The lookup key is the bare file name in capitals: "Icons\save.bmp" gives
                // "SAVE.BMP". Backslashes are turned first because QFileInfo does not take them as
                // separators on every platform.
                const QString key = QFileInfo(QString(file).replace(u'\\', u'/')).fileName().trimmed().toUpper();
                // The tag is checked before the seek; a table without a NAME tag simply yields no
                // picture.
                if (a->tag(QStringLiteral("NAME")) && a->seek(Value(key), QStringLiteral("NAME"))) {
                    const Value graphic = a->value(u"GRAPHIC");
                    // A picture kept in a memo that is translated by code page
                    // comes back as text of single bytes.
                    const QByteArray bytes = graphic.isText() ? graphic.toString().toLatin1() : graphic.toBytes();
                    const QString temp = TempFile(Value(QStringLiteral("bmp")), Value());
                    QFile f(temp);
                    if (f.open(QIODevice::WriteOnly)) {
                        f.write(bytes);
                        // Closed before loading, so that all bytes have reached the file when
                        // QImage reads it.
                        f.close();
                        image.load(temp);
                    }
                    // Outside the open test, because TempFile has already created the file even if
                    // it could not be opened for writing.
                    QFile::remove(temp);
                }
            }
        } catch (const xb::Error&) {
            image = QImage();
        }
        // Placed after the catch, so the table is also closed when the seek or the reading of the
        // picture failed.
        if (openedHere && a)
            s.closeArea(a->number());
    } else {
        const QStringList places = {file, GetAppDirectory(Value()) + file,
                                    GetAppDirectory(Value()) + QStringLiteral("Graphics/") + file};
        // The first place that holds a loadable picture wins: the path as given, then the
        // program's folder, then its Graphics folder.
        for (const QString& place : places) {
            const QString path = xb::resolvePath(place);
            if (QFileInfo(path).isFile() && image.load(path))
                break;
        }
    }
    // All failures meet here, whether of the table, the record, the file or the image format.
    if (image.isNull()) {
        raise(QStringLiteral("LoadImage"), 1, file);
        return Value::null();
    }
    return Value(xb::adopt(new TWPicture(image)));
}
