#pragma once
// TWMoverList (class library TWMover): the two-list chooser. Available items
// on the left, chosen items on the right, four buttons between them; rows
// also move by double-click and by dragging from one list to the other, and
// the chosen list is reordered by dragging within it. The container only
// moves rows; what they stand for is left to the owner through its hooks.

#include "twcommon/twcontainers.h"
#include "twcommon/twlists.h"

#include <QPoint>

class TWMoverList;

// A command button without caption that shows a picture (the arrows of the
// mover list).
class TWMoverButton : public TWCommandButton {
    Q_OBJECT
    Q_PROPERTY(QString Picture READ Picture WRITE setPicture)

public:
    explicit TWMoverButton(QWidget* parent = nullptr);
    QString Picture() const { return m_picture; }
    // The picture file when it can be read, else the arrow glyph given.
    void setPicture(const QString& file, const QString& glyph);
    void setPicture(const QString& file) { setPicture(file, QString()); }
    // The tooltip and status-bar text of a resource id.
    void setHelpText(const QString& id, const QString& english);
    QSize sizeHint() const override;

private:
    QString m_picture;
};

// The lists of the mover: the mouse handling of dragging, double-click and
// clicks, handed to the mover.
class TWMoverListBox : public TWListBox {
    Q_OBJECT

public:
    explicit TWMoverListBox(TWMoverList* mover, QWidget* parent);
    bool dragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TWMoverList* m_mover;
    bool m_dragging = false;
};

class TWMoverList : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(bool lRemoveFromAvailable MEMBER m_lRemoveFromAvailable)
    Q_PROPERTY(bool lAnyAvailable MEMBER m_lAnyAvailable)
    Q_PROPERTY(bool lChanged MEMBER m_lChanged)
    Q_PROPERTY(bool lSelected MEMBER m_lSelected)
    Q_PROPERTY(int nDragThreshold MEMBER m_nDragThreshold)
    Q_PROPERTY(int nMouseX MEMBER m_nMouseX)
    Q_PROPERTY(int nMouseY MEMBER m_nMouseY)
    Q_PROPERTY(QString cDragIcon MEMBER m_cDragIcon)
    Q_PROPERTY(QString cNoDropIcon MEMBER m_cNoDropIcon)
    Q_PROPERTY(xb::Value lstAvailable READ availableObject)
    Q_PROPERTY(xb::Value lstSelected READ selectedObject)

public:
    explicit TWMoverList(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void AddSelected();
    Q_INVOKABLE virtual void AddAll();
    Q_INVOKABLE virtual void RemoveSelected();
    Q_INVOKABLE virtual void RemoveAll();
    Q_INVOKABLE virtual int AddAvailableFromSelected(int tnSelectedItem);
    Q_INVOKABLE virtual void Refresh();

    // Hooks for the owner.
    Q_INVOKABLE virtual void HandleChange(bool tlAdd = false, bool tlAll = false);
    Q_INVOKABLE virtual void AfterAddItem(int tnAvailableItem, int tnNewSelectedIndex);
    Q_INVOKABLE virtual void BeforeRemoveItem(int tnSelectedItem, int tnNewAvailableIndex);
    Q_INVOKABLE virtual void AfterRemoveItem() {}

    TWListBox* available() const { return m_available; }
    TWListBox* chosen() const { return m_selected; }
    TWMoverButton* addButton() const { return m_cmdAdd; }
    TWMoverButton* addAllButton() const { return m_cmdAddAll; }
    TWMoverButton* removeButton() const { return m_cmdRemove; }
    TWMoverButton* removeAllButton() const { return m_cmdRemoveAll; }
    xb::Value availableObject() const { return xb::Value(static_cast<QObject*>(m_available)); }
    xb::Value selectedObject() const { return xb::Value(static_cast<QObject*>(m_selected)); }

    // The mouse of the lists: a press records the point; a move with the
    // left button down past the threshold starts a drag (true) when the
    // list has a current row and the drag pointer exists.
    void listPressed(TWMoverListBox* list, const QPoint& at);
    bool dragMayStart(TWMoverListBox* list, const QPoint& at) const;
    void dragOver(TWMoverListBox* source, const QPoint& globalAt);
    void dropped(TWMoverListBox* source, const QPoint& globalAt);
    void listDoubleClicked(TWMoverListBox* list);
    void listClicked(TWMoverListBox* list);

    bool m_lRemoveFromAvailable = false;
    bool m_lAnyAvailable = false;
    bool m_lChanged = false;
    bool m_lSelected = false;
    int m_nDragThreshold = 4;
    int m_nMouseX = 0;
    int m_nMouseY = 0;
    QString m_cDragIcon = QStringLiteral("dragmove.cur");
    QString m_cNoDropIcon = QStringLiteral("nodrop01.cur");

    // Room for the four buttons and two lists a few rows high, in the font.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QSize buttonSize() const;
    // The taken flags of the items-stay mode (one logical per available row).
    bool taken(int row) const;
    void setTaken(int row, bool on);
    int takenCount() const;
    void sizeTakenFlags();
    // Shows an available row unavailable (taken) or available again.
    void showTaken(int row, bool on);
    void refreshButtons();
    void placeMembers();
    TWMoverListBox* listAt(const QPoint& globalAt) const;

    TWMoverListBox* m_available;
    TWMoverListBox* m_selected;
    TWMoverButton* m_cmdAdd;
    TWMoverButton* m_cmdAddAll;
    TWMoverButton* m_cmdRemove;
    TWMoverButton* m_cmdRemoveAll;
};
