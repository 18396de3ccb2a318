#pragma once
// The report's columns and sort order (class library twreports): TWRField,
// the field of the data dictionary that is also a report column, with its
// change tracking; TWRFieldCollection, the report's columns; TWRSort and
// TWRSortCollection, its sort order.

#include "twreports/twrcustom.h"

#include "twcommon/twcollection.h"
#include "twquery/twfieldcollection.h"

#include "platform/runtime/array.h"

// A tracked property: the write stores the value and marks the item changed.
#define TWR_TRACKED(Type, name)                                                                               \
    Type get_##name() const { return m_##name; }                                                           \
    void set_##name(const Type& v)                                                                         \
    {                                                                                                      \
        m_##name = v;                                                                                      \
        m_lChanged = true;                                                                                 \
    }
// The same for a property the query engine's TWField already keeps.
#define TWR_TRACKED_BASE(Type, name) TWR_TRACKED(Type, name)

class TWRField : public TWField {
    Q_OBJECT
    // Dictionary properties: every write marks the item changed.
    Q_PROPERTY(QString cFieldType READ get_cFieldType WRITE set_cFieldType)
    Q_PROPERTY(QString cAlias READ get_cAlias WRITE set_cAlias)
    Q_PROPERTY(QString cAliasCaption READ get_cAliasCaption WRITE set_cAliasCaption)
    Q_PROPERTY(QString cCaption READ get_cCaption WRITE set_cCaption)
    Q_PROPERTY(QString cClass READ get_cClass WRITE set_cClass)
    Q_PROPERTY(QString cCursorPath READ get_cCursorPath WRITE set_cCursorPath)
    Q_PROPERTY(QString cDatabase READ get_cDatabase WRITE set_cDatabase)
    Q_PROPERTY(QString cFieldExpr READ get_cFieldExpr WRITE set_cFieldExpr)
    Q_PROPERTY(QString cFieldName READ get_cFieldName WRITE set_cFieldName)
    Q_PROPERTY(QString cFormat READ get_cFormat WRITE set_cFormat)
    Q_PROPERTY(QString cGetMethod READ get_cGetMethod WRITE set_cGetMethod)
    Q_PROPERTY(QString cInputMask READ get_cInputMask WRITE set_cInputMask)
    Q_PROPERTY(QString cKey READ get_cKey WRITE set_cKey)
    Q_PROPERTY(QString cLibrary READ get_cLibrary WRITE set_cLibrary)
    Q_PROPERTY(QString cSetMethod READ get_cSetMethod WRITE set_cSetMethod)
    Q_PROPERTY(QString cValuesMethod READ get_cValuesMethod WRITE set_cValuesMethod)
    Q_PROPERTY(bool lAllowValueSelection READ get_lAllowValueSelection WRITE set_lAllowValueSelection)
    Q_PROPERTY(bool lExact READ get_lExact WRITE set_lExact)
    Q_PROPERTY(bool lUpper READ get_lUpper WRITE set_lUpper)
    Q_PROPERTY(int nFieldDec READ get_nFieldDec WRITE set_nFieldDec)
    Q_PROPERTY(int nFieldLen READ get_nFieldLen WRITE set_nFieldLen)
    Q_PROPERTY(QString cHeading READ get_cHeading WRITE set_cHeading)
    Q_PROPERTY(QString cOutputExpr READ get_cOutputExpr WRITE set_cOutputExpr)
    Q_PROPERTY(QString cOutputType READ get_cOutputType WRITE set_cOutputType)
    Q_PROPERTY(QString cTotalType READ get_cTotalType WRITE set_cTotalType)
    Q_PROPERTY(QString cUser READ get_cUser WRITE set_cUser)
    Q_PROPERTY(bool lCalculated READ get_lCalculated WRITE set_lCalculated)
    Q_PROPERTY(bool lFilterable READ get_lFilterable WRITE set_lFilterable)
    Q_PROPERTY(bool lSortable READ get_lSortable WRITE set_lSortable)
    Q_PROPERTY(int nOutputLen READ get_nOutputLen WRITE set_nOutputLen)
    Q_PROPERTY(bool lBookmark READ get_lBookmark WRITE set_lBookmark)
    Q_PROPERTY(QString cComment READ get_cComment WRITE set_cComment)
    Q_PROPERTY(int nDataTrimming READ get_nDataTrimming WRITE set_nDataTrimming)
    Q_PROPERTY(bool lReportable READ get_lReportable WRITE set_lReportable)
    Q_PROPERTY(xb::ArrayPtr aCalcFields READ get_aCalcFields WRITE set_aCalcFields)
    Q_PROPERTY(QString cID MEMBER m_cID)
    // Report-column properties.
    Q_PROPERTY(int nWidth MEMBER m_nWidth)
    Q_PROPERTY(int nHPosition MEMBER m_nHPosition)
    Q_PROPERTY(int nVPosition MEMBER m_nVPosition)
    Q_PROPERTY(int nFontAlign MEMBER m_nFontAlign)
    Q_PROPERTY(int nGroup MEMBER m_nGroup)
    Q_PROPERTY(QString cFontName MEMBER m_cFontName)
    Q_PROPERTY(int nFontSize MEMBER m_nFontSize)
    Q_PROPERTY(bool lFontBold MEMBER m_lFontBold)
    Q_PROPERTY(bool lFontItalic MEMBER m_lFontItalic)
    Q_PROPERTY(bool lFontUnderline MEMBER m_lFontUnderline)
    Q_PROPERTY(double nForeColor MEMBER m_nForeColor)
    Q_PROPERTY(double nBackColor MEMBER m_nBackColor)
    Q_PROPERTY(bool lSuppress MEMBER m_lSuppress)
    Q_PROPERTY(bool lGroupCount MEMBER m_lGroupCount)
    Q_PROPERTY(bool lAutoFit MEMBER m_lAutoFit)
    Q_PROPERTY(bool lNewPage MEMBER m_lNewPage)
    Q_PROPERTY(bool lIncludeAllFieldsInGroup MEMBER m_lIncludeAllFieldsInGroup)
    Q_PROPERTY(QString cCursorFieldName MEMBER m_cCursorFieldName)
    Q_PROPERTY(int nCursorStatus MEMBER m_nCursorStatus)
    Q_PROPERTY(QString Tag MEMBER m_Tag)
    // Change tracking.
    Q_PROPERTY(bool lChanged MEMBER m_lChanged)
    Q_PROPERTY(xb::Value oCollection MEMBER m_oCollection)

public:
    explicit TWRField(QObject* parent = nullptr);

    TWR_TRACKED_BASE(QString, cFieldType)
    TWR_TRACKED_BASE(QString, cAlias)
    TWR_TRACKED_BASE(QString, cAliasCaption)
    TWR_TRACKED_BASE(QString, cCaption)
    TWR_TRACKED_BASE(QString, cClass)
    TWR_TRACKED_BASE(QString, cCursorPath)
    TWR_TRACKED_BASE(QString, cDatabase)
    TWR_TRACKED_BASE(QString, cFieldExpr)
    TWR_TRACKED_BASE(QString, cFieldName)
    TWR_TRACKED_BASE(QString, cFormat)
    TWR_TRACKED_BASE(QString, cGetMethod)
    TWR_TRACKED_BASE(QString, cInputMask)
    TWR_TRACKED_BASE(QString, cKey)
    TWR_TRACKED_BASE(QString, cLibrary)
    TWR_TRACKED_BASE(QString, cSetMethod)
    TWR_TRACKED_BASE(QString, cValuesMethod)
    TWR_TRACKED_BASE(bool, lAllowValueSelection)
    TWR_TRACKED_BASE(bool, lExact)
    TWR_TRACKED_BASE(bool, lUpper)
    TWR_TRACKED_BASE(int, nFieldDec)
    TWR_TRACKED_BASE(int, nFieldLen)
    TWR_TRACKED(QString, cHeading)
    TWR_TRACKED(QString, cOutputExpr)
    TWR_TRACKED(QString, cOutputType)
    TWR_TRACKED(QString, cTotalType)
    TWR_TRACKED(QString, cUser)
    TWR_TRACKED(bool, lCalculated)
    TWR_TRACKED(bool, lFilterable)
    TWR_TRACKED(bool, lSortable)
    TWR_TRACKED(int, nOutputLen)
    TWR_TRACKED(bool, lBookmark)
    TWR_TRACKED(QString, cComment)
    TWR_TRACKED(int, nDataTrimming)
    bool get_lReportable() const { return m_lReportable; }
    // A field that is not reportable is neither filterable nor sortable.
    void set_lReportable(const bool& v);
    xb::ArrayPtr get_aCalcFields() const { return m_aCalcFields; }
    void set_aCalcFields(const xb::ArrayPtr& v);

    // Saves the item through its collection when it changed, then lets the
    // collection go.
    void ReleaseMembers() override;

    // The source fields as a list (non-empty texts, trimmed).
    QStringList calcFieldList() const;
    void setCalcFieldList(const QStringList& names);

    QString m_cHeading;
    QString m_cOutputExpr;
    QString m_cOutputType;
    QString m_cTotalType = QStringLiteral("N");
    QString m_cUser;
    bool m_lCalculated = false;
    bool m_lFilterable = true;
    bool m_lSortable = true;
    int m_nOutputLen = 0;
    bool m_lBookmark = false;
    QString m_cComment;
    int m_nDataTrimming = 1;
    bool m_lReportable = true;
    xb::ArrayPtr m_aCalcFields;
    QString m_cID;

    int m_nWidth = 0;
    int m_nHPosition = -1;
    int m_nVPosition = -1;
    int m_nFontAlign = 0;
    int m_nGroup = 0;
    QString m_cFontName;
    int m_nFontSize = 0;
    bool m_lFontBold = false;
    bool m_lFontItalic = false;
    bool m_lFontUnderline = false;
    double m_nForeColor = -1;
    double m_nBackColor = -1;
    bool m_lSuppress = false;
    bool m_lGroupCount = false;
    bool m_lAutoFit = true;
    bool m_lNewPage = false;
    bool m_lIncludeAllFieldsInGroup = false;
    QString m_cCursorFieldName;
    int m_nCursorStatus = 1;
    QString m_Tag;

    bool m_lChanged = false;
    xb::Value m_oCollection = xb::Value::null();
};

// The report's columns, keyed by the fields' dictionary names, listed in
// column order.
class TWRFieldCollection : public TWFieldCollection {
    Q_OBJECT

public:
    explicit TWRFieldCollection(QObject* parent = nullptr);

    // A column copied in from the dictionary is detached from it, so edits
    // to the column never reach the dictionary.
    xb::Value AddItem(const xb::Value& tuFirst, const xb::Value& tuSecond = xb::Value(),
                      const xb::Value& tuThird = xb::Value()) override;

    // The "=" text rule: the value of the expression, else the text trimmed.
    Q_INVOKABLE QString GetCaption(const QString& tcCaption);
    // The number of columns that are a group level.
    Q_INVOKABLE int GetGroupCount();
};

class TWRSort : public TWRCustom {
    Q_OBJECT
    Q_PROPERTY(QString cFieldName MEMBER m_cFieldName)
    Q_PROPERTY(bool lAscending MEMBER m_lAscending)
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(int nOrder MEMBER m_nOrder)
    Q_PROPERTY(bool lGroup MEMBER m_lGroup)

public:
    explicit TWRSort(QObject* parent = nullptr) : TWRCustom(parent) {}

    QString m_cFieldName;
    bool m_lAscending = true;
    QString m_cCaption;
    QString m_cAlias;
    int m_nOrder = 0;
    bool m_lGroup = false;
};

// The sort order, keyed by field name.
class TWRSortCollection : public TWCollectionOneClass {
    Q_OBJECT

public:
    explicit TWRSortCollection(QObject* parent = nullptr);

    // Rows of (field name, group, order, ascending, key): the group entries
    // first, then the others, each by order. With no entries a one-element
    // array holding an empty text and 0.
    Q_INVOKABLE int GetArray(const xb::Value& taArray);
    int GetArray(const xb::ArrayPtr& taArray) override { return GetArray(xb::Value(taArray)); }
};
