#pragma once
// TWLocalize: the text of a resource id in the current language, read from
// the resource table that ships beside the program.

#include "twcommon/twbase.h"

#include "platform/runtime/value.h"

#include <QString>

class TWLocalize : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cResourceTable MEMBER m_cResourceTable)
    Q_PROPERTY(QString cLanguage MEMBER m_cLanguage)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)

public:
    explicit TWLocalize(QObject* parent = nullptr);

    // The id's text, or the id itself when there is none (any text may be
    // passed: a plain text comes back unchanged).
    Q_INVOKABLE QString GetLocalizedString(const xb::Value& tcID);
    Q_INVOKABLE bool OpenResourceTable();
    // Fills the array (by reference) with the language names in proper case.
    Q_INVOKABLE int GetLanguages(const xb::Value& taLanguages, const xb::Value& tlAll = xb::Value(false));
    void ReleaseMembers() override;

    QString m_cResourceTable = QStringLiteral("TWResource.dbf");
    QString m_cLanguage = QStringLiteral("English");
    QString m_cAlias;

private:
    int m_dataSession; // the data session the localizer was made in
};

// Build the resource table from its text source: a header line naming the
// columns (RESOURCE, ENGLISH, further languages, optionally WHEREUSED and
// INACTIVE), then one tab-separated line per string resource; "\n" in a
// text stands for a line break. Throws xb::Error on a bad source.
void buildResourceTable(const QString& sourcePath, const QString& tablePath);

// The lines of a shipped table's text source (UTF-8) split at tabs, with
// their line numbers; blank lines and lines beginning "#" are left out.
// Throws xb::Error when the file cannot be read.
QList<std::pair<int, QStringList>> TWReadTabbedSource(const QString& sourcePath);
