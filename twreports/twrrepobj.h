/*
 * Keeps in memory what a report definition table stores row by row, and guards the values on their
 * way in. Properties travel as xb::Value, so a setter sees the kind it was really given; apart
 * from a few unchecked ones, setters ask a shared check first and store only when it returns true.
 * Bands hold the printable objects, which come in through AddItem, while groups, variables and the
 * data environment are records of the same class tree. Init hands the report file to a band or an
 * object, and CreateRecord later turns the object's state into a TWReportRow.
 */
#pragma once
// The report definition model: one record class per kind of row of a
// report definition table (bands, fields, texts, lines, boxes, pictures,
// variables, the data environment). Every property checks what it is given:
// a value of the wrong kind raises error 1732, one out of range error 1560,
// and the property keeps its value. CreateRecord fills the column values of
// the object's row in the file's units; TWReportFile converts and writes it.

#include "platform/runtime/object.h"
#include "twcommon/twbase.h"

#include <QHash>
#include <QList>
#include <QString>

class TWReportFile;

namespace twreports {
// A setter does not see these numbers: it gets false from the check and skips its assignment.
constexpr int errWrongType = 1732; // data type is invalid for this property
constexpr int errOutOfRange = 1560; // property value is out of bounds
// The rules of the model's properties, shared by the records and the file
// object: true when the value is taken, else the error goes through the
// object's Error event.
bool acceptNumber(QObject* self, const xb::Value& v, double low, double high, const char* property);
// Self is the object whose Error event reports a refusal, and property is the name under which it
// is reported, so pass the published property name and not the member name.
bool acceptLogical(QObject* self, const xb::Value& v, const char* property);
// With nonEmpty left at false an empty text is meant to pass, so that a property such as
// cPrintWhen can be cleared again.
bool acceptText(QObject* self, const xb::Value& v, const char* property, bool nonEmpty = false);
// The upper-cased first letter of a text when it is one of letters, else
// an empty text after raising the error.
QString acceptLetter(QObject* self, const xb::Value& v, const QString& letters, const char* property);
} // namespace twreports

// One row of a definition table: values by lower-case column name.
class TWReportRow {
public:
    // The key is lowered here and in each lookup, so "VPos" and "vpos" are one column and a second
    // set replaces the first value.
    void set(const QString& column, const xb::Value& v) { m_values[column.toLower()] = v; }
    // A column that was not set gives a default-constructed value and no error; ask has() where
    // the difference matters.
    xb::Value get(const QString& column) const { return m_values.value(column.toLower()); }
    double number(const QString& column) const { return get(column).toDouble(); }
    // True also for a column that was set to a null or empty value, since only the key is looked
    // up.
    bool has(const QString& column) const { return m_values.contains(column.toLower()); }
    // The reference is to the row's own table, so it is valid only while the row lives, and QHash
    // gives the columns in no fixed order.
    const QHash<QString, xb::Value>& values() const { return m_values; }

private:
    // The keys must stay lower case: a key put in without toLower() could not be found by get() or
    // has().
    QHash<QString, xb::Value> m_values;
};

// Base of the whole model. It carries the two free values each record has and wraps the shared
// checks so that a setter need not pass itself along.
class TWReportRecord : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(int nObjectType READ nObjectType)
    Q_PROPERTY(xb::Value cComment READ cComment WRITE setCComment)
    Q_PROPERTY(xb::Value cUser READ cUser WRITE setCUser)
public:
    explicit TWReportRecord(QObject* parent = nullptr) : TWCustom(parent) { }
    // The base has no row kind of its own and answers 0; the derived kinds override this, and a
    // class that does not, such as TWReportLine or TWReportGroup, answers with its parent's
    // number.
    virtual int nObjectType() const { return 0; }
    xb::Value cComment() const { return m_cComment; }
    // There is no check here: a value of whatever kind is kept as it is, so a reader must not take
    // it for a text.
    void setCComment(const xb::Value& v) { m_cComment = v; }
    xb::Value cUser() const { return m_cUser; }
    void setCUser(const xb::Value& v) { m_cUser = v; }
    // Virtual, so that a record held by a base pointer still fills the columns of its real class.
    // It is const: writing a definition must not alter the objects, and the results go into the
    // row alone.
    virtual void CreateRecord(TWReportRow& row, TWReportFile* report) const;

protected:
    // The rules of the properties: true when the value is taken.
    bool acceptNumber(const xb::Value& v, double low, double high, const char* property)
    {
        // The namespace must be named: inside the class the plain name finds this method, which
        // takes one argument less, and the call would not compile.
        return twreports::acceptNumber(this, v, low, high, property);
    }
    bool acceptLogical(const xb::Value& v, const char* property) { return twreports::acceptLogical(this, v, property); }
    bool acceptText(const xb::Value& v, const char* property, bool nonEmpty = false)
    {
        return twreports::acceptText(this, v, property, nonEmpty);
    }
    // A text that begins with one of the words (upper-cased first when asked).
    bool acceptWord(const xb::Value& v, const QStringList& words, const char* property, Qt::CaseSensitivity cs);
    // Both start as empty texts and not as null, so an untouched record already holds a text
    // value.
    xb::Value m_cComment = xb::Value(QString());
    xb::Value m_cUser = xb::Value(QString());
};

// Common part of everything that can be placed in a band: position, size, colours and the
// conditions for printing. Fields, shapes and images add their own properties to it.
class TWReportObject : public TWReportRecord {
    Q_OBJECT
    Q_PROPERTY(xb::Value nVPosition READ nVPosition WRITE setNVPosition)
    Q_PROPERTY(xb::Value nHPosition READ nHPosition WRITE setNHPosition)
    Q_PROPERTY(xb::Value nHeight READ nHeight WRITE setNHeight)
    Q_PROPERTY(xb::Value nWidth READ nWidth WRITE setNWidth)
    Q_PROPERTY(xb::Value lStretch READ lStretch WRITE setLStretch)
    Q_PROPERTY(xb::Value cAlignment READ cAlignment WRITE setCAlignment)
    Q_PROPERTY(xb::Value nFloat READ nFloat WRITE setNFloat)
    Q_PROPERTY(xb::Value nForeColor READ nForeColor WRITE setNForeColor)
    Q_PROPERTY(xb::Value nBackColor READ nBackColor WRITE setNBackColor)
    Q_PROPERTY(xb::Value lTransparent READ lTransparent WRITE setLTransparent)
    Q_PROPERTY(xb::Value lRemoveLineIfBlank READ lRemoveLineIfBlank WRITE setLRemoveLineIfBlank)
    Q_PROPERTY(xb::Value lPrintRepeats READ lPrintRepeats WRITE setLPrintRepeats)
    Q_PROPERTY(xb::Value lPrintInFirstWholeBand READ lPrintInFirstWholeBand WRITE setLPrintInFirstWholeBand)
    Q_PROPERTY(xb::Value lPrintOnNewPage READ lPrintOnNewPage WRITE setLPrintOnNewPage)
    Q_PROPERTY(xb::Value cPrintWhen READ cPrintWhen WRITE setCPrintWhen)
    Q_PROPERTY(xb::Value nPrintOnGroupChange READ nPrintOnGroupChange WRITE setNPrintOnGroupChange)
    Q_PROPERTY(xb::Value lAutoCenter READ lAutoCenter WRITE setLAutoCenter)
    Q_PROPERTY(xb::Value cName READ cName WRITE setCName)
    Q_PROPERTY(xb::Value cToolTip READ cToolTip WRITE setCToolTip)
public:
    explicit TWReportObject(QObject* parent = nullptr) : TWReportRecord(parent) { }
    // Does nothing here, so an object kind that needs nothing from the report can leave it alone;
    // TWReportField overrides it.
    virtual void Init(TWReportFile* report) { Q_UNUSED(report); }
    // The subclasses override this again for their own columns, so a new property common to all
    // placed objects belongs at this level.
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;

    xb::Value nVPosition() const { return m_nVPosition; }
    void setNVPosition(const xb::Value& v) { if (acceptNumber(v, 0, 99999, "nVPosition")) m_nVPosition = v.toDouble(); }
    xb::Value nHPosition() const { return m_nHPosition; }
    void setNHPosition(const xb::Value& v) { if (acceptNumber(v, 0, 99999, "nHPosition")) m_nHPosition = v.toDouble(); }
    xb::Value nHeight() const { return m_nHeight; }
    // The limits are so wide that for ordinary numbers this checks the kind only; a negative
    // height is taken as well.
    void setNHeight(const xb::Value& v) { if (acceptNumber(v, -1e300, 1e300, "nHeight")) m_nHeight = v.toDouble(); }
    xb::Value nWidth() const { return m_nWidth; }
    void setNWidth(const xb::Value& v) { if (acceptNumber(v, -1e300, 1e300, "nWidth")) m_nWidth = v.toDouble(); }
    xb::Value lStretch() const { return m_lStretch; }
    void setLStretch(const xb::Value& v) { if (acceptLogical(v, "lStretch")) m_lStretch = v.toBool(); }
    xb::Value cAlignment() const { return m_cAlignment; }
    void setCAlignment(const xb::Value& v);
    xb::Value nFloat() const { return m_nFloat; }
    // The conversion to int cuts off the fraction after the check, so 1.7 passes the range and is
    // stored as 1.
    void setNFloat(const xb::Value& v) { if (acceptNumber(v, 0, 2, "nFloat")) m_nFloat = int(v.toDouble()); }
    xb::Value nForeColor() const { return m_nForeColor; }
    // The upper limit is 2^24 - 1, the largest number that fits in three bytes, and the lower
    // limit admits -1, the value the member starts with.
    void setNForeColor(const xb::Value& v) { if (acceptNumber(v, -1, 16777215, "nForeColor")) m_nForeColor = qint64(v.toDouble()); }
    xb::Value nBackColor() const { return m_nBackColor; }
    void setNBackColor(const xb::Value& v) { if (acceptNumber(v, -1, 16777215, "nBackColor")) m_nBackColor = qint64(v.toDouble()); }
    xb::Value lTransparent() const { return m_lTransparent; }
    void setLTransparent(const xb::Value& v) { if (acceptLogical(v, "lTransparent")) m_lTransparent = v.toBool(); }
    xb::Value lRemoveLineIfBlank() const { return m_lRemoveLineIfBlank; }
    void setLRemoveLineIfBlank(const xb::Value& v) { if (acceptLogical(v, "lRemoveLineIfBlank")) m_lRemoveLineIfBlank = v.toBool(); }
    xb::Value lPrintRepeats() const { return m_lPrintRepeats; }
    void setLPrintRepeats(const xb::Value& v);
    xb::Value lPrintInFirstWholeBand() const { return m_lPrintInFirstWholeBand; }
    // The logical check must come first, because toBool() would otherwise turn a value of another
    // kind into true or false unnoticed.
    void setLPrintInFirstWholeBand(const xb::Value& v) { if (acceptLogical(v, "lPrintInFirstWholeBand")) m_lPrintInFirstWholeBand = v.toBool(); }
    xb::Value lPrintOnNewPage() const { return m_lPrintOnNewPage; }
    void setLPrintOnNewPage(const xb::Value& v) { if (acceptLogical(v, "lPrintOnNewPage")) m_lPrintOnNewPage = v.toBool(); }
    xb::Value cPrintWhen() const { return m_cPrintWhen; }
    // Only the kind of the value is tested; the text is stored as given and is not evaluated here.
    void setCPrintWhen(const xb::Value& v) { if (acceptText(v, "cPrintWhen")) m_cPrintWhen = v.toString(); }
    xb::Value nPrintOnGroupChange() const { return m_nPrintOnGroupChange; }
    // A value between whole numbers is cut down: 2.9 is stored as 2.
    void setNPrintOnGroupChange(const xb::Value& v) { if (acceptNumber(v, 0, 99, "nPrintOnGroupChange")) m_nPrintOnGroupChange = int(v.toDouble()); }
    xb::Value lAutoCenter() const { return m_lAutoCenter; }
    void setLAutoCenter(const xb::Value& v) { if (acceptLogical(v, "lAutoCenter")) m_lAutoCenter = v.toBool(); }
    xb::Value cName() const { return m_cName; }
    // Unlike the name of a report variable, this one is stored unchecked. It matters to
    // TWReportBand::Item, which can look an object up by name.
    void setCName(const xb::Value& v) { m_cName = v; }
    xb::Value cToolTip() const { return m_cToolTip; }
    void setCToolTip(const xb::Value& v) { m_cToolTip = v; }

    // Typed access for the file object.
    double vpos() const { return m_nVPosition; }
    // These accessors give the plain members, so C++ code can calculate with them without
    // unpacking an xb::Value.
    double hpos() const { return m_nHPosition; }
    double height() const { return m_nHeight; }
    double width() const { return m_nWidth; }
    bool autoCenter() const { return m_lAutoCenter; }
    // The three font accessors are neutral here, with empty texts and size 0, so code holding a
    // TWReportObject can ask for a font without first finding out whether it has a field.
    virtual QString fontName() const { return QString(); }
    virtual double fontSize() const { return 0; }
    virtual QString fontStyle() const { return QString(); }

protected:
    // The positions start at 0 and cannot go below it through the setters, whereas height and
    // width may.
    double m_nVPosition = 0, m_nHPosition = 0, m_nHeight = 0, m_nWidth = 0;
    bool m_lStretch = false;
    // Kept as a text, and handed out by the cAlignment property in just this form.
    QString m_cAlignment = QStringLiteral("Left");
    int m_nFloat = 1;
    // Both begin at -1, which lies below every value from 0 to 16777215 and so cannot be confused
    // with one of them.
    qint64 m_nForeColor = -1, m_nBackColor = -1;
    // The defaults differ: an object begins transparent and with repeats printed, but without
    // removal of blank lines. Changing one here changes every new object that does not set the
    // property.
    bool m_lTransparent = true, m_lRemoveLineIfBlank = false, m_lPrintRepeats = true;
    bool m_lPrintInFirstWholeBand = true, m_lPrintOnNewPage = false;
    QString m_cPrintWhen;
    int m_nPrintOnGroupChange = 0;
    // Begins true, so code that wants an object left out of centring has to say so.
    bool m_lAutoCenter = true;
    // Held as xb::Value because the setter takes any kind; a QString member would force a
    // conversion at that point.
    xb::Value m_cName = xb::Value(QString());
    xb::Value m_cToolTip = xb::Value(QString());
};

// A placed object that shows an expression, with its picture, totalling and font. It is also the
// base of TWReportText, so a cast to TWReportField succeeds for both; nObjectType tells them
// apart.
class TWReportField : public TWReportObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value cExpression READ cExpression WRITE setCExpression)
    Q_PROPERTY(xb::Value cCaption READ cCaption WRITE setCCaption)
    Q_PROPERTY(xb::Value cPicture READ cPicture WRITE setCPicture)
    Q_PROPERTY(xb::Value cDataType READ cDataType WRITE setCDataType)
    Q_PROPERTY(xb::Value cTotalType READ cTotalType WRITE setCTotalType)
    Q_PROPERTY(xb::Value nResetOnGroup READ nResetOnGroup WRITE setNResetOnGroup)
    Q_PROPERTY(xb::Value lResetOnPage READ lResetOnPage WRITE setLResetOnPage)
    Q_PROPERTY(xb::Value cFontName READ cFontName WRITE setCFontName)
    Q_PROPERTY(xb::Value nFontSize READ nFontSize WRITE setNFontSize)
    Q_PROPERTY(xb::Value lFontBold READ lFontBold WRITE setLFontBold)
    Q_PROPERTY(xb::Value lFontItalic READ lFontItalic WRITE setLFontItalic)
    Q_PROPERTY(xb::Value lFontUnderline READ lFontUnderline WRITE setLFontUnderline)
    Q_PROPERTY(QString cFontStyle READ fontStyle)
    Q_PROPERTY(xb::Value nDataTrimming READ nDataTrimming WRITE setNDataTrimming)
public:
    explicit TWReportField(QObject* parent = nullptr) : TWReportObject(parent) { }
    int nObjectType() const override { return 8; }
    // The report arrives here and not in the constructor, which takes only the parent, so
    // m_oReport is null in a newly made field.
    void Init(TWReportFile* report) override;
    void ReleaseMembers() override;
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;

    xb::Value cExpression() const { return m_cExpression; }
    void setCExpression(const xb::Value& v);
    xb::Value cCaption() const { return m_cCaption; }
    void setCCaption(const xb::Value& v) { if (acceptText(v, "cCaption")) m_cCaption = v.toString(); }
    xb::Value cPicture() const { return m_cPicture; }
    void setCPicture(const xb::Value& v) { if (acceptText(v, "cPicture")) m_cPicture = v.toString(); }
    xb::Value cDataType() const { return m_cDataType; }
    // The comparison is case sensitive, so a small "n" does not match "N". What is stored is the
    // whole text given, not just the letter that matched.
    void setCDataType(const xb::Value& v) { if (acceptWord(v, {"C", "N", "D"}, "cDataType", Qt::CaseSensitive)) m_cDataType = v.toString(); }
    xb::Value cTotalType() const { return m_cTotalType; }
    // TWReportVariable has a property of the same name and the same default; keep the two in step
    // when the letters change.
    void setCTotalType(const xb::Value& v);
    xb::Value nResetOnGroup() const { return m_nResetOnGroup; }
    // Group numbers are whole: 3.5 lies in the range and is stored as 3.
    void setNResetOnGroup(const xb::Value& v) { if (acceptNumber(v, 0, 99, "nResetOnGroup")) m_nResetOnGroup = int(v.toDouble()); }
    xb::Value lResetOnPage() const { return m_lResetOnPage; }
    void setLResetOnPage(const xb::Value& v) { if (acceptLogical(v, "lResetOnPage")) m_lResetOnPage = v.toBool(); }
    xb::Value cFontName() const { return m_cFontName; }
    void setCFontName(const xb::Value& v);
    xb::Value nFontSize() const { return m_nFontSize; }
    // The size is kept as a double, so unlike the int properties it can hold a fraction such as
    // 9.5.
    void setNFontSize(const xb::Value& v);
    xb::Value lFontBold() const { return m_lFontBold; }
    void setLFontBold(const xb::Value& v);
    xb::Value lFontItalic() const { return m_lFontItalic; }
    void setLFontItalic(const xb::Value& v);
    xb::Value lFontUnderline() const { return m_lFontUnderline; }
    // Only checks and stores. It leaves m_cFontStyle as it was, so a change of underlining does
    // not show in cFontStyle through this setter.
    void setLFontUnderline(const xb::Value& v) { if (acceptLogical(v, "lFontUnderline")) m_lFontUnderline = v.toBool(); }
    xb::Value nDataTrimming() const { return m_nDataTrimming; }
    // The six whole values 0 to 5 can be stored; a fraction is dropped, so 4.8 becomes 4.
    void setNDataTrimming(const xb::Value& v) { if (acceptNumber(v, 0, 5, "nDataTrimming")) m_nDataTrimming = int(v.toDouble()); }

    QString fontName() const override { return m_cFontName; }
    double fontSize() const override { return m_nFontSize; }
    // Also the reader of the cFontStyle property, which has no writer: scripts can read the style
    // but change it only by other means, such as the font setters.
    QString fontStyle() const override { return m_cFontStyle; }
    QString expression() const { return m_cExpression; }
    // Repeats a member of the base class as a plain text, next to expression(), for callers that
    // work with fields.
    QString alignment() const { return m_cAlignment; }
    // May be null, so a caller has to test it before use.
    TWReportFile* report() const { return m_oReport; }

protected:
    // Takes the assignment as a function, so that a font setter can pass in its own store step and
    // share the work around it.
    void fontChanged(const std::function<void()>& store);
    // A plain pointer that does not keep the report alive; it must not be followed once the report
    // file is gone.
    TWReportFile* m_oReport = nullptr;
    QString m_cExpression, m_cCaption, m_cPicture;
    // A new field counts as character data until told otherwise; TWReportText empties this again
    // in its constructor.
    QString m_cDataType = QStringLiteral("C");
    // The same letter as in TWReportVariable, and the first in the list that TWReportTotalTypeCode
    // works from.
    QString m_cTotalType = QStringLiteral("N");
    int m_nResetOnGroup = 0;
    bool m_lResetOnPage = false;
    // Name and size start out empty and 0, so a field has no usable font of its own until these
    // are filled.
    QString m_cFontName;
    double m_nFontSize = 0;
    bool m_lFontBold = false, m_lFontItalic = false, m_lFontUnderline = false;
    // Kept beside the bold and italic flags as a text of its own, so code that changes those flags
    // directly would leave it out of step.
    QString m_cFontStyle;
    int m_nDataTrimming = 0;
    bool m_initialising = false;
};

// A field with its own row kind. It inherits the expression, font and totalling properties
// unchanged and differs in its type number, its empty data type and its CreateRecord.
class TWReportText : public TWReportField {
    Q_OBJECT
public:
    // The field part is built first and sets the type to "C", so it has to be cleared in the body,
    // after that has happened.
    explicit TWReportText(QObject* parent = nullptr) : TWReportField(parent) { m_cDataType.clear(); }
    int nObjectType() const override { return 5; }
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;
};

// Shared pen settings of lines and boxes.
class TWReportShape : public TWReportObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value nPenSize READ nPenSize WRITE setNPenSize)
    Q_PROPERTY(xb::Value nPenPattern READ nPenPattern WRITE setNPenPattern)
public:
    explicit TWReportShape(QObject* parent = nullptr) : TWReportObject(parent) { }
    // This is the number for lines too, as TWReportLine does not override it; TWReportBox answers
    // 7.
    int nObjectType() const override { return 6; }
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;
    xb::Value nPenSize() const { return m_nPenSize; }
    void setNPenSize(const xb::Value& v);
    xb::Value nPenPattern() const { return m_nPenPattern; }
    void setNPenPattern(const xb::Value& v);

protected:
    // Whole numbers, used as they stand by a shape whose pen was never set.
    int m_nPenSize = 1, m_nPenPattern = 8;
};

// Adds only the direction to a shape; position, size and pen come from the classes above.
class TWReportLine : public TWReportShape {
    Q_OBJECT
    Q_PROPERTY(xb::Value lVertical READ lVertical WRITE setLVertical)
public:
    explicit TWReportLine(QObject* parent = nullptr) : TWReportShape(parent) { }
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;
    xb::Value lVertical() const { return m_lVertical; }
    // Only the flag changes: width and height are not swapped, so a caller who turns a line has to
    // set the size as well.
    void setLVertical(const xb::Value& v) { if (acceptLogical(v, "lVertical")) m_lVertical = v.toBool(); }

private:
    bool m_lVertical = false;
};

// A shape with rounded corners as an option and a stretch flag of its own, apart from the lStretch
// it inherits.
class TWReportBox : public TWReportShape {
    Q_OBJECT
    Q_PROPERTY(xb::Value nCurvature READ nCurvature WRITE setNCurvature)
    Q_PROPERTY(xb::Value lStretchToTallest READ lStretchToTallest WRITE setLStretchToTallest)
public:
    explicit TWReportBox(QObject* parent = nullptr) : TWReportShape(parent) { }
    int nObjectType() const override { return 7; }
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;
    xb::Value nCurvature() const { return m_nCurvature; }
    // Cut to a whole number after the check, so 0.9 is stored as 0, the same as the default.
    void setNCurvature(const xb::Value& v) { if (acceptNumber(v, 0, 99, "nCurvature")) m_nCurvature = int(v.toDouble()); }
    xb::Value lStretchToTallest() const { return m_lStretchToTallest; }
    void setLStretchToTallest(const xb::Value& v) { if (acceptLogical(v, "lStretchToTallest")) m_lStretchToTallest = v.toBool(); }

private:
    int m_nCurvature = 0;
    bool m_lStretchToTallest = false;
};

// A placed picture. The source is one text whatever it refers to, and lImageFile goes with it to
// say how it is to be taken.
class TWReportImage : public TWReportObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value cImageSource READ cImageSource WRITE setCImageSource)
    Q_PROPERTY(xb::Value lImageFile READ lImageFile WRITE setLImageFile)
    Q_PROPERTY(xb::Value nStretch READ nStretch WRITE setNStretch)
public:
    explicit TWReportImage(QObject* parent = nullptr) : TWReportObject(parent) { }
    int nObjectType() const override { return 17; }
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;
    xb::Value cImageSource() const { return m_cImageSource; }
    // Only the kind is checked; a file that does not exist is not noticed at this point.
    void setCImageSource(const xb::Value& v) { if (acceptText(v, "cImageSource")) m_cImageSource = v.toString(); }
    xb::Value lImageFile() const { return m_lImageFile; }
    void setLImageFile(const xb::Value& v) { if (acceptLogical(v, "lImageFile")) m_lImageFile = v.toBool(); }
    xb::Value nStretch() const { return m_nStretch; }
    // This is a number from 0 to 2 and separate from the logical lStretch of the base class;
    // setting one does not change the other.
    void setNStretch(const xb::Value& v) { if (acceptNumber(v, 0, 2, "nStretch")) m_nStretch = int(v.toDouble()); }

private:
    QString m_cImageSource;
    // True from the start, so a source that is not a file needs the flag changed along with the
    // text.
    bool m_lImageFile = true;
    int m_nStretch = 0;
};

// A horizontal section of the report and the container of its objects. It is a record but not a
// TWReportObject, so it has no horizontal position or width and cannot itself be an item of a
// band.
class TWReportBand : public TWReportRecord {
    Q_OBJECT
    Q_PROPERTY(QString cBandType READ cBandType)
    Q_PROPERTY(xb::Value nHeight READ nHeight WRITE setNHeight)
    Q_PROPERTY(xb::Value cOnEntry READ cOnEntry WRITE setCOnEntry)
    Q_PROPERTY(xb::Value cOnExit READ cOnExit WRITE setCOnExit)
    Q_PROPERTY(xb::Value lStartOnNewPage READ lStartOnNewPage WRITE setLStartOnNewPage)
    Q_PROPERTY(xb::Value lConstantHeight READ lConstantHeight WRITE setLConstantHeight)
    Q_PROPERTY(xb::Value lPageHeader READ lPageHeader WRITE setLPageHeader)
    Q_PROPERTY(xb::Value lPageFooter READ lPageFooter WRITE setLPageFooter)
public:
    explicit TWReportBand(QObject* parent = nullptr) : TWReportRecord(parent) { }
    int nObjectType() const override { return 9; }
    // Separate from TWReportObject::Init and with other arguments; the kind of band is given here
    // because cBandType has no setter.
    void Init(const QString& tcBandType, TWReportFile* report);
    void ReleaseMembers() override;
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;

    // "Field", "Text", "Line", "Image" or "Box" without regard to case.
    Q_INVOKABLE xb::Value AddItem(const QString& tcType);
    // 1-based position, or a name (trimmed, without case); null otherwise.
    Q_INVOKABLE xb::Value Item(const xb::Value& tuIndex) const;
    // The objects in position order (top, then left); the count.
    QList<TWReportObject*> GetReportObjects() const;
    // Also the highest position that makes sense for Item: with three objects the positions run
    // from 1 to 3, and an empty band has none.
    int count() const { return int(m_aItems.size()); }

    QString cBandType() const { return m_cBandType; }
    int bandCode() const;
    xb::Value nHeight() const { return m_nHeight; }
    // As with placed objects, the limits only stop extreme numbers, and a negative height passes.
    void setNHeight(const xb::Value& v) { if (acceptNumber(v, -1e300, 1e300, "nHeight")) m_nHeight = v.toDouble(); }
    xb::Value cOnEntry() const { return m_cOnEntry; }
    // The expression is kept as text and is not run when it is set.
    void setCOnEntry(const xb::Value& v) { if (acceptText(v, "cOnEntry")) m_cOnEntry = v.toString(); }
    xb::Value cOnExit() const { return m_cOnExit; }
    void setCOnExit(const xb::Value& v) { if (acceptText(v, "cOnExit")) m_cOnExit = v.toString(); }
    xb::Value lStartOnNewPage() const { return m_lStartOnNewPage; }
    void setLStartOnNewPage(const xb::Value& v) { if (acceptLogical(v, "lStartOnNewPage")) m_lStartOnNewPage = v.toBool(); }
    xb::Value lConstantHeight() const { return m_lConstantHeight; }
    void setLConstantHeight(const xb::Value& v) { if (acceptLogical(v, "lConstantHeight")) m_lConstantHeight = v.toBool(); }
    xb::Value lPageHeader() const { return m_lPageHeader; }
    void setLPageHeader(const xb::Value& v) { if (acceptLogical(v, "lPageHeader")) m_lPageHeader = v.toBool(); }
    xb::Value lPageFooter() const { return m_lPageFooter; }
    void setLPageFooter(const xb::Value& v) { if (acceptLogical(v, "lPageFooter")) m_lPageFooter = v.toBool(); }
    // The plain number for C++ callers; the nHeight property gives the same member wrapped in an
    // xb::Value.
    double height() const { return m_nHeight; }

protected:
    QString m_cBandType;
    // Does not own the report file; a band must not use it after that object is gone.
    TWReportFile* m_oReport = nullptr;
    // The band holds its objects through xb::Ref, whereas GetReportObjects gives out plain
    // pointers, so a list obtained from there does not keep the objects alive.
    QList<xb::Ref<TWReportObject>> m_aItems;
    double m_nHeight = 0;
    QString m_cOnEntry, m_cOnExit;
    // Each flag is independent, and the setters do not compare them with each other or with the
    // band type.
    bool m_lStartOnNewPage = false, m_lConstantHeight = false, m_lPageHeader = false, m_lPageFooter = false;
};

// A band tied to a grouping expression, with rules for page and column breaks. It keeps the type
// number 9 of its parent, so the number alone does not tell a group from another band.
class TWReportGroup : public TWReportBand {
    Q_OBJECT
    Q_PROPERTY(xb::Value cExpression READ cExpression WRITE setCExpression)
    Q_PROPERTY(xb::Value nNewPageWhenLessThan READ nNewPageWhenLessThan WRITE setNNewPageWhenLessThan)
    Q_PROPERTY(xb::Value lStartInNewColumn READ lStartInNewColumn WRITE setLStartInNewColumn)
    Q_PROPERTY(xb::Value lPrintOnEachPage READ lPrintOnEachPage WRITE setLPrintOnEachPage)
    Q_PROPERTY(xb::Value lResetPage READ lResetPage WRITE setLResetPage)
public:
    explicit TWReportGroup(QObject* parent = nullptr) : TWReportBand(parent) { }
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;
    xb::Value cExpression() const { return m_cExpression; }
    // An empty expression is not refused here, so a group can exist before its expression is
    // known.
    void setCExpression(const xb::Value& v) { if (acceptText(v, "cExpression")) m_cExpression = v.toString(); }
    xb::Value nNewPageWhenLessThan() const { return m_nNewPageWhenLessThan; }
    // Kept as a double without rounding: 2.5 stays 2.5, unlike the group numbers elsewhere in the
    // model.
    void setNNewPageWhenLessThan(const xb::Value& v) { if (acceptNumber(v, 0, 9999, "nNewPageWhenLessThan")) m_nNewPageWhenLessThan = v.toDouble(); }
    xb::Value lStartInNewColumn() const { return m_lStartInNewColumn; }
    void setLStartInNewColumn(const xb::Value& v) { if (acceptLogical(v, "lStartInNewColumn")) m_lStartInNewColumn = v.toBool(); }
    xb::Value lPrintOnEachPage() const { return m_lPrintOnEachPage; }
    void setLPrintOnEachPage(const xb::Value& v) { if (acceptLogical(v, "lPrintOnEachPage")) m_lPrintOnEachPage = v.toBool(); }
    xb::Value lResetPage() const { return m_lResetPage; }
    void setLResetPage(const xb::Value& v) { if (acceptLogical(v, "lResetPage")) m_lResetPage = v.toBool(); }

private:
    // Empty until set, so code that uses a group must be ready for one without an expression.
    QString m_cExpression;
    double m_nNewPageWhenLessThan = 0;
    bool m_lStartInNewColumn = false, m_lPrintOnEachPage = false, m_lResetPage = false;
};

// A named value calculated during the report. It has the same total and reset settings as a field
// but no place on the page, which is why it derives from TWReportRecord directly.
class TWReportVariable : public TWReportRecord {
    Q_OBJECT
    Q_PROPERTY(xb::Value cName READ cName WRITE setCName)
    Q_PROPERTY(xb::Value cValue READ cValue WRITE setCValue)
    Q_PROPERTY(xb::Value cInitialValue READ cInitialValue WRITE setCInitialValue)
    Q_PROPERTY(xb::Value cTotalType READ cTotalType WRITE setCTotalType)
    Q_PROPERTY(xb::Value nResetOnGroup READ nResetOnGroup WRITE setNResetOnGroup)
    Q_PROPERTY(xb::Value lResetOnPage READ lResetOnPage WRITE setLResetOnPage)
    Q_PROPERTY(xb::Value lReleaseAtEnd READ lReleaseAtEnd WRITE setLReleaseAtEnd)
public:
    explicit TWReportVariable(QObject* parent = nullptr) : TWReportRecord(parent) { }
    int nObjectType() const override { return 18; }
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;
    xb::Value cName() const { return m_cName; }
    // Checked to be a text, but not tested for being a usable or unique variable name.
    void setCName(const xb::Value& v) { if (acceptText(v, "cName")) m_cName = v.toString(); }
    xb::Value cValue() const { return m_cValue; }
    // Stored without a check and in its own kind, while the initial value beside it is kept as a
    // QString.
    void setCValue(const xb::Value& v) { m_cValue = v; }
    xb::Value cInitialValue() const { return m_cInitialValue; }
    void setCInitialValue(const xb::Value& v);
    xb::Value cTotalType() const { return m_cTotalType; }
    void setCTotalType(const xb::Value& v);
    xb::Value nResetOnGroup() const { return m_nResetOnGroup; }
    // The same limits and the same cut to a whole number as in TWReportField.
    void setNResetOnGroup(const xb::Value& v) { if (acceptNumber(v, 0, 99, "nResetOnGroup")) m_nResetOnGroup = int(v.toDouble()); }
    xb::Value lResetOnPage() const { return m_lResetOnPage; }
    void setLResetOnPage(const xb::Value& v) { if (acceptLogical(v, "lResetOnPage")) m_lResetOnPage = v.toBool(); }
    xb::Value lReleaseAtEnd() const { return m_lReleaseAtEnd; }
    // No logical check is made, in contrast to lResetOnPage, so whoever reads this has to allow
    // for a value of another kind.
    void setLReleaseAtEnd(const xb::Value& v) { m_lReleaseAtEnd = v; }

private:
    QString m_cName;
    xb::Value m_cValue = xb::Value(QString());
    QString m_cInitialValue;
    QString m_cTotalType = QStringLiteral("N");
    int m_nResetOnGroup = 0;
    bool m_lResetOnPage = false;
    // Starts as a logical true inside an xb::Value; only the start value is sure to be logical.
    xb::Value m_lReleaseAtEnd = xb::Value(true);
};

// The data environment row. Both of its properties are kept unchecked, so no error event comes
// from setting them.
class TWReportDE : public TWReportRecord {
    Q_OBJECT
    Q_PROPERTY(xb::Value lPrivateDataSession READ lPrivateDataSession WRITE setLPrivateDataSession)
    Q_PROPERTY(xb::Value cMethods READ cMethods WRITE setCMethods)
public:
    explicit TWReportDE(QObject* parent = nullptr) : TWReportRecord(parent) { }
    int nObjectType() const override { return 25; }
    void CreateRecord(TWReportRow& row, TWReportFile* report) const override;
    xb::Value lPrivateDataSession() const { return m_lPrivateDataSession; }
    void setLPrivateDataSession(const xb::Value& v) { m_lPrivateDataSession = v; }
    xb::Value cMethods() const { return m_cMethods; }
    // Whatever is passed is kept whole, without being parsed or run.
    void setCMethods(const xb::Value& v) { m_cMethods = v; }

private:
    // Logical false at first, but held as xb::Value because the setter takes any kind.
    xb::Value m_lPrivateDataSession = xb::Value(false);
    xb::Value m_cMethods = xb::Value(QString());
};

// The position of a total type letter in N C S A L H D V (0 for none).
int TWReportTotalTypeCode(const QString& letter);
