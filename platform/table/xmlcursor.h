#pragma once
// XML documents with an inline schema (or rows alone) read into cursors:
// the row elements under the document element, their values in child
// elements or attributes; the column types from the inline XSD schema when
// there is one (string with maxLength to C, without to M, integer types to
// I or N(20), decimal with totalDigits/fractionDigits to N, float and
// double to B, boolean to L, date to D, dateTime to T, base64Binary to W),
// else text columns as wide as the longest value. The same codec serves
// SQL over HTTP answers and web-service results.

#include "platform/table/table.h"

#include <QString>
#include <QStringList>

namespace xb {

// The rows of the first table of the document in a new cursor of that
// name (not attached to a session); null with the reason when the text is
// not well-formed XML, holds no rows and no schema, or a value does not fit
// its column.
TablePtr xmlToCursor(const QString& xml, const QString& cursorName, QString* error);

// A cursor field name for a column name of another source: upper case, ten
// characters of letters, digits and "_", prefix+position when it does not
// begin with a letter, made unique against (and added to) used.
QString cursorFieldName(const QString& column, int position, QStringList& used,
                        const QString& prefix = QStringLiteral("EXP_"));

// Text with the five XML special characters escaped, for element content
// and attribute values.
QString xmlEscape(const QString& text);

} // namespace xb
