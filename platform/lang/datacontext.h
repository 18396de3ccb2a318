#pragma once
// What the expression language needs of the open tables: fields of the work
// areas and the record functions. The table engine implements it and installs
// it; platform/lang knows nothing of tables. Every method has a neutral
// default, so an implementation overrides only what it supports.

#include "platform/runtime/value.h"

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

namespace xb {

class DataContext {
public:
    virtual ~DataContext();

    // --- fields ------------------------------------------------------------
    // The field of a work area: alias empty means the current work area, an
    // alias that is not in use gives -1 as does a missing field. A handle
    // (>= 0) stays valid until generation() changes, so an expression parsed
    // once can find its fields once and read them on every record.
    virtual int findField(QStringView alias, QStringView name);
    // The field's value in the current record of its work area.
    virtual Value fieldValue(int handle);
    // Changes whenever a handle may no longer mean the same field (a table
    // opened or closed, another work area selected).
    virtual quint64 generation() const;
    // The field's stored bytes in the current record when they are its text
    // one ASCII character to a byte: a character field, not null, every byte
    // a printable ASCII character in a code page that agrees with ASCII
    // there. Comparisons and searches then run on the bytes without making
    // the value. False otherwise (the caller reads fieldValue()); the bytes
    // are valid until the record pointer moves.
    virtual bool fieldAscii(int handle, QByteArrayView* out);
    // A date field's date in the current record when it holds one (not
    // null, not empty); false otherwise, as fieldAscii().
    virtual bool fieldDate(int handle, QDate* out);
    // A text field's text in the current record by reference, trailing
    // blanks kept, when it is a character field that is not null; false
    // otherwise (the caller reads fieldValue()). Valid until the record
    // pointer moves or the record is written.
    virtual bool fieldText(int handle, QStringView* out);

    // --- work areas ----------------------------------------------------------
    // Work areas are numbered from 1; 0 never names one.
    virtual int currentArea() const;      // SELECT()
    virtual int areaOf(QStringView alias) const; // 0 when the alias is not in use
    virtual QString aliasOf(int area) const;     // ALIAS(n): empty when unused
    // The lowest work area that is not in use (SELECT 0).
    virtual int freeArea() const;

    // --- record functions (area is never 0 here: the caller resolves it) -----
    virtual int recNo(int area) const;
    virtual int recCount(int area) const;
    virtual bool isEof(int area) const;
    virtual bool isBof(int area) const;
    virtual bool isDeleted(int area) const;
    virtual bool found(int area) const;
    virtual int fieldCount(int area) const;
    virtual QString fieldName(int area, int n) const; // FIELD(n): upper case, empty past the end
    virtual QString dbf(int area) const;              // full path of the table, or the cursor's name
    virtual QString order(int area) const;            // the controlling tag, empty for none
    // SEEK(key, area, tag): moves the record pointer, sets found().
    virtual bool seek(const Value& key, int area, const QString& tag);

    // --- changes, used by program text only (REPLACE, GO, SKIP...) -----------
    virtual void select(int area);
    virtual void setFieldValue(int area, QStringView name, const Value& v);
    virtual void go(int area, int recno); // 0: top, -1: bottom
    // GO n: a record number (negative: a buffered new record); error 5 for
    // 0 and for numbers out of range.
    virtual void goRecord(int area, const Value& recno);
    virtual void skip(int area, int n);
    // LOCATE and CONTINUE run in the interpreter (their conditions see the
    // script's variables) and tell the engine what they found.
    virtual void setFound(int area, bool found);
    // Commands of program text that concern tables (USE, INDEX ON, CREATE
    // CURSOR, SET FILTER, SET ORDER, APPEND BLANK, DELETE, RECALL, ZAP,
    // CLOSE...). The command word in upper case and its clauses as parsed; an
    // engine that does not know a command raises an error.
    struct Command {
        QString verb;              // "USE", "APPEND BLANK", "SET ORDER"...
        QString target;            // table, tag or cursor name
        QList<std::pair<QString, Value>> clauses; // ("ALIAS", "X"), ("IN", 2), ("AGAIN", .T.)...
    };
    virtual void command(const Command& c);
};

// The data context expressions use when none is given; nullptr when no table
// engine is installed (then names are only variables).
DataContext* dataContext();
void setDataContext(DataContext* c);

} // namespace xb
