#pragma once
// The ready-made buttons of the class library TWButton: OK, Cancel and Help,
// the colour and font buttons, picture buttons, and the "..." pickers that
// open a folder or file dialog and store the choice into a variable or
// property named by text (cResult), then evaluate cAfterDone.

#include "twcommon/twctrls.h"

#include <QColor>
#include <QPointer>
#include <QStringList>

#include <functional>

// --- dialogs (each replaceable: tests, a display without dialogs) ------------

// The font dialog, preset to a font: true and the chosen font when the user
// confirms.
using TWFontDialog = std::function<bool(const QFont& current, QFont* chosen)>;
void TWSetFontDialog(TWFontDialog dialog);
bool TWAskFont(const QFont& current, QFont* chosen);

// The font as the platform's dialog answers it: "name,size,style" with the
// style letters B and I; empty when cancelled.
QString TWFontAnswer(const QFont& current);
// Reads such an answer; false for an empty one.
bool TWParseFontAnswer(const QString& answer, QString* name, double* size, bool* bold, bool* italic);
// The font dialog preset to a font given by the platform's four values,
// which take the choice; false (nothing changed) when cancelled.
bool TWPickFont(QString* name, double* size, bool* bold, bool* italic);

// The colour dialog: the chosen colour as the platform's number (red + green
// * 256 + blue * 65536), -1 when cancelled.
using TWColorDialog = std::function<int(int current)>;
void TWSetColorDialog(TWColorDialog dialog);
int TWAskColor(int current);
QColor TWColorFromNumber(int rgb);
int TWColorNumber(const QColor& c);

// The folder dialog: the chosen folder, empty when cancelled.
struct TWFolderRequest {
    QString start;
    QString text;
    QString caption;
    int flags = 0; // the folder browser's flags (1, 16, 32, 64, 16384)
};
using TWFolderDialog = std::function<QString(const TWFolderRequest&)>;
void TWSetFolderDialog(TWFolderDialog dialog);
QString TWAskFolder(const TWFolderRequest& request);

// One file type of a file dialog: "Text files (*.txt)" with its patterns.
struct TWFileType {
    QString description;
    QStringList patterns;
    QString filter() const; // the Qt filter text: "description (pattern;pattern)"
};
// The file types of a cExtensions value: entries separated by ";", each a
// description ending in ")" followed by "," and patterns separated by "|",
// or a bare extension ("txt": description "txt", pattern "*.txt").
QList<TWFileType> TWParseFileTypes(const QString& extensions);
// The type to select for a preset file: the last whose pattern list ends in
// the preset's extension (without case); -1 for none.
int TWFileTypeForPreset(const QList<TWFileType>& types, const QString& presetFile);

// The open or save file dialog: the chosen file, empty when cancelled.
struct TWFileRequest {
    bool save = false;
    QString caption;
    QString preset;
    QList<TWFileType> types;
    int selectedType = -1;
    // Several existing files may be chosen (an open dialog only).
    bool multiple = false;
};
using TWFileDialog = std::function<QString(const TWFileRequest&)>;
void TWSetFileDialog(TWFileDialog dialog);
QString TWAskFile(const TWFileRequest& request);
// The files chosen, in the order given; a replacing dialog answers one
// file per line.
QStringList TWAskFiles(const TWFileRequest& request);

// The help viewer: a topic of the current help file, its contents for 0.
using TWHelpViewer = std::function<void(int topic)>;
void TWSetHelpViewer(TWHelpViewer viewer);
void TWShowHelp(int topic);
// The help file in force (SET HELP TO) and whether help is on.
struct TWHelpSetting {
    QString file;
    bool on = false;
};
TWHelpSetting TWCurrentHelp();
void TWSetCurrentHelp(const TWHelpSetting& setting);

// Escape anywhere in the button's window presses it (when it is shown and
// enabled).
void TWPressOnEscape(QAbstractButton* button);

// --- buttons -----------------------------------------------------------------

// The form's default button: Enter that no control of its window takes
// presses it.
class TWOKButton : public TWCommandButton {
    Q_OBJECT

public:
    explicit TWOKButton(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> m_window;
};

class TWCancelButton : public TWCommandButton {
    Q_OBJECT

public:
    explicit TWCancelButton(QWidget* parent = nullptr);
    // Releases the form.
    void Click() override;
};

class TWHelpButton : public TWCommandButton {
    Q_OBJECT

public:
    explicit TWHelpButton(QWidget* parent = nullptr);
    void Click() override;
};

class TWColorButton : public TWCommandButton {
    Q_OBJECT
    Q_PROPERTY(int nColor READ nColor WRITE setNColor)

public:
    explicit TWColorButton(QWidget* parent = nullptr);
    void Click() override;
    Q_INVOKABLE virtual void Refresh();
    int nColor() const { return m_nColor; }
    void setNColor(int c);

private:
    int m_nColor = 0;
};

class TWGetFont : public TWCommandButton {
    Q_OBJECT
    Q_PROPERTY(QString cFontName MEMBER m_cFontName)
    Q_PROPERTY(double nFontSize MEMBER m_nFontSize)
    Q_PROPERTY(bool lFontBold MEMBER m_lFontBold)
    Q_PROPERTY(bool lFontItalic MEMBER m_lFontItalic)

public:
    explicit TWGetFont(QWidget* parent = nullptr);
    Q_INVOKABLE virtual bool GetFont();
    void Click() override { GetFont(); }

    QString m_cFontName = QStringLiteral("Arial");
    double m_nFontSize = 8;
    bool m_lFontBold = false;
    bool m_lFontItalic = false;
};

// Picture buttons without caption: for toolbars, and the base of the pickers.
class TWToolbarButton : public TWCommandButton {
    Q_OBJECT
    Q_PROPERTY(QString Picture READ Picture WRITE setPicture)

public:
    explicit TWToolbarButton(QWidget* parent = nullptr);
    QString Picture() const { return m_picture; }
    void setPicture(const QString& file);

private:
    QString m_picture;
};

class TWPictureButton : public TWToolbarButton {
    Q_OBJECT

public:
    explicit TWPictureButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

// What the pickers share: the target named by cResult and cAfterDone.
class TWPickerButton : public TWPictureButton {
    Q_OBJECT
    Q_PROPERTY(QString cResult MEMBER m_cResult)
    Q_PROPERTY(QString cAfterDone MEMBER m_cAfterDone)
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(QString cText MEMBER m_cText)

public:
    explicit TWPickerButton(QWidget* parent = nullptr);
    QString m_cResult;
    QString m_cAfterDone;
    QString m_cCaption;
    QString m_cText;

protected:
    // The value of an expression over this button (THIS is the button).
    xb::Value evaluate(const QString& expression);
    // The same, or the text itself when it is no expression.
    xb::Value evaluateOrText(const QString& expression);
    xb::Value resultValue();
    void storeResult(const xb::Value& v);
    void afterDone();
};

class TWGetDir : public TWPickerButton {
    Q_OBJECT
    Q_PROPERTY(QString cDefaultDir MEMBER m_cDefaultDir)
    Q_PROPERTY(bool lEditBox MEMBER m_lEditBox)
    Q_PROPERTY(bool lUseNewUI MEMBER m_lUseNewUI)
    Q_PROPERTY(bool lIncludeFiles MEMBER m_lIncludeFiles)

public:
    explicit TWGetDir(QWidget* parent = nullptr);
    void Click() override;
    // The folder browser's flags for the settings.
    int browseFlags() const;
    // The folder the dialog starts in.
    QString startFolder();

    QString m_cDefaultDir;
    bool m_lEditBox = false;
    bool m_lUseNewUI = true;
    bool m_lIncludeFiles = false;
};

class TWGetFile : public TWPickerButton {
    Q_OBJECT
    Q_PROPERTY(QString cExtensions MEMBER m_cExtensions)
    Q_PROPERTY(QString cDefault MEMBER m_cDefault)
    Q_PROPERTY(bool lUseCommonDialog MEMBER m_lUseCommonDialog)
    Q_PROPERTY(QString cOpenButton MEMBER m_cOpenButton)
    Q_PROPERTY(int nButtonType MEMBER m_nButtonType)

public:
    explicit TWGetFile(QWidget* parent = nullptr);
    void Click() override;
    // The dialog's request as the settings give it.
    TWFileRequest request();

    QString m_cExtensions;
    QString m_cDefault;
    bool m_lUseCommonDialog = true;
    QString m_cOpenButton;
    int m_nButtonType = 0;

protected:
    bool m_save = false;
};

class TWGetFileText : public TWGetFile {
    Q_OBJECT

public:
    explicit TWGetFileText(QWidget* parent = nullptr);
};

class TWPutFile : public TWGetFile {
    Q_OBJECT

public:
    explicit TWPutFile(QWidget* parent = nullptr);
};

// Picks a picture file (".bmp", ".ico"); the chosen file becomes the button's
// picture.
class TWGetPicture : public TWToolbarButton {
    Q_OBJECT

public:
    explicit TWGetPicture(QWidget* parent = nullptr);
    void Click() override;
};
