#pragma once
// The read-only controls (class library TWRO): one per kind of data control,
// showing a value that the user may look at but never edit or enter. Each
// refuses the focus: its When answers no, so neither a click nor Tab enters.

#include "twcommon/tweditbox.h"
#include "twcommon/twlists.h"
#include "twcommon/twspinner.h"

class TWReadOnlyTextBox : public TWTextBox {
    Q_OBJECT
    Q_PROPERTY(QString Tag MEMBER m_cTag)

public:
    explicit TWReadOnlyTextBox(QWidget* parent = nullptr);
    Q_INVOKABLE virtual bool When() { return false; }
    // With an expression in Tag, the value becomes its value.
    Q_INVOKABLE virtual void Refresh();

    QString m_cTag;
};

class TWReadOnlyTextBoxFlat : public TWReadOnlyTextBox {
    Q_OBJECT

public:
    explicit TWReadOnlyTextBoxFlat(QWidget* parent = nullptr);
};

class TWReadOnlyEditBox : public TWEditBox {
    Q_OBJECT

public:
    explicit TWReadOnlyEditBox(QWidget* parent = nullptr);
    Q_INVOKABLE virtual bool When() { return false; }
};

class TWReadOnlyEditBoxFlat : public TWReadOnlyEditBox {
    Q_OBJECT

public:
    explicit TWReadOnlyEditBoxFlat(QWidget* parent = nullptr);
};

class TWReadOnlyCheckBox : public TWCheckBox {
    Q_OBJECT

public:
    explicit TWReadOnlyCheckBox(QWidget* parent = nullptr);
    bool When() override { return false; }
};

class TWReadOnlyComboBox : public TWComboBox {
    Q_OBJECT

public:
    explicit TWReadOnlyComboBox(QWidget* parent = nullptr);
    Q_INVOKABLE virtual bool When() { return false; }
    void initHook() override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
};

class TWReadOnlyListBox : public TWListBox {
    Q_OBJECT

public:
    explicit TWReadOnlyListBox(QWidget* parent = nullptr);
    Q_INVOKABLE virtual bool When() { return false; }
    void initHook() override;
};

class TWReadOnlySpinner : public TWSpinner {
    Q_OBJECT

public:
    explicit TWReadOnlySpinner(QWidget* parent = nullptr);
    Q_INVOKABLE virtual bool When() { return false; }
};
