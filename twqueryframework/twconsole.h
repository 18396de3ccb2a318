#pragma once
// TWConsoleForm (class library TWConsole): the command console, where a
// supervisor types program statements and runs them inside the running
// program, the line under the cursor at Enter ("Emulate Command Window")
// or the whole text as a block, with a history of the blocks run. The
// statements run through the system's interpreter under its step and time
// limits. The console opens for a supervisor only, however it is opened.

#include "twcommon/tweditbox.h"
#include "twcommon/twctrls.h"
#include "twcommon/twform.h"

#include <QStringList>

class TWConsoleForm : public TWForm {
    Q_OBJECT
    Q_PROPERTY(bool lExecuteImmediately MEMBER m_lExecuteImmediately)
    Q_PROPERTY(int nCode MEMBER m_nCode)

public:
    explicit TWConsoleForm(QWidget* parent = nullptr);

    bool Init() override;
    Q_INVOKABLE void Execute();
    Q_INVOKABLE void Clear();
    Q_INVOKABLE void GetCode();
    Q_INVOKABLE void RefreshButtons();
    // The number of blocks in the history.
    int historyCount() const { return int(m_aCode.size()); }
    const QStringList& history() const { return m_aCode; }

    bool m_lExecuteImmediately = true;
    int m_nCode = 1;

    TWEditBox* edtCode;
    TWCommandButton* cmdExecute;
    TWCommandButton* cmdClear;
    TWCommandButton* cmdPrevious;
    TWCommandButton* cmdNext;
    TWCheckBox* chkImmediate;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QStringList m_aCode;
};
