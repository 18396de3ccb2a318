#pragma once
// Form files: forms run by name, as the platform runs a form file. A form
// file is a name registered with the form class that makes its form (the
// windows of the system are built in code, so there is no file on disk).

#include "platform/runtime/object.h"

#include <QString>

// Registers a form file (names compared without case); a later one of the
// same name replaces it.
void TWRegisterFormFile(const QString& name, const QString& formClass, const QString& library = QString());
bool TWFormFileExists(const QString& name);
// Makes the form with the arguments and shows it (a modal form returns when
// it has closed). Null when no such form file exists or the form refused.
xb::ObjectRef TWRunFormFile(const QString& name, const QList<xb::Value>& args = {});

struct TWFormFileRegistrar {
    TWFormFileRegistrar(const char* name, const char* formClass, const char* library)
    {
        TWRegisterFormFile(QString::fromLatin1(name), QString::fromLatin1(formClass), QString::fromLatin1(library));
    }
};
// In a form's source: TW_REGISTER_FORM_FILE(About, TWQAboutForm, "TWQAbout").
#define TW_REGISTER_FORM_FILE(Name, Class, Library)                                                                  \
    static const ::TWFormFileRegistrar twFormFile_##Name(#Name, #Class, Library)
