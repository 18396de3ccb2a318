#pragma once
// The toolbar button with a drop-down arrow (TWDropDownMenuButton): the main
// part runs ButtonClicked, the arrow opens the container's shortcut menu
// below the main part. Both parts lie flat until the pointer raises them; a
// press on an arrow not yet raised only raises it.

#include "twcommon/twbutton.h"
#include "twcommon/twcontainers.h"

class TWDropDownMenuTrigger : public TWToolbarButton {
    Q_OBJECT
    // The arrow keeps its own glyph font: assignments are ignored.
    Q_PROPERTY(QString FontName READ fontName WRITE ignoreFontName)
    Q_PROPERTY(double FontSize READ fontSize WRITE ignoreFontSize)

public:
    explicit TWDropDownMenuTrigger(QWidget* parent = nullptr);
    QString fontName() const { return font().family(); }
    double fontSize() const { return font().pointSizeF(); }
    void ignoreFontName(const QString&) {}
    void ignoreFontSize(double) {}
    QSize sizeHint() const override;
};

class TWDropDownMenuButton : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(bool lMenuActive MEMBER m_lMenuActive)
    // The container never adds the form's bars.
    Q_PROPERTY(bool lUseFormShortcutMenu READ useFormMenu WRITE ignoreUseFormMenu)

public:
    explicit TWDropDownMenuButton(QWidget* parent = nullptr);

    // Hook run when the main part is clicked.
    Q_INVOKABLE virtual void ButtonClicked() {}
    // The bars are collected afresh each time.
    void ShowMenu() override;
    // Adds no bars: places the menu below the main part's lower left corner.
    void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject) override;

    bool useFormMenu() const { return false; }
    void ignoreUseFormMenu(bool) {}
    // The main part's lower left corner in the window's rows and columns.
    QPoint menuCell() const;
    QSize sizeHint() const override;

    bool m_lMenuActive = false;
    TWToolbarButton* cmdMain;
    TWDropDownMenuTrigger* cmdMenu;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void setRaised(bool raised);
    void arrowPressed();
};
