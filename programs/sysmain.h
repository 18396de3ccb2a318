#pragma once
// SYSMAIN, the main program: the start-up parameters, the public objects in
// their order, the table maintenance of ACTION, the login, the report run,
// the menu and the event loop; then the closing steps. EXIT_APP is the one
// way out of the event loop.

#include "programs/parameters.h"

#include <QString>
#include <QStringList>

// The classes an edition makes for the main program's roles (application,
// error manager, users), by class and library name. The edition's library
// registers them when it is loaded; without an edition they are empty and
// the start stops at the application object.
struct TWEditionRoles {
    QString appClass, appLibrary;
    QString errorClass, errorLibrary;
    QString userClass, userLibrary;
};
void TWSetEditionRoles(const TWEditionRoles& roles);
const TWEditionRoles& TWCurrentEditionRoles();

// The classes the main program makes for its roles (the edition's by
// default; reached through the class factory).
struct TWSysMainClasses {
    QString appClass = TWCurrentEditionRoles().appClass, appLibrary = TWCurrentEditionRoles().appLibrary;
    QString errorClass = TWCurrentEditionRoles().errorClass, errorLibrary = TWCurrentEditionRoles().errorLibrary;
    QString userClass = TWCurrentEditionRoles().userClass, userLibrary = TWCurrentEditionRoles().userLibrary;
};

class TWSysMain {
public:
    explicit TWSysMain(TWSysMainClasses classes = {}) : m_classes(std::move(classes)) {}

    // The whole run; 0 when the program ended through the event loop or a
    // report run that asked to end, 1 when start-up stopped (endReason()
    // says where and why).
    int run(const QStringList& words);

    const TWStartupParameters& parameters() const { return m_parameters; }
    // The public objects in the order they were made.
    const QStringList& createdObjects() const { return m_created; }
    // The maintenance steps that ran, in order (REINDEX, UPDATE, REPAIR).
    const QStringList& maintenanceSteps() const { return m_steps; }
    QString endReason() const { return m_endReason; }
    bool developerMode() const { return m_developer; }

    // EXIT_APP: true when the event loop was ended.
    static bool exitApp(bool tlShutdown);

private:
    friend int SYSMAIN(const QStringList& words);
    void makePublic(const QString& name, const xb::Value& object);
    bool maintain(QObject* app, QString* error);
    void closing(bool postInitDone);
    int end(const QString& reason);
    // Notes why the start stopped (cause: the words for the caller, empty
    // when the step left none), runs the closing steps and ends with the
    // status: 2 for what the caller got wrong, 1 for what went wrong.
    int endAfter(bool postInitDone, const QString& reason, int status = 1, const QString& cause = QString());
    void noteEnd(const QString& reason, const QString& cause);
    // The words and status a start-up step of the application left.
    int endAfterStep(const QString& step, bool postInitDone, QObject* app, QObject* other = nullptr);

    TWSysMainClasses m_classes;
    TWStartupParameters m_parameters;
    QStringList m_created;
    QStringList m_steps;
    QString m_endReason;
    bool m_developer = false;
    QStringList m_searchPath;
    bool m_searchPathSaved = false;
};

// Entry for a program: SYSMAIN with the words of the command line.
int SYSMAIN(const QStringList& words);
