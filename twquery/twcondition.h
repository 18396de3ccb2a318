#pragma once
// One filter condition: the operator family with its templates, the
// condition object that turns field, operator and values into a local filter
// expression, an SQL condition and a readable text, and the condition row in
// which a condition is kept (21 columns, or the narrower widths of older
// saved data).

#include "twcommon/twbase.h"

#include "platform/runtime/array.h"
#include "platform/runtime/value.h"

#include <QString>

// The text of a resource id through the public localizer; the English text
// when there is no localizer.
QString TWQueryText(const QString& id);

// A text literal of the local expression language that reads back as the
// text: between apostrophes, else double quotes, else brackets, else joined
// from quoted pieces.
QString TWTextLiteral(const QString& text);

// The eight connections between conditions (" and ", ") or (" ...) and the
// resource id of each one's display text; empty for an unknown connection.
QString TWConnectionTextId(const QString& connection);
bool TWConnectionOpens(const QString& connection);  // ends with "("
bool TWConnectionCloses(const QString& connection); // begins with ")"

class TWOperator : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cOperator MEMBER m_cOperator)
    Q_PROPERTY(QString cOperatorTemplate MEMBER m_cOperatorTemplate)
    Q_PROPERTY(QString cSQLTemplate MEMBER m_cSQLTemplate)
    Q_PROPERTY(int nNeedValues MEMBER m_nNeedValues)
    Q_PROPERTY(QString cDataTypes MEMBER m_cDataTypes)

public:
    explicit TWOperator(QObject* parent = nullptr) : TWCustom(parent) {}

    QString m_cOperator;
    QString m_cOperatorTemplate;
    QString m_cSQLTemplate;
    int m_nNeedValues = 1;
    QString m_cDataTypes = QStringLiteral("CMNFIBYDT");

protected:
    void define(const char* textId, const char* local, const char* sql, const char* types, int values);
};

// The twenty operators; each sets its texts and templates when it is made.
class TWOperatorEquals : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorEquals(QObject* parent = nullptr);
};
class TWOperatorNotEquals : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorNotEquals(QObject* parent = nullptr);
};
class TWOperatorBlank : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorBlank(QObject* parent = nullptr);
};
class TWOperatorNotBlank : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorNotBlank(QObject* parent = nullptr);
};
class TWOperatorNull : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorNull(QObject* parent = nullptr);
};
class TWOperatorNotNull : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorNotNull(QObject* parent = nullptr);
};
class TWOperatorGreater : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorGreater(QObject* parent = nullptr);
};
class TWOperatorGreaterEqual : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorGreaterEqual(QObject* parent = nullptr);
};
class TWOperatorLessEqual : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorLessEqual(QObject* parent = nullptr);
};
class TWOperatorLessThan : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorLessThan(QObject* parent = nullptr);
};
class TWOperatorBetween : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorBetween(QObject* parent = nullptr);
};
class TWOperatorNotBetween : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorNotBetween(QObject* parent = nullptr);
};
class TWOperatorInlist : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorInlist(QObject* parent = nullptr);
};
class TWOperatorNotInlist : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorNotInlist(QObject* parent = nullptr);
};
class TWOperatorBegins : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorBegins(QObject* parent = nullptr);
};
class TWOperatorNotBegins : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorNotBegins(QObject* parent = nullptr);
};
class TWOperatorContains : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorContains(QObject* parent = nullptr);
};
class TWOperatorNotContains : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorNotContains(QObject* parent = nullptr);
};
class TWOperatorIsYes : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorIsYes(QObject* parent = nullptr);
};
class TWOperatorIsNo : public TWOperator {
    Q_OBJECT
public:
    explicit TWOperatorIsNo(QObject* parent = nullptr);
};

// The class names of the twenty operators, in lower case, in their order of
// definition.
QStringList TWOperatorClasses();
// The operator class (lower case) that an operator text of an older condition
// row names; empty when the text begins with none of the older texts.
QString TWOperatorClassOfLegacyText(const QString& text);

class TWCondition : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cConnection MEMBER m_cConnection)
    Q_PROPERTY(QString cDisplay MEMBER m_cDisplay)
    Q_PROPERTY(QString cFieldName MEMBER m_cFieldName)
    Q_PROPERTY(QString cFieldType MEMBER m_cFieldType)
    Q_PROPERTY(QString cFilterCondition MEMBER m_cFilterCondition)
    Q_PROPERTY(QString cOperator MEMBER m_cOperator)
    Q_PROPERTY(QString cSQLCondition MEMBER m_cSQLCondition)
    Q_PROPERTY(int nFieldLen MEMBER m_nFieldLen)
    Q_PROPERTY(int nFieldDec MEMBER m_nFieldDec)
    Q_PROPERTY(xb::ArrayPtr aValues READ aValues WRITE setAValues)
    Q_PROPERTY(xb::ArrayPtr acValues READ acValues WRITE setAcValues)
    Q_PROPERTY(bool lCase MEMBER m_lCase)
    Q_PROPERTY(QString cDisplayConnection MEMBER m_cDisplayConnection)
    Q_PROPERTY(QString cFieldDesc MEMBER m_cFieldDesc)
    Q_PROPERTY(QString cFieldExpr MEMBER m_cFieldExpr)
    Q_PROPERTY(QString cOperatorDesc MEMBER m_cOperatorDesc)
    Q_PROPERTY(bool lAskAtRuntime MEMBER m_lAskAtRuntime)
    Q_PROPERTY(QString cOperatorClass MEMBER m_cOperatorClass)
    Q_PROPERTY(QString cSQLOperator MEMBER m_cSQLOperator)
    Q_PROPERTY(QString cValueType MEMBER m_cValueType)
    Q_PROPERTY(bool lRemove MEMBER m_lRemove)
    Q_PROPERTY(bool lLocalData MEMBER m_lLocalData)
    Q_PROPERTY(bool lExact MEMBER m_lExact)
    Q_PROPERTY(bool lUpper MEMBER m_lUpper)
    Q_PROPERTY(QString cKey MEMBER m_cKey)
    Q_PROPERTY(QString cInputMask MEMBER m_cInputMask)
    Q_PROPERTY(QString cFormat MEMBER m_cFormat)
    Q_PROPERTY(bool lOK MEMBER m_lOK)

public:
    explicit TWCondition(QObject* parent = nullptr);

    Q_INVOKABLE void CalcCondition();
    Q_INVOKABLE QString DateToString(const xb::Value& tuDate) const;

    // Condition rows. readRow takes row `row` of a condition array in the
    // array's width (21, 20, 19, 18, 17 or 15 columns); writeRow writes
    // columns 1 to 17 and 18 to 21 as far as the array is wide (the row must
    // exist).
    Q_INVOKABLE void readRow(const xb::ArrayPtr& array, int row);
    Q_INVOKABLE void writeRow(const xb::ArrayPtr& array, int row) const;
    // Columns 10 and 13 of a row from acValues and aValues.
    QString storedValues() const;
    QString storedValueDisplays() const;

    // Convenience for callers that fill a condition in code: the operator's
    // class, display text and both templates, and the values (display texts
    // empty).
    void setOperatorClass(const QString& className);
    void setValues(const QList<xb::Value>& values);

    xb::ArrayPtr aValues() const { return m_aValues; }
    void setAValues(const xb::ArrayPtr& a) { m_aValues = a ? a : xb::Array::make(1, 2); }
    xb::ArrayPtr acValues() const { return m_acValues; }
    void setAcValues(const xb::ArrayPtr& a) { m_acValues = a ? a : xb::Array::make(1); }

    QString m_cConnection;
    QString m_cDisplay;
    QString m_cFieldName;
    QString m_cFieldType;
    QString m_cFilterCondition;
    QString m_cOperator;
    QString m_cSQLCondition;
    int m_nFieldLen = 0;
    int m_nFieldDec = 0;
    bool m_lCase = true;
    QString m_cDisplayConnection;
    QString m_cFieldDesc;
    QString m_cFieldExpr;
    QString m_cOperatorDesc;
    bool m_lAskAtRuntime = false;
    QString m_cOperatorClass;
    QString m_cSQLOperator;
    QString m_cValueType;
    bool m_lRemove = false;
    bool m_lLocalData = true;
    bool m_lExact = true;
    bool m_lUpper = false;
    QString m_cKey;
    QString m_cInputMask;
    QString m_cFormat;
    bool m_lOK = false;

private:
    void readValues(const QString& literals, const QString& displays);
    xb::ArrayPtr m_aValues;
    xb::ArrayPtr m_acValues;
};
