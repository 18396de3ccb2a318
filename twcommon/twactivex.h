#pragma once
// The control loader (class library TWActiveX). Forms place the common
// controls (tree view, list view, image list, status bar, common dialog)
// through a loader object beside a placeholder shape: the loader looks the
// control up by class id or ProgID, falls back to the older generation's
// ids, and puts the control in the placeholder's place with its rectangle
// and anchoring. The controls are the program's own Qt widgets; the
// catalogue below stands where the class registry and the control files
// stood, so nothing is registered and no control file is ever loaded.

#include "twcommon/twbase.h"
#include "twcommon/twctrlbase.h"

#include <QIcon>
#include <QPointer>
#include <QStatusBar>

#include <functional>

class QLabel;

// --- the catalogue of controls ------------------------------------------------

struct TWActiveXEntry {
    QString classId; // with braces
    QString progId;
    QString file; // the control file it stands for
    // Makes the control's widget (parent may be nullptr).
    std::function<QWidget*(QWidget* parent)> make;
};
// The controls the program provides; replaceable for tests (an empty list
// puts the built-in catalogue back).
QList<TWActiveXEntry> TWActiveXCatalogue();
void TWSetActiveXCatalogue(const QList<TWActiveXEntry>& entries);
// The class id in braces and upper case.
QString TWNormalizedClassId(const QString& id);

// --- the loader ----------------------------------------------------------------

class TWActiveX : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cClassID MEMBER m_cClassID)
    Q_PROPERTY(QString cOLEClass MEMBER m_cOLEClass)
    Q_PROPERTY(QString cActiveXName MEMBER m_cActiveXName)
    Q_PROPERTY(QString cOCXFileName MEMBER m_cOCXFileName)
    Q_PROPERTY(xb::ArrayPtr aClassInfo MEMBER m_aClassInfo)
    Q_PROPERTY(QString cObjectName MEMBER m_cObjectName)
    Q_PROPERTY(QString cNewObjectName MEMBER m_cNewObjectName)
    Q_PROPERTY(QString cClass MEMBER m_cClass)
    Q_PROPERTY(QString cLibrary MEMBER m_cLibrary)
    Q_PROPERTY(bool lAutoLoad MEMBER m_lAutoLoad)
    Q_PROPERTY(bool lLoad MEMBER m_lLoad)
    Q_PROPERTY(QString cActualClassID MEMBER m_cActualClassID)
    Q_PROPERTY(QString cActualProgID MEMBER m_cActualProgID)
    Q_PROPERTY(xb::Value oRegistry MEMBER m_oRegistry)

public:
    explicit TWActiveX(QObject* parent = nullptr);

    // LoadActiveX unless tlNoLoad or lAutoLoad is off; false (the loader is
    // not made) when the control cannot be loaded.
    Q_INVOKABLE virtual bool Init(bool tlNoLoad = false);
    // True, or the created object when the loader sits in no container;
    // false quietly with lLoad off.
    Q_INVOKABLE virtual xb::Value LoadActiveX();
    Q_INVOKABLE virtual void GetProgID(const QString& tcClassID, const QString& tcOLEClass);
    Q_INVOKABLE virtual QString GetLongName(const QString& tcFile);
    void ReleaseMembers() override;

    // The control LoadActiveX made (nullptr before).
    QWidget* control() const { return m_control; }

    QString m_cClassID;
    QString m_cOLEClass;
    QString m_cActiveXName;
    QString m_cOCXFileName;
    xb::ArrayPtr m_aClassInfo;
    QString m_cObjectName;
    QString m_cNewObjectName;
    QString m_cClass = QStringLiteral("OLEControl");
    QString m_cLibrary;
    bool m_lAutoLoad = true;
    bool m_lLoad = true;
    QString m_cActualClassID;
    QString m_cActualProgID;
    xb::Value m_oRegistry = xb::Value::null();

protected:
    // The fallback row of the older generation (class id, ProgID, file).
    void setFallback(const QString& classId, const QString& file);

private:
    QWidget* container() const;
    QWidget* sibling(const QString& name) const;
    QPointer<QWidget> m_control;
};

// The family: one loader per control with its identifiers (Init fills the
// fallback row of the older generation, then runs the loader's).
class TWListBar : public TWActiveX {
    Q_OBJECT

public:
    explicit TWListBar(QObject* parent = nullptr);
    bool Init(bool tlNoLoad = false) override;
};

class TWListView : public TWActiveX {
    Q_OBJECT

public:
    explicit TWListView(QObject* parent = nullptr);
    bool Init(bool tlNoLoad = false) override;
};

class TWImageList : public TWActiveX {
    Q_OBJECT

public:
    explicit TWImageList(QObject* parent = nullptr);
    bool Init(bool tlNoLoad = false) override;
};

class TWCommonDialog : public TWActiveX {
    Q_OBJECT

public:
    explicit TWCommonDialog(QObject* parent = nullptr);
    bool Init(bool tlNoLoad = false) override;
};

class TWStatusBar : public TWActiveX {
    Q_OBJECT

public:
    explicit TWStatusBar(QObject* parent = nullptr);
    bool Init(bool tlNoLoad = false) override;
};

class TWTreeView : public TWActiveX {
    Q_OBJECT

public:
    explicit TWTreeView(QObject* parent = nullptr);
    bool Init(bool tlNoLoad = false) override;
};

class TWRichText : public TWActiveX {
    Q_OBJECT

public:
    explicit TWRichText(QObject* parent = nullptr);
    bool Init(bool tlNoLoad = false) override;
};

// --- the controls that have no wrapper of their own -----------------------------

// An image list: pictures by 1-based index or key (ListImages).
class TWImageListControl : public QWidget, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(int ImageWidth MEMBER m_nImageWidth)
    Q_PROPERTY(int ImageHeight MEMBER m_nImageHeight)
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QString cAnchor MEMBER m_cAnchor)

public:
    explicit TWImageListControl(QWidget* parent = nullptr);
    // ListImages.Add(index, key, picture): a picture file or an icon name.
    Q_INVOKABLE int Add(const xb::Value& tnIndex, const QString& tcKey, const QString& tcPicture);
    Q_INVOKABLE void Clear();
    int Count() const { return int(m_images.size()); }
    // The picture of a 1-based index or a key; a null icon when there is none.
    QIcon icon(const xb::Value& indexOrKey) const;
    void addIcon(const QString& key, const QIcon& icon);

    int m_nImageWidth = 16;
    int m_nImageHeight = 16;

private:
    struct Image {
        QString key;
        QIcon icon;
    };
    QList<Image> m_images;
};

class TWStatusBarControl;

// One panel of the status bar.
class TWStatusPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString Key MEMBER m_key)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(int AutoSize MEMBER m_nAutoSize)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(int Index READ Index)

public:
    TWStatusPanel(TWStatusBarControl* bar, QLabel* label);
    QString Text() const;
    void setText(const QString& t);
    int Width() const;
    void setWidth(int w);
    bool Visible() const;
    void setVisible(bool v);
    int Index() const;
    QLabel* label() const { return m_label; }

    QString m_key;
    int m_nAutoSize = 0; // 0 none, 1 spring (takes the room left), 2 contents

private:
    TWStatusBarControl* m_bar;
    QLabel* m_label;
};

// The status bar with its panels (Panels.Add, Panels(n)) and its simple text.
class TWStatusBarControl : public QStatusBar, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QString cAnchor MEMBER m_cAnchor)
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE setSimpleText)
    Q_PROPERTY(int Style READ Style WRITE setStyle)
    Q_PROPERTY(int PanelCount READ PanelCount)

public:
    explicit TWStatusBarControl(QWidget* parent = nullptr);
    Q_INVOKABLE xb::Value AddPanel(const xb::Value& tnIndex = xb::Value(), const QString& tcKey = QString(),
                                   const QString& tcText = QString(), int tnAutoSize = 0);
    Q_INVOKABLE xb::Value Panels(const xb::Value& indexOrKey) const;
    Q_INVOKABLE void ClearPanels();
    // Panels.Remove: the panel of that number or key goes.
    Q_INVOKABLE void RemovePanel(const xb::Value& indexOrKey);
    QString SimpleText() const { return m_simpleText; }
    void setSimpleText(const QString& t);
    // 0: the panels; 1: the simple text alone.
    int Style() const { return m_nStyle; }
    void setStyle(int s);
    int PanelCount() const { return int(m_panels.size()); }
    int indexOf(const TWStatusPanel* p) const;

private:
    QList<TWStatusPanel*> m_panels;
    QLabel* m_simple;
    QString m_simpleText;
    int m_nStyle = 0;
};

// The common dialog: open, save, colour, font, printer and page set-up.
class TWCommonDialogControl : public QWidget, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(QString FileName MEMBER m_cFileName)
    Q_PROPERTY(QString FileTitle READ FileTitle)
    Q_PROPERTY(QString Filter MEMBER m_cFilter)
    Q_PROPERTY(int FilterIndex MEMBER m_nFilterIndex)
    Q_PROPERTY(QString DialogTitle MEMBER m_cDialogTitle)
    Q_PROPERTY(QString InitDir MEMBER m_cInitDir)
    Q_PROPERTY(int Flags MEMBER m_nFlags)
    Q_PROPERTY(bool CancelError MEMBER m_lCancelError)
    Q_PROPERTY(int Color MEMBER m_nColor)
    Q_PROPERTY(QString FontName MEMBER m_cFontName)
    Q_PROPERTY(double FontSize MEMBER m_nFontSize)
    Q_PROPERTY(bool FontBold MEMBER m_lFontBold)
    Q_PROPERTY(bool FontItalic MEMBER m_lFontItalic)
    Q_PROPERTY(int Copies MEMBER m_nCopies)
    Q_PROPERTY(int FromPage MEMBER m_nFromPage)
    Q_PROPERTY(int ToPage MEMBER m_nToPage)
    Q_PROPERTY(QString cAnchor MEMBER m_cAnchor)

public:
    explicit TWCommonDialogControl(QWidget* parent = nullptr);
    // Each answers true on a choice; a cancel answers false, or raises the
    // cancel error (32755) with CancelError.
    Q_INVOKABLE bool ShowOpen();
    Q_INVOKABLE bool ShowSave();
    Q_INVOKABLE bool ShowColor();
    Q_INVOKABLE bool ShowFont();
    Q_INVOKABLE bool ShowPrinter();
    Q_INVOKABLE bool ShowPageSetup();
    QString FileTitle() const;

    QString m_cFileName;
    QString m_cFilter;
    int m_nFilterIndex = 1;
    QString m_cDialogTitle;
    QString m_cInitDir;
    int m_nFlags = 0;
    bool m_lCancelError = false;
    int m_nColor = 0;
    QString m_cFontName = QStringLiteral("Arial");
    double m_nFontSize = 8;
    bool m_lFontBold = false;
    bool m_lFontItalic = false;
    int m_nCopies = 1;
    int m_nFromPage = 0;
    int m_nToPage = 0;

private:
    bool showFile(bool save);
    bool answered(bool chosen);
};

// The common dialog's filter text "description|pattern|description|pattern"
// as file types.
struct TWFileType;
QList<TWFileType> TWParseDialogFilter(const QString& filter);

// The printer and page set-up dialogs (replaceable: tests, no display).
using TWPrinterDialog = std::function<bool(bool pageSetup, int* copies, int* fromPage, int* toPage)>;
void TWSetPrinterDialog(TWPrinterDialog dialog);
