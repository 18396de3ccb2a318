#pragma once
// The form resizer (class library TWResizer): TWResizable moves and stretches
// the controls of its parent form by the change of the form's size since
// they were first measured, after lists of control names and each control's
// anchor letters; TWPersistResizer also keeps the form's size and position
// in the registry store, restored when it is made and saved when it goes.

#include "twcommon/twbase.h"

#include <QList>
#include <QPointer>
#include <QRect>

class QWidget;
class TWPersistentForm;

// Sizing one control from its measured geometry: the lists it belongs to
// and its anchor letters, with dW and dH the change of the parent's size and
// formSize the form's (halves truncated toward zero; sizes at least 1 and
// never past the form's right or bottom edge).
struct TWResizeRule {
    bool reposition = false;     // cRepositionList
    bool repositionTop = false;  // cRepositionTopList
    bool repositionLeft = false; // cRepositionLeftList
    bool resize = false;         // cResizeList
    bool resizeWidth = false;    // cResizeWidthList
    bool resizeHeight = false;   // cResizeHeightList
    QString anchor = {};         // cAnchor
};
QRect TWResizedGeometry(const TWResizeRule& rule, const QRect& initial, const QRect& present, int dW, int dH,
                        const QSize& formSize);

// Whether a control's name belongs to a list: the upper-cased name occurs
// anywhere in the upper-cased list.
bool TWNameInList(const QString& name, const QString& list);

// A form's rectangle kept on the screens present: on the screen it overlaps
// most (the first screen when it overlaps none), no larger than that screen.
QRect TWClampToScreens(const QRect& r, const QList<QRect>& screens);
QList<QRect> TWAvailableScreens();

class TWResizable : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(bool InitialResize MEMBER m_InitialResize)
    Q_PROPERTY(int InitialHeight MEMBER m_InitialHeight)
    Q_PROPERTY(int InitialWidth MEMBER m_InitialWidth)
    Q_PROPERTY(QString cRepositionList MEMBER m_cRepositionList)
    Q_PROPERTY(QString cRepositionTopList MEMBER m_cRepositionTopList)
    Q_PROPERTY(QString cRepositionLeftList MEMBER m_cRepositionLeftList)
    Q_PROPERTY(QString cResizeList MEMBER m_cResizeList)
    Q_PROPERTY(QString cResizeWidthList MEMBER m_cResizeWidthList)
    Q_PROPERTY(QString cResizeHeightList MEMBER m_cResizeHeightList)
    Q_PROPERTY(bool lDrillIntoContainers MEMBER m_lDrillIntoContainers)
    Q_PROPERTY(bool lReset READ lReset WRITE setLReset)
    Q_PROPERTY(int nPos MEMBER m_nPos)
    Q_PROPERTY(xb::Value aControlStats READ aControlStats)

public:
    // The parent is the form (or container) whose controls are adjusted.
    explicit TWResizable(QObject* parent = nullptr);

    Q_INVOKABLE virtual void AdjustControls();
    Q_INVOKABLE virtual void Reset();

    bool lReset() const { return false; }
    void setLReset(bool) { Reset(); }
    xb::Value aControlStats() const;
    int statCount() const { return int(m_stats.size()); }

    bool m_InitialResize = true;
    int m_InitialHeight = 0;
    int m_InitialWidth = 0;
    QString m_cRepositionList;
    QString m_cRepositionTopList;
    QString m_cRepositionLeftList;
    QString m_cResizeList;
    QString m_cResizeWidthList;
    QString m_cResizeHeightList;
    bool m_lDrillIntoContainers = true;
    int m_nPos = 0;

protected:
    QWidget* parentWidgetOf() const;

private:
    struct Stat {
        QRect geometry;
        QString path;
    };
    void walk(bool measure);
    void handle(QWidget* control, const QString& path, bool measure);
    void size(QWidget* control, const QRect& initial);
    QList<Stat> m_stats;
};

class TWPersistResizer : public TWResizable {
    Q_OBJECT
    Q_PROPERTY(QString cKey MEMBER m_cKey)
    Q_PROPERTY(bool lRestoreOnInit MEMBER m_lRestoreOnInit)
    Q_PROPERTY(bool lSaveOnDestroy MEMBER m_lSaveOnDestroy)
    Q_PROPERTY(xb::Value oPersist READ oPersist)

public:
    explicit TWPersistResizer(QObject* parent = nullptr);
    ~TWPersistResizer() override;

    // Creation as the platform makes it: the persistent object, and the
    // saved size and position at once when lRestoreOnInit.
    Q_INVOKABLE virtual bool Init();
    Q_INVOKABLE virtual void Restore();
    void ReleaseMembers() override;

    xb::Value oPersist() const;

    QString m_cKey;
    bool m_lRestoreOnInit = true;
    bool m_lSaveOnDestroy = true;

private:
    void keepOnScreens();
    QPointer<TWPersistentForm> m_persist;
    bool m_initDone = false;
};
