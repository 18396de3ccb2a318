/*
 * Collects the rows of a report definition in memory and writes them to a table in one go. Bands
 * have to be added before the objects placed in them, because an object's position is worked out
 * from the heights of the bands above at the moment it is added. The drawing methods all pass
 * through object(), which supplies default columns, and save() then writes the header, the bands
 * and the remaining rows in that order.
 */
#pragma once
// Writes report definition tables for tests and benchmarks: bands stacked
// in the order they are added, objects placed inside their band.

#include "platform/report/definition.h"
#include "platform/runtime/value.h"
#include "platform/table/table.h"

#include <QList>
#include <QString>

#include <utility>

namespace twtest {

using Cols = QList<std::pair<QString, xb::Value>>;

// Extra columns are appended after the defaults, and save() sets columns in list order. A column
// given twice thus ends up with the later value, which is how callers override a default.
class LayoutBuilder {
public:
    // The header: paper code, default font and any further columns.
    explicit LayoutBuilder(int paperCode = 1, const QString& font = QStringLiteral("Arial"), int size = 10,
                           const Cols& header = {})
    {
        Cols h{{"objtype", 1}, {"objcode", 53}, {"vpos", 1}, {"width", -1.0}, {"fontface", font},
               {"fontsize", size}, {"expr", QStringLiteral("PAPERSIZE=%1").arg(paperCode)}};
        h += header;
        m_header = h;
    }
    // A band (code as in the table); returns its number for objects.
    int band(int code, double height, const Cols& more = {})
    {
        Cols c{{"objtype", 9}, {"objcode", code}, {"height", height}};
        c += more;
        m_bands << c;
        m_heights << height;
        // Numbers start at 0 and are also the index into m_heights, so both lists must grow
        // together.
        return int(m_bands.size()) - 1;
    }
    void field(int band, double top, double left, double width, double height, const QString& expr,
               const Cols& more = {})
    {
        object(band, 8, top, left, width, height, Cols{{"expr", expr}} + more);
    }
    void text(int band, double top, double left, double width, double height, const QString& text,
              const Cols& more = {})
    {
        object(band, 5, top, left, width, height, Cols{{"expr", QStringLiteral("\"%1\"").arg(text)}} + more);
    }
    void line(int band, double top, double left, double width, double height, const Cols& more = {})
    {
        // The offset column tells the direction: 1 for a line wider than it is high, otherwise 0.
        object(band, 6, top, left, width, height, Cols{{"pensize", 1}, {"penpat", 8}, {"offset", width > height ? 1 : 0}} + more);
    }
    void box(int band, double top, double left, double width, double height, const Cols& more = {})
    {
        object(band, 7, top, left, width, height, Cols{{"pensize", 1}, {"penpat", 8}, {"objcode", 4}} + more);
    }
    void object(int band, int type, double top, double left, double width, double height, const Cols& more)
    {
        // Callers give top relative to the band, while the table stores it from the start of the
        // layout.
        Cols c{{"objtype", type}, {"vpos", bandTop(band) + top}, {"hpos", left}, {"width", width},
               {"height", height}, {"fontface", QStringLiteral("Arial")}, {"fontsize", 10},
               {"penred", -1}, {"pengreen", -1}, {"penblue", -1}, {"fillred", -1}, {"fillgreen", -1},
               {"fillblue", -1}, {"mode", 1}, {"top", true}};
        c += more;
        m_objects << c;
    }
    void variable(const QString& name, const QString& value, int totaltype, int resettotal, const QString& initial = {})
    {
        // Variables share the list with the objects and are written among them in the order of the
        // calls.
        m_objects << Cols{{"objtype", 18}, {"name", name}, {"expr", value}, {"tag", initial},
                          {"totaltype", totaltype}, {"resettotal", resettotal}};
    }
    void raw(const Cols& row) { m_objects << row; }

    // Adds up the height and one separator for each band above. With heights 2 and 3, band 2
    // starts at 5 plus two separators. The number must not exceed the count of bands added so far.
    double bandTop(int band) const
    {
        double top = 0;
        for (int i = 0; i < band; ++i)
            top += m_heights[i] + xb::report::bandSeparator;
        return top;
    }

    void save(const QString& path) const
    {
        xb::report::createDefinitionTable(path);
        xb::TablePtr t = xb::Table::open(path, xb::OpenMode::Exclusive);
        auto write = [&](const Cols& cols) {
            const int recno = t->appendBlank();
            t->setValue(recno, t->fieldIndex(u"platform"), xb::Value(QStringLiteral("WINDOWS")));
            for (const auto& [name, value] : cols) {
                const int i = t->fieldIndex(name);
                // A column name the table does not have is skipped without an error, so a misspelt
                // name leaves no trace in the row.
                if (i >= 0) {
                    xb::Value v = value;
                    // Integers from the column lists are turned into doubles for numeric fields;
                    // objtype 9, for example, is stored from 9.0.
                    if (t->fields()[i].type == 'N' && v.isNumeric())
                        v = xb::Value(v.toDouble());
                    t->setValue(recno, i, v);
                }
            }
        };
        write(m_header);
        for (const Cols& b : m_bands)
            write(b);
        for (const Cols& o : m_objects)
            write(o);
        t->close();
    }

private:
    Cols m_header;
    QList<Cols> m_bands;
    QList<double> m_heights;
    QList<Cols> m_objects;
};

} // namespace twtest
