/*
 * Runs the ready-made buttons and the dialogs behind them. A click passes from a button to an
 * asking function, which tries a replacement dialog from a static slot first, gives its cancelled
 * answer when dialogs can't be shown, and otherwise opens the Qt dialog. The font, colour and
 * picture buttons keep the choice in their own members, while the pickers write it to the target
 * named by cResult and then evaluate cAfterDone. The slots and the help setting are shared by the
 * whole process, so a replacement must be installed before the click it is to serve.
 */
#include "twcommon/twbutton.h"

#include "platform/lang/evaluator.h"
#include "platform/os/paths.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QKeyEvent>

using xb::Value;

XB_REGISTER_CLASS(TWOKButton, "TWButton");
XB_REGISTER_CLASS(TWCancelButton, "TWButton");
XB_REGISTER_CLASS(TWHelpButton, "TWButton");
XB_REGISTER_CLASS(TWColorButton, "TWButton");
XB_REGISTER_CLASS(TWGetFont, "TWButton");
XB_REGISTER_CLASS(TWToolbarButton, "TWButton");
XB_REGISTER_CLASS(TWPictureButton, "TWButton");
XB_REGISTER_CLASS(TWGetPicture, "TWButton");
XB_REGISTER_CLASS(TWGetDir, "TWButton");
XB_REGISTER_CLASS(TWGetFile, "TWButton");
XB_REGISTER_CLASS(TWGetFileText, "TWButton");
XB_REGISTER_CLASS(TWPutFile, "TWButton");

namespace {

// Holds one static object per type F, empty until a setter fills it. The type alone is the key, so
// two dialog aliases with the same std::function signature would share a slot; the five used here
// all differ.
template <class F>
F& hook()
{
    static F f;
    return f;
}

} // namespace

// --- font -----------------------------------------------------------------------

void TWSetFontDialog(TWFontDialog dialog)
{
    hook<TWFontDialog>() = std::move(dialog);
}

bool TWAskFont(const QFont& current, QFont* chosen)
{
    // A replacement wins even where dialogs can't be shown, so it is tested before
    // TWCanShowDialogs(). The colour, folder and file functions keep the same order.
    if (hook<TWFontDialog>())
        return hook<TWFontDialog>()(current, chosen);
    if (!TWCanShowDialogs())
        return false;
    bool ok = false;
    *chosen = QFontDialog::getFont(&ok, current);
    return ok;
}

// Builds the text that TWParseFontAnswer() takes apart: bold Arial at 8 points gives "Arial,8,B",
// and without bold or italic "Arial,8,N".
QString TWFontAnswer(const QFont& current)
{
    QFont chosen;
    if (!TWAskFont(current, &chosen))
        return QString();
    QString style;
    if (chosen.bold())
        style += QLatin1Char('B');
    if (chosen.italic())
        style += QLatin1Char('I');
    // A font sized in pixels reports a point size of -1; the size of the current font then stands
    // in for it.
    const double size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : current.pointSizeF();
    return QStringLiteral("%1,%2,%3").arg(chosen.family()).arg(size).arg(style.isEmpty() ? QStringLiteral("N") : style);
}

bool TWParseFontAnswer(const QString& answer, QString* name, double* size, bool* bold, bool* italic)
{
    if (answer.isEmpty())
        return false;
    *name = answer.section(QLatin1Char(','), 0, 0);
    *size = answer.section(QLatin1Char(','), 1, 1).trimmed().toDouble();
    // Takes all that follows the second comma. Lower-case letters count too, and the "N" of a
    // plain font sets neither flag.
    const QString style = answer.section(QLatin1Char(','), 2).toUpper();
    *bold = style.contains(QLatin1Char('B'));
    *italic = style.contains(QLatin1Char('I'));
    return true;
}

bool TWPickFont(QString* name, double* size, bool* bold, bool* italic)
{
    QFont current(*name);
    // Qt accepts only point sizes above 0, so for 0 or less the new font keeps its default size.
    if (*size > 0)
        current.setPointSizeF(*size);
    current.setBold(*bold);
    current.setItalic(*italic);
    // The dialog's answer is read as the platform's "name,size,style" text.
    QString chosenName;
    // The answer goes into locals first, so the caller's four values change together and only
    // after a confirmed choice.
    double chosenSize = 0;
    bool chosenBold = false;
    bool chosenItalic = false;
    if (!TWParseFontAnswer(TWFontAnswer(current), &chosenName, &chosenSize, &chosenBold, &chosenItalic))
        return false;
    *name = chosenName;
    *size = chosenSize;
    *bold = chosenBold;
    *italic = chosenItalic;
    return true;
}

TWGetFont::TWGetFont(QWidget* parent) : TWCommandButton(parent)
{
    setText(TWLocalizedText(QStringLiteral("CMD_CAP_FONT"), QStringLiteral("Font...")));
    TWSetAccessibleName(this, text());
}

// The members are both preset and target: the dialog opens with the last choice, and cancelling
// leaves them as they were. The result tells whether the user confirmed.
bool TWGetFont::GetFont()
{
    return TWPickFont(&m_cFontName, &m_nFontSize, &m_lFontBold, &m_lFontItalic);
}

// --- colour -----------------------------------------------------------------------

QColor TWColorFromNumber(int rgb)
{
    // Red is the lowest byte: 33023 is 255 + 128 * 256, giving red 255, green 128, blue 0. Bits
    // above the lower 24 are dropped.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

int TWColorNumber(const QColor& c)
{
    // Alpha is not carried over. A valid colour gives 0 to 16777215, which leaves -1 free to mean
    // cancelled.
    return c.red() + c.green() * 256 + c.blue() * 65536;
}

void TWSetColorDialog(TWColorDialog dialog)
{
    hook<TWColorDialog>() = std::move(dialog);
}

int TWAskColor(int current)
{
    if (hook<TWColorDialog>())
        return hook<TWColorDialog>()(current);
    if (!TWCanShowDialogs())
        return -1;
    const QColor c = QColorDialog::getColor(TWColorFromNumber(current));
    // QColorDialog returns an invalid colour on cancel.
    return c.isValid() ? TWColorNumber(c) : -1;
}

TWColorButton::TWColorButton(QWidget* parent) : TWCommandButton(parent)
{
    setText(TWLocalizedText(QStringLiteral("CMD_CAP_COLOR"), QStringLiteral("Color...")));
    TWSetAccessibleName(this, text());
}

void TWColorButton::setNColor(int c)
{
    m_nColor = c;
    Refresh();
}

void TWColorButton::Refresh()
{
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, TWColorFromNumber(m_nColor));
    setPalette(p);
}

void TWColorButton::Click()
{
    const int chosen = TWAskColor(m_nColor);
    // 0 is black and a real choice, so only a negative answer counts as cancelled.
    if (chosen >= 0)
        setNColor(chosen);
}

// --- OK, Cancel, Help ---------------------------------------------------------------

TWOKButton::TWOKButton(QWidget* parent) : TWCommandButton(parent)
{
    setText(TWLocalizedText(QStringLiteral("CMD_CAP_OK"), QStringLiteral("OK")));
    TWSetAccessibleName(this, text());
    // Qt honours these two settings inside a QDialog; in other windows the event filter below
    // makes Enter press the button.
    setDefault(true);
    setAutoDefault(true);
}

// Moves the key filter to the window the button is now shown in, since the button can be given
// another parent after construction. m_window is a QPointer, so a destroyed window reads as null
// and is not touched.
void TWOKButton::showEvent(QShowEvent* e)
{
    TWCommandButton::showEvent(e);
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
}

bool TWOKButton::eventFilter(QObject* watched, QEvent* e)
{
    // The key reaches the window only when the control with the focus let it
    // go (a line edit does, an edit box keeps it for a new line).
    if (watched == m_window && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Enter on the number pad carries KeypadModifier, so that bit is masked out. With Shift,
        // Ctrl or Alt the key is left alone.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isVisible() && isEnabled()) {
            click();
            // The key is used up here, so the window's own handling can't act on the same press
            // again.
            return true;
        }
    }
    return TWCommandButton::eventFilter(watched, e);
}

TWCancelButton::TWCancelButton(QWidget* parent) : TWCommandButton(parent)
{
    setText(TWLocalizedText(QStringLiteral("CMD_CAP_CANCEL"), QStringLiteral("Cancel")));
    TWSetAccessibleName(this, text());
    m_lCancel = true;
    m_lCancelButton = true;
    TWPressOnEscape(this);
}

// The action is a child of the button and goes away with it. It must also be added to the button,
// because a window shortcut works in the window of a widget that holds the action.
void TWPressOnEscape(QAbstractButton* button)
{
    auto* escape = new QAction(button);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(escape, &QAction::triggered, button, [button] {
        if (button->isVisible() && button->isEnabled())
            button->click();
    });
    button->addAction(escape);
}

void TWCancelButton::Click()
{
    // Release is looked up by name at run time; without a form, or with one that lacks the method,
    // the click does nothing.
    if (QObject* form = TWFormOf(this); form && xb::hasMethod(form, u"Release"))
        xb::callMethod(form, u"Release");
}

void TWSetHelpViewer(TWHelpViewer viewer)
{
    hook<TWHelpViewer>() = std::move(viewer);
}

static TWHelpSetting& helpSetting()
{
    static TWHelpSetting s;
    return s;
}

TWHelpSetting TWCurrentHelp()
{
    // Returns a copy: changes to it take effect only when passed to TWSetCurrentHelp().
    return helpSetting();
}

void TWSetCurrentHelp(const TWHelpSetting& setting)
{
    helpSetting() = setting;
}

void TWShowHelp(int topic)
{
    if (hook<TWHelpViewer>())
        hook<TWHelpViewer>()(topic);
}

TWHelpButton::TWHelpButton(QWidget* parent) : TWCommandButton(parent)
{
    setText(TWLocalizedText(QStringLiteral("CMD_CAP_HELP"), QStringLiteral("Help")));
    TWSetAccessibleName(this, text());
}

void TWHelpButton::Click()
{
    int topic = 0;
    // No form, or a form without HelpContextID, leaves the topic at 0.
    if (QObject* form = TWFormOf(this); form && xb::hasProperty(form, u"HelpContextID"))
        topic = int(xb::getProperty(form, u"HelpContextID").toInt());
    TWShowHelp(topic);
}

// --- picture buttons ------------------------------------------------------------------

TWToolbarButton::TWToolbarButton(QWidget* parent) : TWCommandButton(parent)
{
    setText(QString());
}

void TWToolbarButton::setPicture(const QString& file)
{
    // The name is kept as given, so Picture() returns it unresolved. Only the icon uses the path
    // resolved against the program folder, and a file that isn't there clears the icon.
    m_picture = file;
    const QString path = xb::resolvePath(file, xb::programFolder());
    setIcon(QFileInfo(path).isFile() ? QIcon(path) : QIcon());
}

TWPictureButton::TWPictureButton(QWidget* parent) : TWToolbarButton(parent) {}

QSize TWPictureButton::sizeHint() const
{
    // A "..." button: as wide as its text needs in its font.
    const QSize base = TWToolbarButton::sizeHint();
    // The second term keeps a short text from making a sliver: with a text 9 wide and a font 16
    // high, 21 loses to 22.
    return QSize(qMax(fontMetrics().horizontalAdvance(text()) + 12, fontMetrics().height() + 6), base.height());
}

TWGetPicture::TWGetPicture(QWidget* parent) : TWToolbarButton(parent)
{
    TWSetAccessibleName(this, TWLocalizedText(QStringLiteral("STR_SELECT_PICTURE"), QStringLiteral("Select a picture")));
}

void TWGetPicture::Click()
{
    TWFileRequest r;
    r.types = TWParseFileTypes(QStringLiteral("bmp;ico"));
    r.preset = Picture();
    const QString file = TWAskFile(r);
    if (!file.isEmpty())
        setPicture(file);
}

// --- pickers ------------------------------------------------------------------------------

TWPickerButton::TWPickerButton(QWidget* parent) : TWPictureButton(parent)
{
    setText(QStringLiteral("..."));
    // The pickers sit beside a box: the box keeps the Tab order.
    setFocusPolicy(Qt::NoFocus);
}

// Both self and withObject are the button, so an expression such as "This.Parent.cDirectory"
// starts from it. Errors are passed on to the caller as xb::Error.
Value TWPickerButton::evaluate(const QString& expression)
{
    xb::lang::Env env;
    env.self = this;
    env.withObject = this;
    env.program = true; // set by the program's own code, not read from data
    return xb::lang::evaluate(expression, env);
}

Value TWPickerButton::evaluateOrText(const QString& expression)
{
    // A plain word that is no expression ("txt") stands for itself.
    try {
        // Text that does evaluate yields its value, never its own spelling; only an xb::Error
        // leads to the plain text.
        return evaluate(expression);
    } catch (const xb::Error&) {
        return Value(expression.trimmed());
    }
}

// Gives empty text when cResult is blank or can't be read, so callers need no separate test.
Value TWPickerButton::resultValue()
{
    Value v;
    if (!m_cResult.trimmed().isEmpty() && TWReadControlSource(this, m_cResult, &v))
        return v;
    return Value(QString());
}

void TWPickerButton::storeResult(const Value& v)
{
    if (!m_cResult.trimmed().isEmpty())
        TWWriteControlSource(this, m_cResult, v);
}

void TWPickerButton::afterDone()
{
    if (!m_cAfterDone.trimmed().isEmpty())
        evaluate(m_cAfterDone);
}

void TWSetFolderDialog(TWFolderDialog dialog)
{
    hook<TWFolderDialog>() = std::move(dialog);
}

QString TWAskFolder(const TWFolderRequest& request)
{
    if (hook<TWFolderDialog>())
        return hook<TWFolderDialog>()(request);
    if (!TWCanShowDialogs())
        return QString();
    QFileDialog d(nullptr, request.caption, xb::resolvePath(request.start));
    // Bit 16384 comes from lIncludeFiles and is the only flag this Qt dialog acts on; a
    // replacement dialog receives them all.
    d.setFileMode((request.flags & 16384) ? QFileDialog::AnyFile : QFileDialog::Directory);
    if (!(request.flags & 16384))
        d.setOption(QFileDialog::ShowDirsOnly);
    if (!request.text.isEmpty())
        d.setLabelText(QFileDialog::LookIn, request.text);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().first();
}

TWGetDir::TWGetDir(QWidget* parent) : TWPickerButton(parent)
{
    const QString tip = TWLocalizedText(QStringLiteral("STR_SELECT_FOLDER"), QStringLiteral("Select a folder"));
    setToolTip(tip);
    setStatusTip(tip);
    TWSetAccessibleName(this, tip);
}

// Bit 1 joins whenever another option is set. The defaults give 64 + 1 = 65, an edit box as well
// gives 113, and everything off gives 0.
int TWGetDir::browseFlags() const
{
    int flags = 0;
    if (m_lEditBox)
        flags |= 16 | 32;
    if (m_lIncludeFiles)
        flags |= 16384;
    if (m_lUseNewUI)
        flags |= 64;
    if (flags)
        flags |= 1;
    return flags;
}

// A blank cDefaultDir starts from the folder now in cResult. Otherwise the text is evaluated, with
// or without a leading "=", and there is no fallback to plain text as in evaluateOrText().
QString TWGetDir::startFolder()
{
    const QString d = m_cDefaultDir.trimmed();
    if (d.isEmpty())
        return resultValue().toString().trimmed();
    if (d.startsWith(QLatin1Char('=')))
        return evaluate(d.mid(1)).toString().trimmed();
    return evaluate(d).toString().trimmed();
}

void TWGetDir::Click()
{
    TWFolderRequest r;
    r.start = startFolder();
    r.text = m_cText;
    r.caption = m_cCaption;
    r.flags = browseFlags();
    const QString chosen = TWAskFolder(r);
    if (!chosen.isEmpty()) {
        // Stored as the disk spells it.
        storeResult(Value(xb::resolvePath(chosen)));
    }
    // Runs after a cancelled dialog too, whereas TWGetFile::Click() returns before this step.
    afterDone();
}

// --- file types --------------------------------------------------------------------------

QString TWFileType::filter() const
{
    // The two-argument arg() fills both places at once, so a "%2" inside the description stays as
    // it is. Patterns are joined by spaces.
    return QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
}

// "Text (*.txt),*.txt|*.log;bmp" gives two types: "Text (*.txt)" with "*.txt" and "*.log", then
// "bmp" with "*.bmp". Blank entries are skipped.
QList<TWFileType> TWParseFileTypes(const QString& extensions)
{
    QList<TWFileType> out;
    for (const QString& raw : extensions.split(QLatin1Char(';'))) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        TWFileType t;
        // The first ")," divides description from patterns. The bracket stays with the description
        // (close + 1), and the patterns start after the comma (close + 2).
        const int close = int(entry.indexOf(QStringLiteral("),")));
        if (close >= 0) {
            t.description = entry.left(close + 1).trimmed();
            for (const QString& p : entry.mid(close + 2).split(QLatin1Char('|')))
                if (!p.trimmed().isEmpty())
                    t.patterns.append(p.trimmed());
        } else {
            QString ext = entry;
            if (ext.startsWith(QLatin1Char('.')))
                ext = ext.mid(1);
            t.description = entry;
            t.patterns.append(QStringLiteral("*.") + ext);
        }
        // A description followed by no usable pattern is dropped, so a type in the list has at
        // least one.
        if (!t.patterns.isEmpty())
            out.append(t);
    }
    return out;
}

int TWFileTypeForPreset(const QList<TWFileType>& types, const QString& presetFile)
{
    const QString ext = QFileInfo(presetFile.trimmed()).suffix();
    if (ext.isEmpty())
        return -1;
    int chosen = -1;
    for (int i = 0; i < types.size(); ++i) {
        // Only the last pattern of each type is compared, and the loop runs on after a match so
        // that a later type wins. For "a.txt" and types ending in "*.txt", "*.dbf", "*.TXT" the
        // answer is 2.
        const QString last = types[i].patterns.isEmpty() ? QString() : types[i].patterns.last();
        const int dot = int(last.lastIndexOf(QLatin1Char('.')));
        if (dot >= 0 && last.mid(dot + 1).compare(ext, Qt::CaseInsensitive) == 0)
            chosen = i;
    }
    return chosen;
}

void TWSetFileDialog(TWFileDialog dialog)
{
    hook<TWFileDialog>() = std::move(dialog);
}

QString TWAskFile(const TWFileRequest& request)
{
    // Works on a copy so that the caller's request stays as it is. value(0) turns the empty list
    // of a cancelled dialog into an empty string.
    TWFileRequest one = request;
    one.multiple = false;
    return TWAskFiles(one).value(0);
}

QStringList TWAskFiles(const TWFileRequest& request)
{
    if (hook<TWFileDialog>()) {
        const QString answer = hook<TWFileDialog>()(request);
        return answer.isEmpty() ? QStringList() : answer.split(u'\n', Qt::SkipEmptyParts);
    }
    if (!TWCanShowDialogs())
        return {};
    // Filters keep the order of the types, which lets selectedType index both lists.
    QStringList filters;
    for (const TWFileType& t : request.types)
        filters.append(t.filter());
    QFileDialog d(nullptr, request.caption);
    d.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving takes precedence over multiple, and AnyFile allows a name that doesn't exist yet.
    d.setFileMode(request.save ? QFileDialog::AnyFile
                               : request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!filters.isEmpty())
        d.setNameFilters(filters);
    if (request.selectedType >= 0 && request.selectedType < filters.size())
        d.selectNameFilter(filters[request.selectedType]);
    if (!request.preset.isEmpty()) {
        const QString preset = xb::resolvePath(request.preset);
        // A folder alone opens the dialog in it with no file name.
        if (request.preset.endsWith(u'/') || request.preset.endsWith(u'\\'))
            d.setDirectory(preset);
        else
            d.selectFile(preset);
    }
    if (d.exec() != QDialog::Accepted)
        return {};
    return d.selectedFiles();
}

TWGetFile::TWGetFile(QWidget* parent) : TWPickerButton(parent)
{
    const QString tip = TWLocalizedText(QStringLiteral("STR_SELECT_FILE"), QStringLiteral("Select a file and path"));
    setToolTip(tip);
    setStatusTip(tip);
    TWSetAccessibleName(this, tip);
}

TWFileRequest TWGetFile::request()
{
    TWFileRequest r;
    r.save = m_save;
    r.caption = m_cCaption;
    // The preset must be worked out before the types, because the selected type is found from its
    // extension. Both settings may be expressions or plain text.
    if (!m_cDefault.trimmed().isEmpty())
        r.preset = evaluateOrText(m_cDefault).toString().trimmed();
    if (!m_cExtensions.trimmed().isEmpty()) {
        r.types = TWParseFileTypes(evaluateOrText(m_cExtensions).toString());
        r.selectedType = TWFileTypeForPreset(r.types, r.preset);
    }
    return r;
}

void TWGetFile::Click()
{
    const QString chosen = TWAskFile(request());
    if (chosen.isEmpty())
        return;
    // Stored before cAfterDone is evaluated, so that expression already sees the new file.
    storeResult(Value(chosen));
    afterDone();
}

TWGetFileText::TWGetFileText(QWidget* parent) : TWGetFile(parent)
{
    setText(TWLocalizedText(QStringLiteral("CMD_CAP_BROWSE"), QStringLiteral("Browse...")));
}

TWPutFile::TWPutFile(QWidget* parent) : TWGetFile(parent)
{
    // request() copies this flag, which turns the inherited Click() into a save dialog.
    m_save = true;
}
