#pragma once
// The Qt presenter of shortcut menus: a QMenu at the mouse (or at the
// menu's row and column inside the active window); bars that carry a
// standard edit bar run that edit action on the widget with the focus.

#include "twcommon/twmenu.h"

class QMenu;
class QWidget;

// Builds the QMenu for the bars; chosen actions carry their path (a
// QList<int>) as data.
QMenu* TWBuildQtMenu(const QList<TWMenuBarView>& bars, QWidget* parent = nullptr);
// Runs the standard edit action of a system bar ("_med_cut"...) on the
// widget; false when the bar is none of them.
bool TWRunSystemEditBar(const QString& systemBar, QWidget* target);
// Whether that edit action can act on the widget now.
bool TWCanRunSystemEditBar(const QString& systemBar, QWidget* target);
// Installs the presenter (done when the library loads).
void TWInstallQtMenuPresenter();
// Installs the script language as the evaluator of bar conditions and the
// runner of bar commands (done when the library loads).
void TWInstallMenuScriptHooks();
