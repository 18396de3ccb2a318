#pragma once
// The text-merge processor: turns a template into text. "<%= expr %>"
// inside a line is replaced by the expression's value; lines that begin
// with "<%" open a script block that runs up to the line holding "%>" and
// writes its output through Response.Write. Scripts run through the
// interpreter with a step and time limit, in a sandbox without file, shell
// or program-loading statements.

#include "twcommon/twbase.h"

#include "platform/runtime/value.h"

#include <QString>

namespace xb::lang {
class Interpreter;
}

class TWTextMergeProcessor : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cLeftDelimiter MEMBER m_cLeftDelimiter)
    Q_PROPERTY(QString cRightDelimiter MEMBER m_cRightDelimiter)
    Q_PROPERTY(bool lUseHTMLEncoding MEMBER m_lUseHTMLEncoding)
    Q_PROPERTY(QString cFile MEMBER m_cFile)
    Q_PROPERTY(int nHandle MEMBER m_nHandle)

public:
    explicit TWTextMergeProcessor(QObject* parent = nullptr);
    ~TWTextMergeProcessor() override;

    // Merge the template; the text so far when a piece failed (then
    // cErrorMessage holds the first error).
    Q_INVOKABLE QString Output(const QString& tcString);
    // Append to the result without a line break (Response.Write).
    Q_INVOKABLE void Write(const QString& tcString);
    // Run one script; null when it failed or was refused.
    Q_INVOKABLE xb::Value ExecuteScript(const QString& tcCode);

    QString m_cLeftDelimiter = QStringLiteral("<%");
    QString m_cRightDelimiter = QStringLiteral("%>");
    bool m_lUseHTMLEncoding = false;
    QString m_cFile; // the result is gathered in memory: stays empty
    int m_nHandle = 0;

    // Limits of each script and expression: the interpreter's own.
    qint64 m_maxSteps;
    qint64 m_maxMilliseconds;

private:
    QString mergeLine(const QString& line, int lineNo, int depth, bool* ok);
    xb::lang::Interpreter& interpreter();

    QString m_result;
    xb::lang::Interpreter* m_interpreter = nullptr;
};

// The reason a template script is refused (a statement that reaches files,
// the shell or other programs), empty when it may run. Shared with other
// runners of template text.
QString TWTemplateScriptRefusal(const QString& code);
