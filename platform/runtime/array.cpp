/*
 * Keeps one flat, row-major list of values and treats one- and two-dimensional arrays alike by
 * reading a column count of 0 as width 1. Element access turns a 1-based position into an offset
 * in that list, after a range check that throws InvalidSubscript. Resizing goes through
 * redimension, while clear resets the fields itself. Both leave the list holding rows times width
 * elements, which the offset arithmetic relies on.
 */
#include "platform/runtime/array.h"

#include "platform/runtime/error.h"

namespace xb {

Array::Array() : m_rows(1), m_cols(0), m_data(1, Value(false)) {}

Array::Array(int rows, int cols)
{
    redimension(rows, cols);
}

static void checkIndex(bool ok)
{
    if (!ok)
        throw Error(err::InvalidSubscript);
}

Value& Array::at(int n)
{
    checkIndex(n >= 1 && n <= m_data.size());
    return m_data[n - 1];
}

const Value& Array::at(int n) const
{
    checkIndex(n >= 1 && n <= m_data.size());
    return m_data[n - 1];
}

Value& Array::at(int row, int col)
{
    return at(elementIndex(row, col));
}

const Value& Array::at(int row, int col) const
{
    return at(elementIndex(row, col));
}

int Array::elementIndex(int row, int col) const
{
    const int w = width();
    // The column needs its own check: in a 2 by 3 array, column 4 of row 1 would otherwise come
    // out as element 4, which is row 2, column 1.
    checkIndex(row >= 1 && row <= m_rows && col >= 1 && col <= w);
    return (row - 1) * w + col;
}

int Array::rowOf(int n) const
{
    checkIndex(n >= 1 && n <= m_data.size());
    return (n - 1) / width() + 1;
}

int Array::colOf(int n) const
{
    checkIndex(n >= 1 && n <= m_data.size());
    return (n - 1) % width() + 1;
}

void Array::redimension(int rows, int cols)
{
    if (rows < 1 || cols < 0)
        throw Error(err::InvalidSubscript);
    m_rows = rows;
    m_cols = cols;
    // Elements keep their linear number, not their row and column: going from 2 by 3 to 3 by 2,
    // element 4 moves from (2, 1) to (2, 2).
    const qsizetype n = qsizetype(rows) * (cols == 0 ? 1 : cols);
    if (m_data.size() > n)
        m_data.resize(n);
    while (m_data.size() < n)
        m_data.append(Value(false));
}

void Array::insertRow(int row)
{
    checkIndex(row >= 1 && row <= m_rows);
    const int w = width();
    const qsizetype start = qsizetype(row - 1) * w;
    for (int i = 0; i < w; ++i) {
        m_data.insert(start, Value(false));
        m_data.removeLast();
    }
}

void Array::deleteRow(int row)
{
    checkIndex(row >= 1 && row <= m_rows);
    const int w = width();
    const qsizetype start = qsizetype(row - 1) * w;
    m_data.remove(start, w);
    for (int i = 0; i < w; ++i)
        m_data.append(Value(false));
}

void Array::resizeRows(int rows)
{
    redimension(rows, m_cols);
}

void Array::appendRow(const QList<Value>& row)
{
    resizeRows(m_rows + 1);
    if (!row.isEmpty())
        setRow(m_rows, row);
}

void Array::removeRow(int row)
{
    deleteRow(row);
    // A single row stays, filled with .F. by deleteRow, because redimension refuses 0 rows.
    if (m_rows > 1)
        resizeRows(m_rows - 1);
}

QList<Value> Array::row(int r) const
{
    checkIndex(r >= 1 && r <= m_rows);
    const int w = width();
    return m_data.mid(qsizetype(r - 1) * w, w);
}

void Array::setRow(int r, const QList<Value>& values)
{
    checkIndex(r >= 1 && r <= m_rows);
    const int w = width();
    // Surplus values are ignored, and a short list leaves the remaining elements of the row as
    // they were.
    for (int c = 0; c < w && c < values.size(); ++c)
        m_data[qsizetype(r - 1) * w + c] = values[c];
}

bool Array::isEmptyArray() const
{
    if (m_data.size() != 1)
        return false;
    const Value& v = m_data.first();
    return (v.isText() && v.toString().isEmpty()) || (v.isLogical() && !v.toBool());
}

void Array::fill(const Value& v)
{
    for (Value& e : m_data)
        e = v;
}

void Array::clear()
{
    m_rows = 1;
    m_cols = 0;
    m_data = QList<Value>(1, Value(false));
}

} // namespace xb
