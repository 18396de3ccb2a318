#pragma once
// The grid base of twctrls: columns set up at creation (read-only passed
// down, header captions from the fields, header fonts made uniform,
// optional fitting), a disabled grid in its container's colour, and a
// refresh that reaches the controls inside the columns.

#include "twcommon/twctrlbase.h"

#include <QTableWidget>

class TWGrid;

class TWGridHeader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(double FontSize READ FontSize WRITE setFontSize)

public:
    TWGridHeader(TWGrid* grid, QObject* column);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& c);
    QString FontName() const { return m_font.family(); }
    void setFontName(const QString& n);
    double FontSize() const { return m_font.pointSizeF(); }
    void setFontSize(double s);
    QFont font() const { return m_font; }

private:
    void apply();
    TWGrid* m_grid;
    QObject* m_column;
    QString m_caption = QStringLiteral("Header1");
    QFont m_font;
};

class TWGridColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(QString ControlSource MEMBER m_cControlSource)
    Q_PROPERTY(bool ReadOnly MEMBER m_lReadOnly)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(xb::Value Header1 READ Header1)

public:
    TWGridColumn(TWGrid* grid, int index);
    // Places a cell control in the column.
    Q_INVOKABLE void AddControl(const xb::Value& toControl);
    int Width() const;
    void setWidth(int w);
    xb::Value Header1() const { return xb::Value(static_cast<QObject*>(m_header)); }
    TWGridHeader* header() const { return m_header; }
    QList<QObject*> controls() const;
    int index() const;

    QString m_cControlSource;
    bool m_lReadOnly = false;

private:
    TWGrid* m_grid;
    TWGridHeader* m_header;
    QList<QPointer<QObject>> m_controls;
};

class TWGrid : public QTableWidget, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_EVENTS(QTableWidget)
    Q_PROPERTY(bool lAutoSetup MEMBER m_lAutoSetup)
    Q_PROPERTY(bool lAutoFit MEMBER m_lAutoFit)
    Q_PROPERTY(qint64 nBackColor MEMBER m_nBackColor)
    Q_PROPERTY(qint64 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QString RecordSource MEMBER m_cRecordSource)
    Q_PROPERTY(int ColumnCount READ columnCount WRITE setColumnCount)
    Q_PROPERTY(bool ReadOnly MEMBER m_lReadOnly)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(double FontSize READ FontSize WRITE setFontSize)

public:
    explicit TWGrid(QWidget* parent = nullptr);

    Q_INVOKABLE void About() {}
    Q_INVOKABLE virtual void SetupColumns();
    Q_INVOKABLE virtual QString GetCaption(const QString& tcControlSource);
    Q_INVOKABLE virtual void Refresh();
    Q_INVOKABLE xb::Value Columns(int n) const;

    qint64 BackColor() const;
    void setBackColor(qint64 rgb);
    void setColumnCount(int n);
    QString FontName() const { return font().family(); }
    void setFontName(const QString& n);
    double FontSize() const { return font().pointSizeF(); }
    void setFontSize(double s);
    TWGridColumn* column(int n) const; // 1-based
    void initHook() override;
    // The header as high as its fonts need; the user cannot change it.
    void fitHeaderHeight();

    bool m_lAutoSetup = true;
    bool m_lAutoFit = false;
    qint64 m_nBackColor = 0;
    QString m_cRecordSource;
    bool m_lReadOnly = false;

protected:
    void changeEvent(QEvent* e) override;

private:
    QList<TWGridColumn*> m_columns;
};

// The platform's colour number (red + green * 256 + blue * 65536).
qint64 TWColorToRgb(const QColor& c);
QColor TWRgbToColor(qint64 rgb);
