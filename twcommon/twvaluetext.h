#pragma once
// Values as stored text and back: the conversions that the registry object,
// settings persistence and the utility object share (numbers in their plain
// form, logicals as "Y"/"N", dates in the current date format).

#include "platform/runtime/value.h"

#include <QString>

// Dates in the current date settings of the language (SET DATE, SET
// CENTURY, SET MARK); reading is lenient (strict date checking off).
QString TWDateText(const QDate& d);
QString TWDateTimeText(const QDateTime& dt);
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

// The text of a resource id from the public localizer when there is one and
// it knows the id, else the English text given.
QString TWLocalizedText(const QString& id, const QString& english);

// Every word with a capital first letter and the rest in small letters, as
// PROPER() gives it.
QString TWProperCase(const QString& text);
