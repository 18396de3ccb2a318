#pragma once
// Structured copies of the report's rows (class library twreports):
// TWROutputTable writes a dBASE III table (with its .DBT memo file) that
// other programs open; TWROutputXML an XML document with an inline schema,
// the root element QueryData and one resultset element per row.

#include "twreports/twroutput.h"

#include "platform/table/dbf.h"

class TWROutputTable : public TWROutputCopyTo {
    Q_OBJECT

public:
    explicit TWROutputTable(QObject* parent = nullptr) : TWROutputCopyTo(parent) {}
    bool PerformOutput() override;

    // The column of the table file for a cursor column: types the old format
    // lacks become numbers (I, B, Y) or text (T as "yyyy-MM-dd hh:mm:ss").
    static xb::FieldDef tableField(const xb::FieldDef& cursorField);
};

class TWROutputXML : public TWROutputCopyTo {
    Q_OBJECT

public:
    explicit TWROutputXML(QObject* parent = nullptr) : TWROutputCopyTo(parent) {}
    bool PerformOutput() override;
};
