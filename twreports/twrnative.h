#pragma once
// TWReportNative: the report object for layouts kept as report definition
// tables. It never prints the stored layout: each run works on a copy in
// the user's temporary folder, adjusted for the run (printer lines dropped,
// the report's hooks in the detail and summary bands, the layout reading
// the run's cursor, alias prefixes stripped, pictures from the dictionary,
// picture files as full paths).

#include "twreports/twrreport.h"

namespace xb {
class Table;
}

class TWReportNative : public TWReport {
    Q_OBJECT
    // The layout calls the hooks from its band expressions while it prints.
    Q_CLASSINFO("xbSideEffectFree", "OnEntryDetail OnExitSummary")
    Q_PROPERTY(QString cTempFRXName MEMBER m_cTempFRXName)

public:
    explicit TWReportNative(QObject* parent = nullptr);
    ~TWReportNative() override;

    Q_INVOKABLE virtual bool OnEntryDetail() { return true; }
    Q_INVOKABLE virtual bool OnExitSummary() { return true; }
    Q_INVOKABLE virtual bool CreateTempFRX();
    bool PrepareReport() override { return CreateTempFRX(); }
    void SetOutputProperties(const xb::Value& toOutput) override;
    void ReleaseMembers() override;
    // Rebuilds oFieldsCollection from a layout open as a table under tcAlias
    // (empty: the selected work area), so that an edited layout still tells
    // the data engine which fields to fetch, group and total.
    Q_INVOKABLE void GetFieldsCollectionFromCursor(const xb::Value& toReportEngine, const QString& tcAlias = QString());
    void GetFieldsCollection(const xb::Value& toReportEngine) override;

    // Erases the working copy and its memo file.
    void eraseWorkingCopy();

    QString m_cTempFRXName;

protected:
    // A new unique working-copy name in the temporary folder, prefix "R".
    QString newWorkingCopyName(const QString& extension);
    // The steps of CreateTempFRX on the opened copy.
    void adjustPrinterLines(xb::Table& t);
    void insertHooks(xb::Table& t);
    void pointDataEnvironment(xb::Table& t);
    void stripAliases(xb::Table& t);
    void fullPicturePaths(xb::Table& t);
};

namespace twreports {
// A text split at CR LF, CR or LF, each line trimmed.
QStringList splitLines(const QString& text);
// The printer lines a run keeps: paper size, copies, source and duplex as
// they are; orientation as the run asks (landscape 2 gives 1, else 0).
QString keptPrinterLines(const QString& expr, int orientation);
// "hook" put in front of an expression once: empty gives the hook alone.
QString withHook(const QString& expr, const QString& hook);
// "select (loReport.cCursor)" before each Init procedure's ENDPROC, or at
// the end when no Init procedure was closed.
QString selectCursorInInit(const QString& program);
// The picture of a column: "@" + format + blank + input mask, "YS" removed
// from the format; a numeric with "$" in the format gets its first "9"
// doubled (widened says whether it was).
QString columnPicture(const QString& format, const QString& inputMask, const QString& type, bool* widened = nullptr);
// The result-cursor column a report column prints: its cursor name, else
// the field part of its dictionary name made a valid name; upper case.
QString cursorColumnOf(QObject* column);
// The memo file beside a table file.
QString memoFileOf(const QString& tablePath);
} // namespace twreports
