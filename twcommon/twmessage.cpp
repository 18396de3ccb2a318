/*
 * Asks the user something and returns the answer, either through a plain message box driven by a
 * numeric style or through a dialog with free captions. The manager's short calls build a style,
 * and box() passes it to TWShowMessageBox, which picks an installed presenter, the default answer
 * or a QMessageBox. MessageDialog instead creates a form by class name and sets its properties.
 * The form's Show must run SetButtons, SetMessage and AdjustForm in that order, since each needs
 * the sizes the one before produced. The choice returns through a static table keyed by a receiver
 * name, so it outlives the form.
 */
#include "twcommon/twmessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QMessageBox>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>

#include <cmath>

using xb::Value;

XB_REGISTER_CLASS(TWMessageMgr, "twmessage");
// MessageDialog creates the form from a class name and a library name, so these two names must
// agree with the defaults of cMessageFormClass and cMessageFormLibrary.
TW_REGISTER_FORM(TWMessageForm, "twmessage");
XB_REGISTER_CLASS(TWMessageButton, "twmessage");

// --- the system message box ------------------------------------------------------

namespace {

// Holds the installed presenter. It is built on first use, so code that runs during static
// initialisation can already set it; until then it is an empty function, which TWShowMessageBox
// tests for.
TWMessageBoxPresenter& messageBox()
{
    static TWMessageBoxPresenter p;
    return p;
}

// Choices waiting to be collected, by receiver name. TWHandBackChoice fills it while the form goes
// away and TWTakeChoice empties it.
QHash<QString, QString>& handedBack()
{
    static QHash<QString, QString> h;
    return h;
}

// Splits the style into icon, buttons and default button. For example 292 is 256 + 32 + 4:
// question icon, Yes and No, with No as the default.
int qtMessageBox(const QString& text, const QString& title, int style)
{
    // Result code to Qt button. The codes are what callers get back, so they must stay the same as
    // those in TWMessageBoxResults.
    static const QMap<int, QMessageBox::StandardButton> buttons = {
        {1, QMessageBox::Ok},    {2, QMessageBox::Cancel}, {3, QMessageBox::Abort}, {4, QMessageBox::Retry},
        {5, QMessageBox::Ignore}, {6, QMessageBox::Yes},   {7, QMessageBox::No},
    };
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The mask drops the button and default bits: 304 (256 + 48) gives 48, the warning icon. A
    // value without a case shows no icon.
    switch (style & 0xF0) {
    case 16:
        icon = QMessageBox::Critical;
        break;
    case 32:
        icon = QMessageBox::Question;
        break;
    case 48:
        icon = QMessageBox::Warning;
        break;
    case 64:
        icon = QMessageBox::Information;
        break;
    }
    QMessageBox box(icon, title, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Remembers the code of each button that was added, so the clicked button can be turned back
    // into a result without asking Qt for its role.
    QMap<QAbstractButton*, int> results;
    const QList<int> codes = TWMessageBoxResults(style);
    for (int code : codes)
        results.insert(box.addButton(buttons.value(code)), code);
    box.setDefaultButton(qobject_cast<QPushButton*>(box.button(buttons.value(TWMessageBoxDefaultResult(style)))));
    // A result of 0 means the style names no escape button, as with Yes and No; Qt's own choice
    // then stands.
    if (const int esc = TWMessageBoxEscapeResult(style))
        box.setEscapeButton(box.button(buttons.value(esc)));
    box.exec();
    // If no known button was clicked, the answer is the escape code, which may be 0.
    return results.value(box.clickedButton(), TWMessageBoxEscapeResult(style));
}

} // namespace

// An empty function takes the presenter out again and brings back the built-in behaviour.
void TWSetMessageBox(TWMessageBoxPresenter presenter)
{
    messageBox() = std::move(presenter);
}

// Returns a copy, so a caller can keep it, install another presenter for a while and put the old
// one back.
TWMessageBoxPresenter TWCurrentMessageBox()
{
    return messageBox();
}

// The presenter is asked first, even where no dialog can be shown. Without one, and without a
// display, the answer comes at once so that unattended code does not block.
int TWShowMessageBox(const QString& text, const QString& title, int style)
{
    if (messageBox())
        return messageBox()(text, title, style);
    if (!TWCanShowDialogs())
        return TWMessageBoxDefaultResult(style);
    return qtMessageBox(text, title, style);
}

// Only the low four bits count: 35 gives 3, so Yes, No, Cancel. Unknown values give OK alone, so
// the list is never empty and the two functions below can rely on a first entry.
QList<int> TWMessageBoxResults(int style)
{
    switch (style & 0x0F) {
    case 1:
        return {1, 2};
    case 2:
        return {3, 4, 5};
    case 3:
        return {6, 7, 2};
    case 4:
        return {6, 7};
    case 5:
        return {4, 2};
    default:
        return {1};
    }
}

int TWMessageBoxDefaultResult(int style)
{
    const QList<int> r = TWMessageBoxResults(style);
    // 256 becomes index 1 and 512 index 2. Style 292 has the list {6, 7}, so index 1 answers 7
    // (No); an index past the end, such as 256 with OK alone, falls back to the first button.
    const int index = (style & 0x300) >> 8;
    return r.value(index < r.size() ? index : 0);
}

int TWMessageBoxEscapeResult(int style)
{
    const QList<int> r = TWMessageBoxResults(style);
    if (r.contains(2))
        return 2;
    // A lone OK also answers Escape. Several buttons without Cancel give 0.
    return r.size() == 1 ? r.first() : 0;
}

// Used for the choice handed back, so a button given as "\<Yes" answers "Yes".
QString TWCaptionWithoutMarks(const QString& caption)
{
    QString c = caption;
    c.remove(QLatin1String("\\<"));
    c.remove(QLatin1String("\\!"));
    c.remove(QLatin1String("\\?"));
    return c;
}

QString TWCaptionForDisplay(const QString& caption)
{
    QString c = caption;
    // Real ampersands are doubled before the access mark becomes one; the other way round the
    // access key would be doubled too. "\<Save & exit" becomes "&Save && exit".
    c.replace(QLatin1Char('&'), QLatin1String("&&"));
    c.replace(QLatin1String("\\<"), QLatin1String("&"));
    c.remove(QLatin1String("\\!"));
    c.remove(QLatin1String("\\?"));
    return c;
}

// --- geometry ----------------------------------------------------------------------

namespace {

QStringList messageLines(const QString& message)
{
    QString m = message;
    // Pairs go first, or each would count as two line breaks. An empty message still gives one
    // empty line.
    m.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return m.split(QLatin1Char('\n'));
}

} // namespace

// Three buttons of 80 take 3 * 80 + 2 * 5 = 250. The gap of 5 must match the step with which
// AdjustForm places them.
int TWMessageButtonRowWidth(int buttons, int buttonWidth)
{
    return buttons <= 0 ? 0 : buttons * buttonWidth + (buttons - 1) * 5;
}

int TWMessageWidthInChars(const QString& message, const TWMessageMetrics& m)
{
    int widest = 0;
    for (QString line : messageLines(message)) {
        line.replace(QLatin1Char('\t'), QLatin1String("    "));
        widest = std::max(widest, int(line.size()));
    }
    // With the default metrics the limit is 1024 / 21 = 48 characters, so a line of 100 gives 48 +
    // 5 = 53. A character width of 0 would divide by zero, so no limit applies then.
    const int third = m.averageCharWidth > 0 ? m.mainWindowWidth / (3 * m.averageCharWidth) : widest;
    return std::min(widest, third) + 5;
}

// Estimates the wrapping by counting characters. At width 7, "aaa bbb ccc" fills the first line
// exactly with two words and puts the third on a second line, so the result is 2.
int TWMessageLineCount(const QString& message, int widthInChars)
{
    // At least 1, since the loop that cuts long words would never end with a width of 0.
    const int width = std::max(1, widthInChars);
    int count = 0;
    for (QString line : messageLines(message)) {
        line.replace(QLatin1Char('\t'), QLatin1String("    "));
        // Word wrap: a word that does not fit goes to the next line; a word
        // longer than the width is cut.
        int lines = 1;
        int used = 0;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            int len = int(word.size());
            // The blank before a word takes a place too, except at the start of a line.
            const int need = used == 0 ? len : used + 1 + len;
            if (need <= width) {
                used = need;
                continue;
            }
            if (used > 0) {
                ++lines;
                used = 0;
            }
            // A word of 25 at width 10 leaves 15, then 5: two more lines, with 5 places used on
            // the last.
            while (len > width) {
                ++lines;
                len -= width;
            }
            used = len;
        }
        count += lines;
    }
    return count;
}

QSize TWMessageEditSize(const QString& message, int buttonRowWidth, int editLeft, const TWMessageMetrics& m)
{
    const int chars = TWMessageWidthInChars(message, m);
    const int lines = TWMessageLineCount(message, chars);
    // Wide enough for the text, and at least so wide that the box reaches the end of the button
    // row, which starts further left than the text.
    const int width = std::max(buttonRowWidth - editLeft, chars * m.averageCharWidth + 2 * m.margin + 1);
    const int height = lines * m.lineHeight + 2 * m.margin;
    return QSize(width, height);
}

// With the text ending at 60, the icon at 42, the right edge at 300, buttons 25 high and a row of
// 250, the buttons start at 70, the form is 320 by 105 and the first button stands at 35.
TWMessageFormLayout TWMessageFormGeometry(int editBottom, int iconBottom, int editRight, int buttonHeight,
                                          int buttonRowWidth)
{
    TWMessageFormLayout l;
    l.buttonTop = std::max(editBottom, iconBottom) + 10;
    l.formHeight = l.buttonTop + buttonHeight + 10;
    l.formWidth = std::max(buttonRowWidth + 20, editRight + 20);
    l.firstButtonLeft = std::max(10, (l.formWidth - buttonRowWidth) / 2);
    return l;
}

// --- message manager -------------------------------------------------------------------

TWMessageMgr::TWMessageMgr(QObject* parent) : TWCustom(parent) {}

// Sets the warning icon and a lone OK as defaults for Message. A title that is not text leaves the
// default title empty.
void TWMessageMgr::Init(const Value& tcTitle)
{
    m_nDefaultIcon = 48;
    m_nDefaultButtons = 0;
    m_cDefaultTitle = tcTitle.isText() ? tcTitle.toString() : QString();
}

// Text passes through unchanged when there is no localizer or it lacks the method, so setting one
// is optional.
QString TWMessageMgr::lookUp(const QString& text) const
{
    QObject* loc = m_oLocalizer.toObject();
    if (!loc || !xb::hasMethod(loc, u"GetLocalizedString"))
        return text;
    return xb::callMethod(loc, u"GetLocalizedString", {Value(text)}).toString();
}

// The one way to the message box for the fixed calls. It translates the message but not the title;
// callers that want a translated title run lookUp on it first.
int TWMessageMgr::box(const QString& message, const QString& title, int style)
{
    xb::devAssert(!message.isEmpty(), QStringLiteral("TWMessageMgr: no message was given"));
    return TWShowMessageBox(lookUp(message), title, style);
}

int TWMessageMgr::Message(const QString& tcMessage)
{
    return box(tcMessage, lookUp(m_cDefaultTitle), m_nDefaultIcon + m_nDefaultButtons);
}

// A title that was given but is not text shows as empty; the default title is only used by the
// overload without one.
int TWMessageMgr::Message(const QString& tcMessage, const Value& tcTitle)
{
    return box(tcMessage, lookUp(tcTitle.isText() ? tcTitle.toString() : QString()), m_nDefaultIcon + m_nDefaultButtons);
}

// The default icon is added to the number, so tnButtons should carry only button and
// default-button bits: 4 becomes 4 + 48 = 52.
int TWMessageMgr::Message(const QString& tcMessage, const Value& tcTitle, const Value& tnButtons)
{
    return box(tcMessage, lookUp(tcTitle.isText() ? tcTitle.toString() : QString()),
               int(tnButtons.toInt()) + m_nDefaultIcon);
}

// The given icon replaces the default icon, and buttons that are not a number count as 0, a lone
// OK.
int TWMessageMgr::Message(const QString& tcMessage, const Value& tcTitle, const Value& tnButtons, const Value& tnIcon)
{
    const int buttons = tnButtons.isNumeric() ? int(tnButtons.toInt()) : 0;
    return box(tcMessage, lookUp(tcTitle.isText() ? tcTitle.toString() : QString()), buttons + int(tnIcon.toInt()));
}

bool TWMessageMgr::YesNo(const QString& tcMessage)
{
    return YesNo(tcMessage, false, Value(m_cDefaultTitle));
}

bool TWMessageMgr::YesNo(const QString& tcMessage, bool tlDefault)
{
    return YesNo(tcMessage, tlDefault, Value(m_cDefaultTitle));
}

// 36 is Yes and No with the question icon; adding 256 moves the default to No. Where no dialog can
// be shown the default button answers, so the result is then tlDefault.
bool TWMessageMgr::YesNo(const QString& tcMessage, bool tlDefault, const Value& tcTitle)
{
    return box(tcMessage, tcTitle.toString(), 36 + (tlDefault ? 0 : 256)) == 6;
}

// 35 is Yes, No and Cancel with the question icon. Yes gives 1, No gives 0, and Cancel or anything
// else gives -1.
int TWMessageMgr::yesNoCancel(const QString& message, bool yesDefault, const QString& title)
{
    switch (box(message, title, 35 + (yesDefault ? 0 : 256))) {
    case 6:
        return 1;
    case 7:
        return 0;
    default:
        return -1;
    }
}

int TWMessageMgr::YesNoCancel(const QString& tcMessage)
{
    return yesNoCancel(tcMessage, false, m_cDefaultTitle);
}

int TWMessageMgr::YesNoCancel(const QString& tcMessage, bool tlDefault)
{
    return yesNoCancel(tcMessage, tlDefault, m_cDefaultTitle);
}

int TWMessageMgr::YesNoCancel(const QString& tcMessage, bool tlDefault, const Value& tcTitle)
{
    return yesNoCancel(tcMessage, tlDefault, tcTitle.toString());
}

void TWMessageMgr::ErrorMessage(const QString& tcMessage)
{
    box(tcMessage, m_cDefaultTitle, 16);
}

void TWMessageMgr::ErrorMessage(const QString& tcMessage, const Value& tcTitle)
{
    box(tcMessage, tcTitle.toString(), 16);
}

// Returns the clicked caption without its marks. Empty means that time ran out, nobody could
// answer or the form could not be made.
QString TWMessageMgr::MessageDialog(const QString& tcMessage, const QString& tcButtons, const QString& tcTitle,
                                    const QString& tcIcon, double tnTimeout)
{
    xb::devAssert(!tcMessage.isEmpty(), QStringLiteral("TWMessageMgr.MessageDialog: no message was given"));
    xb::devAssert(!tcButtons.isEmpty(), QStringLiteral("TWMessageMgr.MessageDialog: no buttons were given"));
    if (!TWUserCanAnswer()) {
        // Nobody could answer: written down, and answered as the time-out answers.
        TWReportUnanswered(lookUp(tcMessage), tcTitle.isEmpty() ? m_cDefaultTitle : tcTitle);
        return QString();
    }
    const xb::ObjectRef made = xb::createObject(m_cMessageFormClass, m_cMessageFormLibrary);
    QObject* form = made.get();
    if (!form)
        return QString();
    // A fresh name for each call keeps nested dialogs from collecting each other's choice.
    static int calls = 0;
    const QString receiver = QStringLiteral("TWMessageMgr%1").arg(++calls);
    // Properties are set by name, so a replacement form class must offer the same ones. The
    // message is translated here, while the captions go in raw because SetButtons translates them.
    xb::setProperty(form, u"cMessage", Value(lookUp(tcMessage)));
    xb::setProperty(form, u"cChoices", Value(tcButtons));
    xb::setProperty(form, u"Caption", Value(tcTitle.isEmpty() ? m_cDefaultTitle : tcTitle));
    xb::setProperty(form, u"cIcon", Value(tcIcon));
    xb::setProperty(form, u"cReturn", Value(receiver));
    xb::setProperty(form, u"lBeep", Value(true));
    xb::setProperty(form, u"nTimeout", Value(tnTimeout));
    xb::setProperty(form, u"oLocalizer", m_oLocalizer);
    // The choice is collected right after this call, so Show has to run until the dialog has been
    // let go.
    xb::callMethod(form, u"Show", {Value(1)});
    return TWTakeChoice(receiver);
}

void TWMessageMgr::ReleaseMembers()
{
    m_oLocalizer = Value::null();
    TWCustom::ReleaseMembers();
}

// Without a receiver name the choice is dropped, as nobody could collect it.
void TWHandBackChoice(const QString& receiver, const QString& choice)
{
    if (!receiver.isEmpty())
        handedBack().insert(receiver, choice);
}

// Taking removes the entry, so the table does not grow; an unknown name gives an empty text.
QString TWTakeChoice(const QString& receiver)
{
    return handedBack().take(receiver);
}

// --- message dialog ----------------------------------------------------------------------

TWMessageForm::TWMessageForm(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWMessageForm"));
    setWindowTitle(QString());
    // No close box: only a button or the time-out ends the dialog.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    m_imgIcon = new TWImage(this);
    m_imgIcon->setObjectName(QStringLiteral("imgIcon"));
    m_imgIcon->setGeometry(10, 10, 32, 32);
    // This stock icon stays unless Show finds the file named by cIcon.
    m_imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    m_edtMessage = new TWEditBox(this);
    m_edtMessage->setObjectName(QStringLiteral("edtMessage"));
    m_edtMessage->setReadOnly(true);
    // Keeps the focus on the buttons, so the keyboard works on them and not on the text.
    m_edtMessage->setFocusPolicy(Qt::NoFocus);
    m_edtMessage->setFrameShape(QFrame::NoFrame);
    m_edtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edtMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edtMessage->setLineWrapMode(QTextEdit::WidgetWidth);
    m_oTimer = new TWTimer(this);
    m_oTimer->setObjectName(QStringLiteral("oTimer"));
    m_oTimer->setSingleShot(true);
    // The time-out leaves m_cChoice alone, so the caller gets an empty text unless a choice was
    // set beforehand.
    connect(m_oTimer, &QTimer::timeout, this, [this] {
        m_oTimer->stop();
        Release();
    });
}

// Finds the buttons by name, counting up from 1 and stopping at the first gap, so the names given
// in SetButtons must be consecutive.
QList<TWCommandButton*> TWMessageForm::buttons() const
{
    QList<TWCommandButton*> out;
    for (int i = 1;; ++i) {
        auto b = findChild<TWCommandButton*>(QStringLiteral("cmdChoice%1").arg(i), Qt::FindDirectChildrenOnly);
        if (!b)
            return out;
        out.append(b);
    }
}

// Makes one button for each entry between commas and returns the width of the whole row, which
// SetMessage and AdjustForm need.
int TWMessageForm::SetButtons()
{
    const QStringList entries = m_cChoices.split(QLatin1Char(','));
    QObject* loc = m_oLocalizer.toObject();
    int widest = 0;
    QList<TWMessageButton*> made;
    for (int i = 0; i < entries.size(); ++i) {
        const QString entry = entries[i].trimmed();
        QString caption = entry;
        if (loc && xb::hasMethod(loc, u"GetLocalizedString"))
            caption = xb::callMethod(loc, u"GetLocalizedString", {Value(entry)}).toString();
        auto b = new TWMessageButton(this);
        b->setObjectName(QStringLiteral("cmdChoice%1").arg(i + 1));
        // Keeps the translated caption with its marks. The answer is taken from it, so with a
        // localizer the caller receives the translated word.
        b->m_cCaption = caption;
        b->setText(TWCaptionForDisplay(caption));
        b->adjustSize();
        widest = std::max(widest, b->width());
        made.append(b);
    }
    // Equal sizes are a rule of the layout: AdjustForm measures only the first button and places
    // the others by it.
    for (TWMessageButton* b : made)
        b->resize(widest, b->height());
    return TWMessageButtonRowWidth(int(made.size()), widest);
}

void TWMessageForm::SetMessage(int tnButtonLen)
{
    m_edtMessage->setPlainText(m_cMessage);
    const int left = m_imgIcon->x() + m_imgIcon->width() + 10;
    const QFontMetrics fm(m_edtMessage->font());
    TWMessageMetrics m;
    m.averageCharWidth = std::max(1, fm.averageCharWidth());
    m.lineHeight = fm.height() + fm.leading();
    m.margin = int(m_edtMessage->document()->documentMargin()) + m_edtMessage->frameWidth();
    // The form itself is no measure for the width limit, so if it is the active window the
    // screen's width is used, or 1024 without a screen.
    const QWidget* main = QApplication::activeWindow();
    m.mainWindowWidth = main && main != this ? main->width() : (screen() ? screen()->geometry().width() : 1024);
    // Only the width of this result is used; the height is measured below.
    const QSize size = TWMessageEditSize(m_cMessage, tnButtonLen, left, m);
    // The height is what the text needs in its font at that width (a count
    // of characters cannot know how a proportional font wraps); a message
    // taller than most of the screen scrolls.
    QTextDocument measure;
    measure.setDefaultFont(m_edtMessage->font());
    measure.setDocumentMargin(m_edtMessage->document()->documentMargin());
    measure.setPlainText(m_cMessage);
    // The frame lies outside the text and is taken off; the document margin is part of the text
    // width and stays in.
    measure.setTextWidth(size.width() - 2 * m_edtMessage->frameWidth());
    const int needed = int(std::ceil(measure.size().height())) + 2 * m_edtMessage->frameWidth();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Two thirds of the usable screen height, so 720 of 1080, but never less than 100.
    const int limit = std::max(100, (s ? s->availableGeometry().height() : 768) * 2 / 3);
    const bool scrolls = needed > limit;
    m_edtMessage->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_edtMessage->setGeometry(left, 10, size.width(), scrolls ? limit : std::max(needed, m.lineHeight));
}

void TWMessageForm::AdjustForm(int tnTotalLen)
{
    const QList<TWCommandButton*> list = buttons();
    const int buttonHeight = list.isEmpty() ? 0 : list.first()->height();
    const int buttonWidth = list.isEmpty() ? 0 : list.first()->width();
    const TWMessageFormLayout l =
        TWMessageFormGeometry(m_edtMessage->geometry().bottom() + 1, m_imgIcon->geometry().bottom() + 1,
                              m_edtMessage->geometry().right() + 1, buttonHeight, tnTotalLen);
    resize(l.formWidth, l.formHeight);
    for (int i = 0; i < list.size(); ++i) {
        list[i]->move(l.firstButtonLeft + (buttonWidth + 5) * i, l.buttonTop);
        list[i]->show();
    }
}

// Destroy and ReleaseMembers can both run for one form. The flag lets only the first hand the
// choice back; a second time would put an entry in the table after it was collected.
void TWMessageForm::Destroy()
{
    if (!m_handedBack) {
        m_handedBack = true;
        TWHandBackChoice(m_cReturn, m_cChoice);
    }
    TWModalDialog::Destroy();
}

// Everything is filled in and sized before the base class shows the dialog.
void TWMessageForm::Show(int tnStyle)
{
    if (windowTitle().isEmpty())
        setWindowTitle(TWMainWindowCaption());
    if (!m_cIcon.isEmpty() && QFile::exists(m_cIcon))
        m_imgIcon->setPicture(m_cIcon);
    const int total = SetButtons();
    SetMessage(total);
    AdjustForm(total);
    // Seconds become milliseconds, so 2.5 waits 2500. Zero or less means no time limit.
    if (m_nTimeout > 0) {
        m_oTimer->setInterval(int(std::lround(m_nTimeout * 1000)));
        m_oTimer->start();
    }
    if (m_lBeep) {
        if (QObject* u = m_oUtility.toObject(); u && xb::hasMethod(u, u"ErrorSound"))
            xb::callMethod(u, u"ErrorSound");
        else
            QApplication::beep();
    }
    // The list may be empty; value(0) then gives null and the focus stays where it is.
    if (auto first = buttons().value(0))
        first->setFocus();
    TWModalDialog::Show(tnStyle);
}

void TWMessageForm::ReleaseMembers()
{
    // The choice goes back when the dialog is let go, by a button or the timer.
    if (!m_handedBack) {
        m_handedBack = true;
        TWHandBackChoice(m_cReturn, m_cChoice);
    }
    // A timer still running could call Release again on a form already let go.
    m_oTimer->stop();
    m_oLocalizer = Value::null();
    TWModalDialog::ReleaseMembers();
}

bool TWMessageForm::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    // Escape does not close a dialog without a close box.
    if (tnKeyCode == twkey::Escape)
        return true;
    return TWModalDialog::KeyPress(tnKeyCode, tnShiftAltCtrl);
}

// Refuses requests from the window system as well, such as a close by keyboard; the dialog ends
// through Release instead.
void TWMessageForm::closeEvent(QCloseEvent* e)
{
    e->ignore();
}

void TWMessageButton::Click()
{
    auto form = qobject_cast<TWMessageForm*>(window());
    if (!form)
        return;
    // Must be set before Release, because letting the form go hands back whatever m_cChoice holds.
    form->m_cChoice = TWCaptionWithoutMarks(m_cCaption);
    form->Release();
}
