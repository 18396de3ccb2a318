#pragma once
// Values as stored text and back: the conversions that the registry object,
// settings persistence and the utility object share (numbers in their plain
// form, logicals as "Y"/"N", dates in the current date format).

#include "platform/runtime/value.h"

#include <QString>

// The current date format: American month/day/year with four-digit years,
// as the main program sets it. Replaceable when the language's SET DATE
// settings are in force.
QString TWDateText(const QDate& d);         // "12/27/2026", empty date "  /  /    "
QString TWDateTimeText(const QDateTime& dt); // "12/27/2026 02:05:09 PM"
// Reads a date (or date-time) leniently: month/day/year with "/", "-" or "."
// (two-digit years 50-99 are 19xx), ISO year-month-day, an optional time of
// hours, minutes, seconds and AM/PM. Null when the text holds none.
QDate TWDateFromText(const QString& text);
QDateTime TWDateTimeFromText(const QString& text);

// A number's plain text form: integers without decimals, others with the
// decimals they were made with, else as few as show the value.
QString TWNumberText(const xb::Value& v);
// The number with which the trimmed text begins (0 when none).
double TWLeadingNumber(const QString& text);

// Storable text of a value: text as it is, numbers in their plain form,
// dates and date-times in the current date format, logicals "Y" or "N".
// False for anything else (null, object, array).
bool TWValueToStoredText(const xb::Value& v, QString* text);

// The value of the type letter that a stored text holds: numbers from the
// leading number, logical true for a leading "Y" or ".T." (any case), dates
// read leniently (unreadable: the empty date). A value of the asked type is
// returned unchanged. False for a type letter it cannot make.
bool TWStoredTextToValue(const xb::Value& text, QChar type, xb::Value* out);
