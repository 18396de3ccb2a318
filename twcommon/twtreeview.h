#pragma once
// The tree view control (class library TWTreeview) and what it shares with
// the list view: keyed items with per-item pictures from an image list,
// label editing, hit tests in twips, and each event of the control passed to
// a method of the form with a fixed name (TreeNodeClick, TreeAfterLabelEdit,
// ...) when the form has it. Arguments the form may change ("by reference":
// the cancel flag, the new name, the key code) are one-element arrays; what
// the form writes into them reaches the control.

#include "twcommon/twctrlbase.h"

#include <QPointer>
#include <QTreeWidget>

class TWItemViewControl;

// Twips per pixel at a screen's pixels per inch (15 at 96, 12 at 120).
double TWTwipsPerPixel(double pixelsPerInch);

// A node of the tree or an item of the list.
class TWViewItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Key READ Key)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(bool Expanded READ Expanded WRITE setExpanded)
    Q_PROPERTY(bool Selected READ Selected WRITE setSelected)
    Q_PROPERTY(bool Checked READ Checked WRITE setChecked)
    Q_PROPERTY(xb::Value Image READ Image WRITE setImage)
    Q_PROPERTY(xb::Value Tag MEMBER m_tag)
    Q_PROPERTY(int Index READ Index)
    Q_PROPERTY(int Children READ Children)
    Q_PROPERTY(xb::Value Child READ Child)
    Q_PROPERTY(xb::Value Next READ Next)
    Q_PROPERTY(xb::Value Previous READ Previous)
    Q_PROPERTY(xb::Value Parent READ Parent)

public:
    TWViewItem(TWItemViewControl* view, QTreeWidgetItem* item);
    QTreeWidgetItem* item() const { return m_item; }

    QString Key() const;
    QString Text() const;
    void setText(const QString& t);
    bool Expanded() const;
    void setExpanded(bool on);
    bool Selected() const;
    void setSelected(bool on);
    bool Checked() const;
    void setChecked(bool on);
    xb::Value Image() const { return m_image; }
    void setImage(const xb::Value& v);
    int Index() const;
    int Children() const;
    xb::Value Child() const;
    xb::Value Next() const;
    xb::Value Previous() const;
    xb::Value Parent() const;
    // The text of a further column of a list item (1-based).
    Q_INVOKABLE QString SubItems(int n) const;
    Q_INVOKABLE void SetSubItem(int n, const QString& text);

    xb::Value m_tag;

private:
    TWItemViewControl* m_view;
    QTreeWidgetItem* m_item;
    xb::Value m_image;
};

// What the tree and the list share.
class TWItemViewControl : public QTreeWidget, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QString cAnchor MEMBER m_cAnchor)
    Q_PROPERTY(QString OleClass MEMBER m_cOleClass)
    Q_PROPERTY(xb::Value SelectedItem READ SelectedItem WRITE setSelectedItem)
    Q_PROPERTY(xb::Value ImageList READ ImageList WRITE setImageList)
    Q_PROPERTY(int LabelEdit READ LabelEdit WRITE setLabelEdit)
    Q_PROPERTY(bool Checkboxes MEMBER m_lCheckboxes)
    Q_PROPERTY(int Count READ Count)

public:
    explicit TWItemViewControl(QWidget* parent, const QString& eventPrefix);

    // The item at a point given in twips relative to the control, or null.
    Q_INVOKABLE xb::Value HitTest(double tnX, double tnY);
    Q_INVOKABLE void StartLabelEdit();
    Q_INVOKABLE void Clear();
    Q_INVOKABLE bool Remove(const xb::Value& indexOrKey);
    Q_INVOKABLE xb::Value Item(const xb::Value& indexOrKey);

    xb::Value SelectedItem() const;
    void setSelectedItem(const xb::Value& v);
    xb::Value ImageList() const { return m_imageList; }
    void setImageList(const xb::Value& v);
    // 0: the user edits a label by clicking the selected item or with F2;
    // 1: only StartLabelEdit does.
    int LabelEdit() const { return m_nLabelEdit; }
    void setLabelEdit(int mode);
    virtual int Count() const;

    double twipsPerPixelX() const { return m_twipsX; }
    double twipsPerPixelY() const { return m_twipsY; }
    void setTwipsPerPixel(double x, double y);

    // The wrapper of an item (made once), null for nullptr.
    xb::Value wrap(QTreeWidgetItem* item) const;
    TWViewItem* wrapper(QTreeWidgetItem* item) const;
    QTreeWidgetItem* itemOf(const xb::Value& indexOrKey) const;
    QTreeWidgetItem* itemByKey(const QString& key) const;
    QIcon pictureOf(const xb::Value& indexOrKey) const;
    // A new item with its key (unique, or error 35602) and text.
    QTreeWidgetItem* newItem(QTreeWidgetItem* parentItem, int at, const QString& key, const QString& text);
    // Gives an item another key (unique, or error 35602).
    void setKey(QTreeWidgetItem* item, const QString& key);

    // Calls the form's method when it has one; false when it has none.
    bool callForm(const QString& method, const QList<xb::Value>& args, xb::Value* result = nullptr);
    // The label edits, by the control's own editing.
    bool beforeLabelEdit(QTreeWidgetItem* item);
    bool afterLabelEdit(QTreeWidgetItem* item, QString* newText);

    bool m_lCheckboxes = false;
    QString m_cOleClass;

protected:
    // The user's click on an item; the right button's selection and menu.
    virtual void itemClickEvent(QTreeWidgetItem* item) = 0;
    virtual void rightButtonDown(QTreeWidgetItem* hit) = 0;
    virtual void mouseDownEvent(QTreeWidgetItem* hit, int button, int shift, int x, int y);
    QPoint controlPoint(const QPointF& viewportPoint) const;
    void selectProgrammatically(QTreeWidgetItem* item);

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

    QString m_prefix;
    bool m_programmatic = false;

private:
    void forgetWrappers(QTreeWidgetItem* item);
    mutable QHash<QTreeWidgetItem*, QPointer<TWViewItem>> m_wrappers;
    xb::Value m_imageList = xb::Value::null();
    int m_nLabelEdit = 0;
    double m_twipsX = 15;
    double m_twipsY = 15;
    QTreeWidgetItem* m_pressedItem = nullptr;
};

// The tree's Nodes collection.
class TWTreeNodes : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)

public:
    explicit TWTreeNodes(class TWTreeViewControl* tree);
    // Add(relative, relationship, key, text, image, selected image):
    // relationship 0 first, 1 last, 2 next, 3 previous sibling of the
    // relative, 4 its child (the default when a relative is given).
    Q_INVOKABLE xb::Value Add(const xb::Value& relative = xb::Value(), const xb::Value& relationship = xb::Value(),
                              const xb::Value& key = xb::Value(), const xb::Value& text = xb::Value(),
                              const xb::Value& image = xb::Value(), const xb::Value& selectedImage = xb::Value());
    Q_INVOKABLE xb::Value Item(const xb::Value& indexOrKey);
    Q_INVOKABLE bool Remove(const xb::Value& indexOrKey);
    Q_INVOKABLE void Clear();
    int Count() const;

private:
    class TWTreeViewControl* m_tree;
};

class TWTreeViewControl : public TWItemViewControl {
    Q_OBJECT
    Q_PROPERTY(xb::Value Nodes READ Nodes)

public:
    explicit TWTreeViewControl(QWidget* parent = nullptr);
    // The last node that shows below the node in the expanded tree.
    Q_INVOKABLE xb::Value FindLastNode(const xb::Value& toNode);
    xb::Value Nodes() const { return xb::Value(static_cast<QObject*>(m_nodes)); }
    int Count() const override;

protected:
    void itemClickEvent(QTreeWidgetItem* item) override;
    void rightButtonDown(QTreeWidgetItem* hit) override;
    void mouseDownEvent(QTreeWidgetItem* hit, int button, int shift, int x, int y) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    bool dragEvent(QEvent* e, const QPoint& offset);
    TWTreeNodes* m_nodes;
    bool m_keyMove = false;
};
