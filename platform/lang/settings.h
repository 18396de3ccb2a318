#pragma once
// The SET settings that the evaluator honours. One set for the program (one
// thread); SettingsScope puts the previous values back.

#include <QChar>
#include <QDate>
#include <QString>

namespace xb {

enum class DateOrder { MDY, DMY, YMD };

struct LangSettings {
    bool exact = false;      // SET EXACT: "=" on texts compares as far as the right side reaches when off
    bool ansi = false;       // SET ANSI: SQL comparison pads the shorter side when off
    QString dateFormat = QStringLiteral("AMERICAN"); // SET DATE
    bool century = false;    // SET CENTURY
    QChar mark;              // SET MARK TO: empty for the date format's own separator
    QChar point = u'.';      // SET POINT
    QChar separator = u',';  // SET SEPARATOR
    int strictDate = 0;      // SET STRICTDATE: 0 off, 1 and 2 on
    QString nullDisplay = QStringLiteral(".NULL."); // SET NULLDISPLAY
    QString collation = QStringLiteral("MACHINE");  // SET COLLATE: MACHINE or GENERAL
    int decimals = 2;        // SET DECIMALS
    bool hours24 = false;    // SET HOURS TO 24
    bool seconds = true;     // SET SECONDS

    DateOrder dateOrder() const;
    QChar dateMark() const;
    bool generalCollation() const
    {
        // Asked on every text comparison: the first letter decides quickly.
        return collation.size() == 7 && (collation[0] == u'G' || collation[0] == u'g')
               && collation.compare(u"GENERAL", Qt::CaseInsensitive) == 0;
    }
    // A known SET DATE word (AMERICAN, ANSI, BRITISH, FRENCH, GERMAN,
    // ITALIAN, JAPAN, TAIWAN, USA, MDY, DMY, YMD).
    static bool isDateFormat(const QString& word);
};

LangSettings& langSettings();

class SettingsScope {
public:
    SettingsScope() : m_saved(langSettings()) {}
    ~SettingsScope() { langSettings() = m_saved; }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

private:
    LangSettings m_saved;
};

// Dates and date-times as text in the current settings (DTOC, TTOC, ?).
QString dateToText(const QDate& d);
QString dateTimeToText(const QDateTime& dt);
// Text in the current date format back to a date (CTOD): a null QDate when
// the text is empty, and invalid (not null) text gives an empty date too.
QDate textToDate(QStringView text, bool* ok = nullptr);
QDateTime textToDateTime(QStringView text, bool* ok = nullptr);

} // namespace xb
