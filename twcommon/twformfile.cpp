#include "twcommon/twformfile.h"

#include <QCoreApplication>
#include <QHash>

namespace {
struct FormFile {
    QString formClass;
    QString library;
};
QHash<QString, FormFile>& formFiles()
{
    static QHash<QString, FormFile> files;
    return files;
}
} // namespace

void TWRegisterFormFile(const QString& name, const QString& formClass, const QString& library)
{
    formFiles().insert(name.trimmed().toUpper(), {formClass, library});
}

bool TWFormFileExists(const QString& name)
{
    const auto it = formFiles().constFind(name.trimmed().toUpper());
    return it != formFiles().cend() && xb::isClassRegistered(it->formClass, it->library);
}

xb::ObjectRef TWRunFormFile(const QString& name, const QList<xb::Value>& args)
{
    if (!TWFormFileExists(name))
        return {};
    const FormFile f = formFiles().value(name.trimmed().toUpper());
    xb::ObjectRef form = xb::createObject(f.formClass, f.library, args);
    if (!form)
        return form;
    // A running form lives until it is closed or released (it deletes
    // itself then), as the platform keeps the forms it runs.
    static QList<xb::ObjectRef> running;
    static const bool clearedAtExit = [] {
        // The forms go while the application object still exists.
        qAddPostRoutine([] { running.clear(); });
        return true;
    }();
    Q_UNUSED(clearedAtExit);
    running.removeIf([](const xb::ObjectRef& r) { return !r; });
    running.append(form);
    if (xb::hasMethod(form.get(), u"Show"))
        xb::callMethod(form.get(), u"Show");
    return form;
}
