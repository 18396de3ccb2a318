#pragma once
// The list and entry controls of the class library TWCCtrls over tables:
// the ad-hoc combo (a field's values plus what the user types, optionally
// added to the table), the lookup combo (the active entries of a lookup
// table), the auto-fill combo (completes what is typed), the incremental
// search box (keys typed in quick succession move a table to the record
// whose key begins with them) and the memo dictionary box (short codes
// replaced by their text from a dictionary table).

#include "twcommon/tweditbox.h"
#include "twcommon/twlists.h"

namespace xb {
class WorkArea;
}

// Keys typed within the interval of each other make one search string; a
// pause starts a new one. Times are seconds; the interval is the owning
// control's setting.
class TWIncrementalSearch {
public:
    QString m_cSearchString;
    double m_nKeyTime = -1e9;
    double m_nInterval = 1.0;

    // The search string after a printable key (127, Backspace, drops the
    // last character) typed at `now`.
    QString type(int keyCode, double now);
    // Seeks the string on the area's order: a text key as typed, then
    // upper-cased; numeric, date and date-time keys by their value, the
    // nearest record accepted. Not found: back to `otherwise`.
    static bool seek(xb::WorkArea* a, const QString& text, int otherwise);
    static double now();
};

// The data session a control works in: its form's own, else the current one.
int TWControlDataSession(QObject* control);

class TWAdHocComboBox : public TWComboBox {
    Q_OBJECT
    Q_PROPERTY(QString cSourceTable MEMBER m_cSourceTable)
    Q_PROPERTY(QString cSourceTableField MEMBER m_cSourceTableField)
    Q_PROPERTY(int nActualListCount MEMBER m_nActualListCount)
    Q_PROPERTY(bool lAddToSourceTable MEMBER m_lAddToSourceTable)
    Q_PROPERTY(bool lPromptBeforeAdding MEMBER m_lPromptBeforeAdding)
    Q_PROPERTY(bool lPersistentAdHocValues MEMBER m_lPersistentAdHocValues)

public:
    explicit TWAdHocComboBox(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void LoadList();
    Q_INVOKABLE virtual QString PutIntoList(const QString& tcValue);
    Q_INVOKABLE virtual bool InsertPermListValue(const QString& tcValue);
    Q_INVOKABLE virtual QString MsgBoxExpr();
    void Refresh() override;
    void initHook() override;
    xb::Value validationHook() override;

    QString m_cSourceTable;
    QString m_cSourceTableField;
    int m_nActualListCount = 0;
    bool m_lAddToSourceTable = false;
    bool m_lPromptBeforeAdding = true;
    bool m_lPersistentAdHocValues = false;

private:
    // Drops the rows beyond the real ones, keeping what is typed.
    void dropTypedRows();
    QStringList m_rows;
};

class TWLookupComboBox : public TWComboBox {
    Q_OBJECT
    Q_PROPERTY(QString cNameField MEMBER m_cNameField)
    Q_PROPERTY(QString cIDField MEMBER m_cIDField)
    Q_PROPERTY(QString cLookupAlias MEMBER m_cLookupAlias)
    Q_PROPERTY(QString cLookupForm MEMBER m_cLookupForm)
    Q_PROPERTY(QString cTable MEMBER m_cTable)
    Q_PROPERTY(QString cField MEMBER m_cField)
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)

public:
    explicit TWLookupComboBox(QWidget* parent = nullptr);
    void Requery(bool tlNoAction = false) override;
    Q_INVOKABLE virtual void EditList();
    void initHook() override;
    void shortcutMenuBars(const xb::Value& toMenu, const QString& tcObject) override;

    QString m_cNameField = QStringLiteral("name");
    QString m_cIDField = QStringLiteral("id");
    QString m_cLookupAlias = QStringLiteral("lookups");
    QString m_cLookupForm = QStringLiteral("TWLookups");
    QString m_cTable;
    QString m_cField;
    QString m_cFilter;
};

class TWAutoFillComboBox : public TWComboBox {
    Q_OBJECT
    Q_PROPERTY(bool lAutoFill MEMBER m_lAutoFill)
    Q_PROPERTY(bool lUpper MEMBER m_lUpper)
    Q_PROPERTY(QString cAutoFillAlias MEMBER m_cAutoFillAlias)
    Q_PROPERTY(QString cAutoFillTag MEMBER m_cAutoFillTag)
    Q_PROPERTY(QString cAutoFillValue MEMBER m_cAutoFillValue)
    Q_PROPERTY(bool lFoundMatch MEMBER m_lFoundMatch)

public:
    explicit TWAutoFillComboBox(QWidget* parent = nullptr);
    void InteractiveChange() override;
    // The completion of a typed beginning, empty when there is none.
    QString completion(const QString& typed);

    bool m_lAutoFill = true;
    bool m_lUpper = false;
    QString m_cAutoFillAlias;
    QString m_cAutoFillTag;
    QString m_cAutoFillValue;
    bool m_lFoundMatch = false;
};

class TWIncSearchTextBox : public TWTextBox {
    Q_OBJECT
    Q_PROPERTY(QString cSearchString READ cSearchString)
    Q_PROPERTY(double nKeyTime READ nKeyTime WRITE setNKeyTime)
    Q_PROPERTY(double nSearchInterval READ nSearchInterval WRITE setNSearchInterval)
    Q_PROPERTY(QString cSeekTag MEMBER m_cSeekTag)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(QString cEnterAction MEMBER m_cEnterAction)
    Q_PROPERTY(bool lSetOrderOnGotFocus MEMBER m_lSetOrderOnGotFocus)

public:
    explicit TWIncSearchTextBox(QWidget* parent = nullptr);
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;
    Q_INVOKABLE void Reposition(int tnRecNo, const QString& tcAlias);
    Q_INVOKABLE virtual void DblClick();

    QString cSearchString() const { return m_search.m_cSearchString; }
    double nKeyTime() const { return m_search.m_nKeyTime; }
    void setNKeyTime(double t) { m_search.m_nKeyTime = t; }
    double nSearchInterval() const { return m_search.m_nInterval; }
    void setNSearchInterval(double s) { m_search.m_nInterval = s; }
    // The table searched: cAlias, else the record source of the grid the box is in.
    QString searchedAlias() const;

    QString m_cSeekTag;
    QString m_cAlias;
    QString m_cEnterAction = QStringLiteral("Thisform.SetFocusToFirstObject()");
    bool m_lSetOrderOnGotFocus = false;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void refreshGrid();
    TWIncrementalSearch m_search;
    bool m_wasReadOnly = false;
};

class TWMemoDictEditBox : public TWEditBox {
    Q_OBJECT
    Q_PROPERTY(QString cDictCodeChar MEMBER m_cDictCodeChar)
    Q_PROPERTY(QString cDictAlias MEMBER m_cDictAlias)
    Q_PROPERTY(QString cDictTag MEMBER m_cDictTag)
    Q_PROPERTY(QString cDictField MEMBER m_cDictField)
    Q_PROPERTY(QString cDictFile MEMBER m_cDictFile)
    Q_PROPERTY(QString cExpandKeyCodes MEMBER m_cExpandKeyCodes)
    Q_PROPERTY(bool lOpened MEMBER m_lOpened)
    Q_PROPERTY(QString cEditForm MEMBER m_cEditForm)

public:
    explicit TWMemoDictEditBox(QWidget* parent = nullptr);
    ~TWMemoDictEditBox() override;

    Q_INVOKABLE void FindCode();
    Q_INVOKABLE void ExpandCode(int tnStart, int tnEnd, bool tlNoReplace);
    Q_INVOKABLE virtual void EditList();
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;
    void initHook() override;
    xb::Value validationHook() override;
    void shortcutMenuBars(const xb::Value& toMenu, const QString& tcObject) override;

    QString m_cDictCodeChar;
    QString m_cDictAlias = QStringLiteral("MEMODICT");
    QString m_cDictTag = QStringLiteral("CODE");
    QString m_cDictField = QStringLiteral("DESCRIP");
    QString m_cDictFile = QStringLiteral("MEMODICT.DBF");
    QString m_cExpandKeyCodes = QStringLiteral("9,13,32,44,46,59");
    bool m_lOpened = false;
    QString m_cEditForm = QStringLiteral("TWMemoDict");

private:
    bool isExpandKey(int code) const;
    int m_session = 0;
};
