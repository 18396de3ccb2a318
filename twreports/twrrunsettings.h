#pragma once
// TWRRunSettings: the settings of one report run as one value. The main
// reports window hands them to the report engine, the engine to the report
// object and the data engine, the report to its writer. Every setting is
// one line of TWR_RUN_SETTINGS: its type, its name (the property name
// scripts know, and the member m_<name> of each class that keeps it), its
// default and the hops it travels. A class that keeps a setting has the
// member; one that does not is passed over, so a new setting is added to
// the list and to the classes that use it, nowhere else.
//
// Objects of the known classes are read and written through their members;
// an object of a class named in a table that is none of them is read and
// written by property name, with the same list.

#include "platform/runtime/object.h"
#include "platform/runtime/value.h"

#include <QString>

#include <type_traits>

namespace twrrun {
// The hops of a run, one bit each.
enum Hop : unsigned {
    Setup = 1u << 0, // window -> engine, once when the window is set up
    Load = 1u << 1, // engine -> window, when a report was loaded
    Form = 1u << 2, // window -> engine, before each run
    FormRun = 1u << 3, // window -> engine, before a run, from a form that names its user
    Report = 1u << 4, // engine -> report object
    Preview = 1u << 5, // engine -> a report object that previews
    Data = 1u << 6, // engine -> data engine
    Writer = 1u << 7, // report object -> writer
    Mail = 1u << 8, // report object -> the e-mail writer
};
} // namespace twrrun

// X(type, name, default, hops)
#define TWR_RUN_SETTINGS(X)                                                                                     \
    X(QString, cReportsTable, QString(), twrrun::Setup)                                                        \
    X(QString, cWizardsTable, QString(), twrrun::Setup)                                                        \
    X(QString, cReportsTableBackup, QString(), twrrun::Setup)                                                  \
    X(bool, lBackupReportsTable, false, twrrun::Setup)                                                         \
    X(QString, cReportFilter, QString(), twrrun::Setup)                                                        \
    X(xb::Value, oQuery, xb::Value::null(), twrrun::Setup)                                                     \
    X(QString, cMetaDataTable, QString(), twrrun::Setup | twrrun::Data)                                        \
    X(QString, cMetaDataFilter, QString(), twrrun::Setup | twrrun::Data)                                       \
    X(bool, lKeepFilter, false, twrrun::Setup)                                                                 \
    X(bool, lQuiet, false, twrrun::Setup | twrrun::Report | twrrun::Data)                                      \
    X(xb::Value, oUtility, xb::Value::null(), twrrun::Setup | twrrun::Report | twrrun::Writer)                 \
    X(QString, cUserName, QString(), twrrun::Setup | twrrun::Report | twrrun::Writer)                          \
    X(bool, lUsePrinterPrompt, false, twrrun::Setup | twrrun::Report)                                          \
    X(QString, cHelpFile, QString(), twrrun::Setup | twrrun::Preview)                                          \
    X(QString, cReportLibrary, QString(), twrrun::Load | twrrun::Form)                                         \
    X(QString, cReportClass, QString(), twrrun::Load | twrrun::Form)                                           \
    X(QString, cRepType, QString(), twrrun::Load | twrrun::Form)                                               \
    X(QString, cReportName, QString(), twrrun::Form | twrrun::Report | twrrun::Writer)                         \
    X(QString, cReportFileName, QString(), twrrun::Load | twrrun::Form | twrrun::Report)                       \
    X(QString, cGroupName, QString(), twrrun::Load | twrrun::Form | twrrun::Report)                            \
    X(QString, cDataGroup, QString(), twrrun::Load | twrrun::Form | twrrun::Data)                              \
    X(bool, lAllowFilter, false, twrrun::Load | twrrun::Form)                                                  \
    X(bool, lAllowSort, false, twrrun::Load | twrrun::Form)                                                    \
    X(bool, lAllowEditOrDelete, false, twrrun::Load | twrrun::Form)                                            \
    X(bool, lPublic, false, twrrun::Load | twrrun::Form)                                                       \
    X(QString, cComments, QString(), twrrun::Load | twrrun::Form)                                              \
    X(int, nOrientation, 0, twrrun::Load | twrrun::Form | twrrun::Report)                                      \
    X(QString, cFooter, QString(), twrrun::Load | twrrun::Form | twrrun::Report | twrrun::Writer)              \
    X(QString, cHeader, QString(), twrrun::Form | twrrun::Report | twrrun::Writer)                             \
    X(int, nMargin, 0, twrrun::Load | twrrun::Form | twrrun::Report)                                           \
    X(xb::Value, oSortCollection, xb::Value::null(), twrrun::Load | twrrun::Form | twrrun::Report)             \
    X(xb::Value, oFieldsCollection, xb::Value::null(),                                                         \
      twrrun::Load | twrrun::Form | twrrun::Report | twrrun::Writer)                                           \
    X(bool, lAdvance, false, twrrun::Load | twrrun::Form | twrrun::Report)                                     \
    X(QString, cUser, QString(), twrrun::Load | twrrun::FormRun)                                               \
    X(QString, cDataEngineClass, QString(), twrrun::Load | twrrun::FormRun)                                    \
    X(QString, cDataEngineLibrary, QString(), twrrun::Load | twrrun::FormRun)                                  \
    X(bool, lStoreLastSort, false, twrrun::Load | twrrun::FormRun)                                             \
    X(bool, lStoreLastOptions, false, twrrun::Load | twrrun::FormRun)                                          \
    X(QString, cOutputFileName, QString(), twrrun::FormRun | twrrun::Report | twrrun::Writer)                  \
    X(QString, cOutputFileType, QString(), twrrun::Load | twrrun::FormRun | twrrun::Report)                    \
    X(QString, cOutputClass, QString(), twrrun::Load | twrrun::FormRun | twrrun::Report)                       \
    X(QString, cOutputLibrary, QString(), twrrun::Load | twrrun::FormRun | twrrun::Report)                     \
    X(QString, cOutput, QString(), twrrun::Load | twrrun::FormRun | twrrun::Report)                            \
    X(QString, cOutputUser, QString(), twrrun::Load | twrrun::FormRun | twrrun::Report | twrrun::Writer)       \
    X(int, nStartPage, 1, twrrun::Load | twrrun::FormRun | twrrun::Report)                                     \
    X(int, nEndPage, 9999, twrrun::Load | twrrun::FormRun | twrrun::Report)                                    \
    X(bool, lUseFilter, false, twrrun::FormRun)                                                                \
    X(bool, lRefreshData, false, twrrun::FormRun | twrrun::Data)                                               \
    X(QString, cReportProp, QString(), twrrun::Load | twrrun::Report | twrrun::Writer)                         \
    X(bool, lSummary, false, twrrun::Load | twrrun::Writer)                                                    \
    X(xb::Value, dReportDate, xb::Value::null(), twrrun::Report | twrrun::Writer)                              \
    X(bool, lDisplayFilter, false, twrrun::Report | twrrun::Writer)                                            \
    X(bool, lShowUser, false, twrrun::Report | twrrun::Writer)                                                 \
    X(QString, cCursor, QString(), twrrun::Report)                                                             \
    X(bool, lUsePrinter, false, twrrun::Report)                                                                \
    X(QString, cSQLSelect, QString(), twrrun::Report | twrrun::Data)                                           \
    X(bool, lHaveGroupedFields, false, twrrun::Report)                                                         \
    X(QString, cPath, QString(), twrrun::Report | twrrun::Writer)                                              \
    X(int, HelpContextID, 0, twrrun::Report)                                                                   \
    X(bool, lAllowPrintInPreview, true, twrrun::Preview)                                                       \
    X(QString, cMailServer, QString(), twrrun::Preview | twrrun::Mail)                                         \
    X(QString, cSenderEmail, QString(), twrrun::Preview | twrrun::Mail)                                        \
    X(QString, cSenderName, QString(), twrrun::Preview | twrrun::Mail)                                         \
    X(QString, cMailUser, QString(), twrrun::Preview | twrrun::Mail)                                           \
    X(QString, cPassword, QString(), twrrun::Preview | twrrun::Mail)                                           \
    X(bool, lUseMAPI, false, twrrun::Preview | twrrun::Mail)                                                   \
    X(QString, cRecipients, QString(), twrrun::Mail)                                                           \
    X(QString, cEmailSubject, QString(), twrrun::Mail)                                                         \
    X(QString, cEmailBody, QString(), twrrun::Mail)                                                            \
    X(QString, cStdFilter, QString(), twrrun::Data)                                                            \
    X(QString, cSortExpr, QString(), twrrun::Data)                                                             \
    X(QString, cQueryClass, QString(), twrrun::Data)                                                           \
    X(QString, cQueryClassLibrary, QString(), twrrun::Data)                                                    \
    X(QString, cDisplay, QString(), twrrun::Writer)                                                            \
    X(QString, cFontName, QString(), twrrun::Writer)                                                           \
    X(int, nFontSize, 0, twrrun::Writer)

namespace twrrun {
template <class T>
T fromValue(const xb::Value& v)
{
    if constexpr (std::is_same_v<T, QString>)
        return v.toString();
    else if constexpr (std::is_same_v<T, bool>)
        return v.toBool();
    else if constexpr (std::is_same_v<T, int>)
        return v.toInt();
    else
        return v;
}
} // namespace twrrun

struct TWRRunSettings {
#define TWR_RUN_SETTING_FIELD(type, name, init, hops) type name = init;
    TWR_RUN_SETTINGS(TWR_RUN_SETTING_FIELD)
#undef TWR_RUN_SETTING_FIELD

    // The settings of the hops from an object of a known class: each one
    // the class keeps a member for.
    template <class T>
    static TWRRunSettings of(const T& source, unsigned hops)
    {
        TWRRunSettings s;
        s.take(source, hops);
        return s;
    }
    template <class T>
    void take(const T& source, unsigned hops)
    {
#define TWR_RUN_SETTING_TAKE(type, name, init, on)                                                              \
    if constexpr (requires { source.m_##name; })                                                                \
        if ((hops) & (on))                                                                                      \
            name = source.m_##name;
        TWR_RUN_SETTINGS(TWR_RUN_SETTING_TAKE)
#undef TWR_RUN_SETTING_TAKE
    }
    // Writes the settings of the hops into an object of a known class.
    template <class T>
    void applyTo(T& target, unsigned hops) const
    {
#define TWR_RUN_SETTING_APPLY(type, name, init, on)                                                             \
    if constexpr (requires { target.m_##name; })                                                                \
        if ((hops) & (on))                                                                                      \
            target.m_##name = name;
        TWR_RUN_SETTINGS(TWR_RUN_SETTING_APPLY)
#undef TWR_RUN_SETTING_APPLY
    }

    // By property name, for an object of a class named in a table that is
    // none of the known ones: what it lacks keeps its default.
    void takeByName(QObject* source, unsigned hops)
    {
        if (!source)
            return;
#define TWR_RUN_SETTING_TAKE_NAME(type, name, init, on)                                                         \
    if (((hops) & (on)) && xb::hasProperty(source, u## #name))                                                  \
        name = twrrun::fromValue<type>(xb::getProperty(source, u## #name));
        TWR_RUN_SETTINGS(TWR_RUN_SETTING_TAKE_NAME)
#undef TWR_RUN_SETTING_TAKE_NAME
    }
    // Sets each property of the hops that the object has.
    void applyByName(QObject* target, unsigned hops) const
    {
        if (!target)
            return;
#define TWR_RUN_SETTING_APPLY_NAME(type, name, init, on)                                                        \
    if (((hops) & (on)) && xb::hasProperty(target, u## #name))                                                  \
        xb::setProperty(target, u## #name, xb::Value(name));
        TWR_RUN_SETTINGS(TWR_RUN_SETTING_APPLY_NAME)
#undef TWR_RUN_SETTING_APPLY_NAME
    }
};
