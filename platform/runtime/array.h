#pragma once
// 1-based arrays of the xBase run time, one- or two-dimensional.

#include "platform/runtime/value.h"

#include <QList>

namespace xb {

class Array {
public:
    Array(); // the one-element array holding .F.
    Array(int rows, int cols = 0); // cols 0: one-dimensional
    static ArrayPtr make(int rows = 1, int cols = 0) { return std::make_shared<Array>(rows, cols); }

    int rows() const { return m_rows; }
    int cols() const { return m_cols; } // 0 for a one-dimensional array
    int width() const { return m_cols == 0 ? 1 : m_cols; }
    int count() const { return int(m_data.size()); } // ALEN(a, 0)
    bool isTwoDimensional() const { return m_cols > 0; }

    // Element by linear position (1-based, row-major) or by row and column.
    // Positions out of range throw error 31.
    Value& at(int n);
    const Value& at(int n) const;
    Value& at(int row, int col);
    const Value& at(int row, int col) const;
    void set(int n, const Value& v) { at(n) = v; }
    void set(int row, int col, const Value& v) { at(row, col) = v; }
    Value get(int n) const { return at(n); }
    Value get(int row, int col) const { return at(row, col); }
    int elementIndex(int row, int col) const; // AELEMENT
    int rowOf(int n) const;                   // ASUBSCRIPT(a, n, 1)
    int colOf(int n) const;                   // ASUBSCRIPT(a, n, 2)

    // DIMENSION: new shape, the elements kept in their linear order; new
    // elements are .F.
    void redimension(int rows, int cols = 0);
    // AINS/ADEL on rows (or elements of a one-dimensional array): the size
    // stays, the last row falls off (AINS) or becomes .F. (ADEL).
    void insertRow(int row);
    void deleteRow(int row);
    // Grow or shrink by rows, keeping the width (the common "DIMENSION
    // a(n, ALEN(a, 2))" idiom).
    void resizeRows(int rows);
    void appendRow(const QList<Value>& row = {});
    void removeRow(int row); // deleteRow and shrink by one (never below one row)

    QList<Value> row(int r) const;
    void setRow(int r, const QList<Value>& values);
    // Is it the one-element array whose element is empty text (or .F.)?
    bool isEmptyArray() const;
    void fill(const Value& v);
    void clear(); // back to one element holding .F.

    ArrayPtr clone() const { return std::make_shared<Array>(*this); }
    const QList<Value>& elements() const { return m_data; }

private:
    int m_rows = 1;
    int m_cols = 0;
    QList<Value> m_data;
};

} // namespace xb
