#pragma once
// The HTML page of a report (class library twreports): a heading block and
// one table with a header row, a row per cursor row, group header and
// footer rows with counts and totals (sum, average, count, lowest,
// highest), closed by the report's footer row. The page comes from a
// template merged by the text-merge processor; the template's scripts reach
// the writer as loOutput and call the methods below. TWROutputWord is the
// same page styled for a word processor.
//
// Every value, caption, heading, filter text and report name is written
// HTML-escaped (memo line breaks become <br> after escaping) unless
// lNoHTMLEscaping is set for data that holds markup on purpose.

#include "twreports/twroutput.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TWRField;
class TWUtility;

class TWROutputHTML : public TWROutput {
    Q_OBJECT
    Q_PROPERTY(QString cHTMLTemplate MEMBER m_cHTMLTemplate)
    Q_PROPERTY(QString cHTMLTemplateText MEMBER m_cHTMLTemplateText)
    Q_PROPERTY(QString cTemplateFolder MEMBER m_cTemplateFolder)
    Q_PROPERTY(QString cLeftDelimiter MEMBER m_cLeftDelimiter)
    Q_PROPERTY(QString cRightDelimiter MEMBER m_cRightDelimiter)
    Q_PROPERTY(int nColumns MEMBER m_nColumns)
    Q_PROPERTY(int nGroups MEMBER m_nGroups)
    Q_PROPERTY(bool lNoHTMLEscaping MEMBER m_lNoHTMLEscaping)

public:
    explicit TWROutputHTML(QObject* parent = nullptr);
    ~TWROutputHTML() override;

    bool CreateFile() override;
    Q_INVOKABLE QString PerformOutput(const QString& tcTemplate);
    Q_INVOKABLE QString CreateTemplate();
    Q_INVOKABLE virtual QString CreateStyleSheet();

    // The call-back surface of templates.
    Q_INVOKABLE QString GetFieldAlignment(const xb::Value& toField);
    // Empty for a field in the report's font (or without a font of its own).
    Q_INVOKABLE QString GetFieldFont(const xb::Value& toField);
    // Without tuValue (undefined), the field's column on the current row.
    Q_INVOKABLE QString GetFieldValue(const xb::Value& toField, const xb::Value& tuValue = xb::Value::undefined(),
                                      const xb::Value& tlNoUpdate = xb::Value());
    Q_INVOKABLE bool HasGroupChanged(int tnGroup);
    Q_INVOKABLE void UpdateGroup(int tnGroup, bool tlReset = false);
    Q_INVOKABLE QString GetGroupCaption(int tnGroup);
    Q_INVOKABLE QString GetGroupValue(int tnGroup, bool tlLastValue = false);
    Q_INVOKABLE double GetGroupCount(int tnGroup);
    Q_INVOKABLE bool ShowGroupCount(int tnGroup);
    Q_INVOKABLE void IncrementTotal();
    Q_INVOKABLE void UpdateTotals(const QString& tcTotalType, int tnField, const xb::Value& tuValue);
    // Null for a lowest or highest total that saw no value.
    Q_INVOKABLE xb::Value GetGroupTotal(int tnGroup, const QString& tcTotalType, int tnField,
                                        bool tlNoReset = false);
    // Text for the page: escaped unless lNoHTMLEscaping.
    Q_INVOKABLE QString HTMLText(const QString& tcText);
    // The pieces of the built-in template.
    Q_INVOKABLE QString GetHeading();
    Q_INVOKABLE QString GetBodyTag();
    Q_INVOKABLE QString GetTableRows();

    QString m_cHTMLTemplate;
    QString m_cHTMLTemplateText; // a template kept in the report itself
    QString m_cTemplateFolder;   // named templates are read only from here
    QString m_cLeftDelimiter = QStringLiteral("<%");
    QString m_cRightDelimiter = QStringLiteral("%>");
    int m_nColumns = 0;
    int m_nGroups = 0;
    bool m_lNoHTMLEscaping = false;

    // The program's template folder when none is set.
    static QString defaultTemplateFolder();
    // The file of the template named inside the folder; empty when there is
    // none, and when the name leads out of the folder (then *outside is set).
    static QString templatePath(const QString& folder, const QString& name, bool* outside = nullptr);

protected:
    struct Level {
        QString expression;
        QString type;
        QString caption;
        QString alignment;
        xb::Value last;
        qint64 count = 0;
        bool showCount = true;
    };
    bool createPage();
    // The template text: false (with the message) for a name outside the
    // template folder.
    bool templateText(QString* text);
    void writeFooter(QString& out, int level, bool noReset);
    xb::Value currentValue(const QString& expression) const;
    bool shown(const TWRField* f) const;
    QString styleRule(const QString& selector, const QStringList& properties) const;
    // The style attribute of a column's cells: its alignment, and its font
    // when that is not the report's.
    QString cellStyle(TWRField* f);
    // The page's style block; classes are the row classes styled like group
    // rows (empty: the group header and footer classes).
    QString styleSheet(bool word, const QStringList& classes = QStringList());
    // Merges the template with the writer bound as loOutput and writes the
    // page to cOutputFileName; a merge error fails the step after the file
    // is written.
    bool writeMerged(const QString& tmpl);
    // The table's rows into out; with `flush`, out is handed to it after
    // every piece of rows, so that they need not all be held. A writer of
    // other rows answers with its own GetTableRows.
    virtual void writeTableRows(QString& out, const std::function<void(QString&)>& flush = {});

    QList<TWRField*> m_fields;
    QList<Level> m_groups;
    QList<QList<TWROutputTotal>> m_totals; // [level - 1][field position - 1]
    // The records the current row stands for: its GROUPCOUNT in a summary,
    // -1 for a row that is one record.
    qint64 m_rowRecords = -1;
    std::unique_ptr<TWUtility> m_utility;
};

class TWROutputWord : public TWROutputHTML {
    Q_OBJECT

public:
    explicit TWROutputWord(QObject* parent = nullptr) : TWROutputHTML(parent) {}
    QString CreateStyleSheet() override;
};
