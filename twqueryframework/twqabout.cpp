/*
 * Shows the program's settings in a two-column list, beside a logo block and the support links.
 * The values come from public objects looked up by name; what is missing reads as empty text, and
 * AddSettingToList drops empty values, so such rows do not appear. Init sets the registry key
 * first, since the resizer and the stored column width depend on it, and lays the window out
 * before LoadList measures the list. ReleaseMembers writes the column width back under the same
 * key. Clicking a row opens the target held in its Tag, and Copy Settings reads its text from the
 * rows shown.
 */
#include "twqueryframework/twqabout.h"

#include "twcommon/twbutton.h"
#include "twcommon/twformfile.h"
#include "twcommon/twhyperlink.h"
#include "twcommon/twlistview.h"
#include "twcommon/twmessage.h"
#include "twcommon/twresizer.h"
#include "twcommon/twvaluetext.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QGridLayout>
#include <QHeaderView>
#include <QUuid>

using xb::Value;

TW_REGISTER_FORM(TWQAbout, "TWQFramework");
TW_REGISTER_FORM_FILE(About, TWQAbout, "TWQFramework");
XB_REGISTER_CLASS(TWQLogo, "TWQFramework");

namespace {

// A property of a public object as text; empty when either is missing.
QString publicText(const char* object, const char* property)
{
    QObject* o = TWPublicObject(QString::fromLatin1(object));
    const QString name = QString::fromLatin1(property);
    if (!o || !xb::hasProperty(o, name))
        return QString();
    return xb::getProperty(o, name).toString();
}

// The marker is filled in after the text is looked up, so a translation may place it anywhere:
// "About <Insert1>" with "Demo" gives "About Demo".
QString insert1(const QString& id, const QString& english, const QString& insert)
{
    QString text = TWLocalizedText(id, english);
    text.replace(QLatin1String("<Insert1>"), insert);
    return text;
}


TWLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new TWLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setText(text);
    // Plain text keeps a name that contains markup from being rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

QString TWQCapitalizeWords(const QString& text)
{
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        // A digit does not start a word but continues one, while any other sign ends it: "2nd
        // sales-data" becomes "2nd Sales-Data".
        start = !c.isLetterOrNumber();
    }
    return out;
}

// --- logo ----------------------------------------------------------------------------

TWQLogo::TWQLogo(QWidget* parent) : TWContainer(parent)
{
    setObjectName(QStringLiteral("oLogo"));
    shpLogo = new TWShape(this);
    shpLogo->setObjectName(QStringLiteral("shpLogo"));
    // Without the fill flag the background role would not be painted. Base is the palette colour
    // that lists and entry fields use.
    shpLogo->setAutoFillBackground(true);
    shpLogo->setBackgroundRole(QPalette::Base);
    imgLogo = new TWImage(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPicture(QStringLiteral("twquerysmall.gif"));
    lblProduct = label(this, "lblProduct", QStringLiteral("for TARGETAPPNAME"));
    lblProduct->setWordWrap(true);
    QFont big = lblProduct->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lblProduct->setFont(big);
    lblVersion = label(this, "lblVersion", QStringLiteral("Version"));
    lblCopyright1 = label(this, "lblCopyright1", QString());
    lblCopyright2 = label(this, "lblCopyright2", QStringLiteral("All rights reserved."));
    lblCopyright1->setWordWrap(true);
    lblCopyright2->setWordWrap(true);
    for (TWLabel* l : {lblProduct, lblVersion, lblCopyright1, lblCopyright2})
        l->setTextInteractionFlags(Qt::NoTextInteraction);

    // The shape lies behind the block; the labels stack over it.
    auto* inner = new QVBoxLayout(shpLogo);
    // Adding the widgets to this layout makes the shape their parent, although they were created
    // on the block.
    inner->addWidget(imgLogo);
    inner->addWidget(lblProduct);
    inner->addWidget(lblVersion);
    inner->addStretch(1);
    inner->addWidget(lblCopyright1);
    inner->addWidget(lblCopyright2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shpLogo);
}

// Fills the labels from the application object and then, if the application names a logo class of
// its own, puts an instance of that class in this block's place. Without an application object the
// texts of the constructor stay.
void TWQLogo::initHook()
{
    TWContainer::initHook();
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    if (!app)
        return;
    // The names are shown as they stand.
    QString product = lblProduct->text();
    // The placeholder is gone after the first call, so a further call leaves the product name as
    // it is.
    product.replace(QLatin1String("TARGETAPPNAME"), publicText("oApp", "cTargetAppName"));
    lblProduct->setText(product);
    lblVersion->setText(QStringLiteral("Version ") + publicText("oApp", "cVersion"));
    lblCopyright1->setText(publicText("oApp", "cCopyright"));

    const QString logoClass = publicText("oApp", "cLogoClass").trimmed();
    // This class's own name, in any letter case, means no replacement; otherwise the block would
    // be swapped for another of its kind.
    if (logoClass.isEmpty() || logoClass.compare(QLatin1String("TWQLogo"), Qt::CaseInsensitive) == 0)
        return;
    QWidget* holder = parentWidget();
    if (!holder)
        return;
    // The class is known only by name, so the result may be no widget at all; in that case this
    // block stays in view.
    const xb::ObjectRef other = xb::createObject(logoClass, publicText("oApp", "cLogoLibrary"));
    auto* w = qobject_cast<QWidget*>(other.get());
    if (!w)
        return;
    // As a child of the holder, the replacement is deleted along with it.
    w->setParent(holder);
    // This block keeps the name oLogo, so the replacement gets a distinct one, made with eight hex
    // digits of a new UUID.
    w->setObjectName(QStringLiteral("oLogo_") + QUuid::createUuid().toString(QUuid::Id128).left(8));
    // In a layout the replacement takes over this block's cell; without one it is moved to the
    // same position.
    if (QLayout* l = holder->layout())
        l->replaceWidget(this, w);
    else
        w->move(pos());
    w->show();
    // Only hidden, not deleted, because the form's oLogo still points to this block.
    hide();
}

// --- about box -----------------------------------------------------------------------

TWQAbout::TWQAbout(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setBorderStyle(3); // sizable
    setMinimumSize(612, 299);
    // One element without text stands for "no rows yet"; AddSettingToList relies on this when it
    // counts the known rows.
    m_aItems = xb::Array::make(1);

    oList = new TWListViewControl(this);
    oList->setObjectName(QStringLiteral("oList"));
    oList->setAccessibleName(QStringLiteral("Settings"));
    oLogo = new TWQLogo(this);
    lblEmail = label(this, "lblEmail", TWCaptionForDisplay(TWLocalizedText(QStringLiteral("LBL_CAP_EMAIL"), QStringLiteral("Email:"))));
    lblEmailAddress = new TWHyperlinkEmail(this);
    lblEmailAddress->setObjectName(QStringLiteral("lblEmailAddress"));
    lblWeb = label(this, "lblWeb", TWCaptionForDisplay(TWLocalizedText(QStringLiteral("LBL_CAP_WEB_SITE"), QStringLiteral("Web site:"))));
    lblWebSite = new TWHyperlinkWeb(this);
    lblWebSite->setObjectName(QStringLiteral("lblWebSite"));
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // The tab order is the list (1), OK (2) and then Copy Settings (3), whatever the order of
    // creation.
    cmdOK->m_nTabIndex = 2;
    cmdCopy = new TWCommandButton(this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    const QString copyCaption = TWLocalizedText(QStringLiteral("CMD_CAP_COPY_SETTINGS"), QStringLiteral("Copy Settings"));
    cmdCopy->setText(TWCaptionForDisplay(copyCaption));
    TWSetAccessibleName(cmdCopy, copyCaption);
    cmdCopy->setToolTip(TWLocalizedText(QStringLiteral("TOOLTIP_COPY_SETTINGS"), QStringLiteral("Copy the settings to the clipboard")));
    cmdCopy->m_nTabIndex = 3;
    oList->setProperty("TabIndex", 1);
    connect(cmdOK, &QPushButton::clicked, this, [this] { Release(); });
    connect(cmdCopy, &QPushButton::clicked, this, [this] { TWRunEvent(cmdCopy, QStringLiteral("Click"), [this] { CopySettings(); }); });

    oResizer = new TWPersistResizer(this);
    oResizer->setObjectName(QStringLiteral("oResizer"));

    // The list grows both ways, the links and the logo's notice move down,
    // the buttons keep to the lower right corner.
    auto* links = new QGridLayout;
    links->addWidget(lblEmail, 0, 0);
    links->addWidget(lblEmailAddress, 0, 1);
    links->addWidget(lblWeb, 1, 0);
    links->addWidget(lblWebSite, 1, 1);
    links->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCopy);
    buttons->addWidget(cmdOK);
    auto* right = new QVBoxLayout;
    right->addWidget(oList, 1);
    right->addLayout(links);
    right->addLayout(buttons);
    auto* main = new QHBoxLayout(this);
    main->addWidget(oLogo);
    main->addLayout(right, 1);
}

// Gives empty text when there is no registry object, no key or no GetKey method, and passes empty
// text as the default for a value not stored. Callers can therefore treat empty as "nothing
// saved".
QString TWQAbout::registryKeyValue(const QString& name) const
{
    QObject* reg = TWPublicObject(QStringLiteral("oRegistry"));
    if (!reg || m_cKey.isEmpty() || !xb::hasMethod(reg, u"GetKey"))
        return QString();
    return xb::callMethod(reg, u"GetKey", {Value(m_cKey), Value(name), Value(QString())}).toString();
}

// Under the same conditions as the reading side, a value that cannot be stored is dropped without
// a message.
void TWQAbout::setRegistryKeyValue(const QString& name, const QString& value)
{
    QObject* reg = TWPublicObject(QStringLiteral("oRegistry"));
    if (reg && !m_cKey.isEmpty() && xb::hasMethod(reg, u"SetKey"))
        xb::callMethod(reg, u"SetKey", {Value(m_cKey), Value(name), Value(value)});
}

bool TWQAbout::Init()
{
    const QString appKey = publicText("oApp", "cRegistryKey");
    // The two parts are joined without a separator, so the application's key has to end in a
    // backslash itself. When it is empty, m_cKey keeps the value it had.
    if (!appKey.isEmpty())
        m_cKey = appKey + QStringLiteral("About\\");
    // The resizer needs the key before its Init; without a key that Init is skipped.
    oResizer->m_cKey = m_cKey;
    if (!m_cKey.isEmpty())
        oResizer->Init();
    setWindowTitle(insert1(QStringLiteral("STR_ABOUT_ITEM"), QStringLiteral("About <Insert1>"), publicText("oApp", "cAppName")));
    const QString mail = publicText("oApp", "cSupportEmail").trimmed();
    lblEmailAddress->m_cURL = mail;
    lblEmailAddress->setText(mail);
    lblEmailAddress->setTextFormat(Qt::PlainText);
    // With no address the link has no text of its own, so the caption beside it serves as the
    // accessible name. The web link below does the same.
    TWSetAccessibleName(lblEmailAddress, mail.isEmpty() ? lblEmail->text() : mail);
    const QString web = publicText("oApp", "cURL").trimmed();
    lblWebSite->m_cURL = web;
    lblWebSite->setText(web);
    lblWebSite->setTextFormat(Qt::PlainText);
    TWSetAccessibleName(lblWebSite, web.isEmpty() ? lblWeb->text() : web);
    // Sized to what its captions need in the font, then the list is laid
    // out at its real width.
    resize(sizeHint().expandedTo(minimumSize()));
    // Applies the new size to the children at once. Otherwise the list would get its width only
    // later, and LoadList would measure the old one.
    layout()->activate();
    LoadList();
    return TWModalDialog::Init();
}

void TWQAbout::LoadList()
{
    oList->setRootIsDecorated(false);
    oList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    oList->setProperty("LabelEdit", 1); // manual: the user cannot rename rows
    QFont f = oList->font();
    f.setPointSize(8);
    oList->setFont(f);
    // At least 360 pixels are assumed, so a list that is still narrow gets usable columns.
    const int listWidth = qMax(oList->width(), 360);
    // The stored width is text; when it is missing, zero or negative, the first column gets half
    // the list, for example 250 of 500 pixels.
    int first = xb::wholeInt(TWLeadingNumber(registryKeyValue(QStringLiteral("Column"))));
    if (first <= 0)
        first = listWidth / 2;
    QObject* headers = oList->ColumnHeaders().toObject();
    // The headers are rebuilt from nothing, so loading again does not add the two columns twice.
    xb::callMethod(headers, u"Clear");
    xb::callMethod(headers, u"Add", {Value(), Value(QStringLiteral("Description")),
                                     Value(TWLocalizedText(QStringLiteral("STR_DESCRIPTION"), QStringLiteral("Description"))),
                                     Value(first)});
    // The value column is as wide as the whole list, so both columns together reach past its edge
    // and leave room for long paths.
    xb::callMethod(headers, u"Add", {Value(), Value(QStringLiteral("Value")),
                                     Value(TWLocalizedText(QStringLiteral("STR_VALUE"), QStringLiteral("Value"))),
                                     Value(listWidth)});
    // Sets the width in the same pixel measure that ReleaseMembers reads back and stores.
    oList->header()->resizeSection(0, first);

    const QString shortName = publicText("oApp", "cShortAppName");
    AddSettingToList(Value(TWLocalizedText(QStringLiteral("STR_USER_NAME"), QStringLiteral("User name"))),
                     Value(publicText("oUser", "cUserName")));
    AddSettingToList(Value(insert1(QStringLiteral("STR_CURRENT_DIRECTORY"), QStringLiteral("<Insert1> program folder"), shortName)),
                     Value(publicText("oApp", "cAppDir")), true);
    AddSettingToList(Value(insert1(QStringLiteral("STR_DATA_FILES"), QStringLiteral("<Insert1> data files"), shortName)),
                     Value(publicText("oApp", "cDataDir")), true);
    const QString target = publicText("oApp", "cTargetAppDir");
    if (!target.trimmed().isEmpty()) {
        QString targetName = publicText("oApp", "cTargetAppName");
        // The registered sign is removed for the caption only: "Demo®" gives "Demo location".
        targetName.remove(QChar(0x00AE));
        AddSettingToList(Value(insert1(QStringLiteral("STR_LOCATION"), QStringLiteral("<Insert1> location"), targetName)),
                         Value(target), true);
    }
    QObject* connection = TWPublicObject(QStringLiteral("oConnection"));
    // Stays empty without a connection or without the method, and the row is then left out. The
    // caption is built from a separate property, so "sales data" is shown as "Current data source
    // (Sales Data)".
    QString source;
    if (connection && xb::hasMethod(connection, u"GetDataSourceDescription"))
        source = xb::callMethod(connection, u"GetDataSourceDescription").toString();
    AddSettingToList(Value(insert1(QStringLiteral("STR_CURRENT_DATASOURCE"), QStringLiteral("Current data source (<Insert1>)"),
                                   TWQCapitalizeWords(publicText("oConnection", "cDataSourceDescription")))),
                     Value(source));
}

// Adds a row, or gives the row already known by this description a new value. m_aItems runs
// parallel to the list: element i holds the description of row i, both counted from 1, so the two
// must grow together.
void TWQAbout::AddSettingToList(const Value& tcDescription, const Value& tuValue, bool tlHyperlink, const Value& tcLink)
{
    QString value;
    if (tuValue.isText())
        value = tuValue.toString();
    else if (!TWValueToStoredText(tuValue, &value))
        value.clear();
    value = value.trimmed();
    if (!tcDescription.isText())
        return;
    const QString description = tcDescription.toString();
    // Texts that are too long are left out, not cut: a value of 255 characters is shown, one of
    // 256 is not. The value is measured after trimming, the description as given.
    if (description.trimmed().isEmpty() || description.size() > 100 || value.isEmpty() || value.size() > 255)
        return;
    QObject* items = oList->ListItems().toObject();
    int row = 0;
    // The array has one element even before the first row, so its count holds only once that
    // element is text.
    const int known = m_aItems->get(1).isText() ? m_aItems->count() : 0;
    // The first stored description that begins with the given one, ignoring case, is the match;
    // row stays 0 when there is none.
    for (int i = 1; i <= known && !row; ++i)
        if (m_aItems->get(i).toString().startsWith(description, Qt::CaseInsensitive))
            row = i;
    Value item;
    if (row) {
        item = xb::callMethod(items, u"Item", {Value(row)});
    } else {
        // The key is the letter K and the 32 hex digits of a new UUID, so it is unique whatever
        // the description says.
        item = xb::callMethod(items, u"Add", {Value(), Value(QStringLiteral("K") + QUuid::createUuid().toString(QUuid::Id128)),
                                              Value(description)});
        // The first row fills the waiting element and later ones append: after two new rows the
        // array holds two descriptions.
        if (known)
            m_aItems->appendRow({Value(description)});
        else
            m_aItems->set(1, Value(description));
    }
    auto* view = qobject_cast<TWViewItem*>(item.toObject());
    if (!view)
        return;
    // The value is shown as it stands: a name beginning with "=" is text.
    view->SetSubItem(1, value);
    // Both columns turn blue, and the Tag gets the link if one was given as text, else the trimmed
    // value itself. ListViewItemClick opens whatever the Tag holds.
    if (tlHyperlink) {
        for (int c = 0; c < 2; ++c)
            view->item()->setForeground(c, QColor(0, 0, 255));
        xb::setProperty(view, u"Tag", tcLink.isText() ? tcLink : Value(value));
    }
}

void TWQAbout::ListViewItemClick(const Value& toItem, const Value& toListView)
{
    Q_UNUSED(toListView);
    QObject* item = toItem.toObject();
    if (!item)
        return;
    const QString target = xb::getProperty(item, u"Tag").toString().trimmed();
    // Rows added without tlHyperlink get no target from AddSettingToList, so a click on them does
    // nothing.
    if (target.isEmpty())
        return;
    QObject* utility = TWPublicObject(QStringLiteral("oUtility"));
    if (utility && xb::hasMethod(utility, u"ShellExecute"))
        xb::callMethod(utility, u"ShellExecute", {Value(target)});
}

// Built from the rows as displayed, in their order, so the copy matches the screen. Each row ends
// in a carriage return, as in "User name = ANN".
QString TWQAbout::settingsText() const
{
    QString text;
    for (int i = 0; i < oList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = oList->topLevelItem(i);
        text += it->text(0) + QStringLiteral(" = ") + it->text(1) + QLatin1Char('\r');
    }
    return text;
}

void TWQAbout::CopySettings()
{
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(settingsText());
    const QString done = TWLocalizedText(QStringLiteral("STR_SETTINGS_COPIED"), QStringLiteral("The settings have been copied to the clipboard."));
    // The confirmation depends on the message object; the text is on the clipboard by then,
    // whether or not it can be shown.
    if (QObject* message = TWPublicObject(QStringLiteral("oMessage")); message && xb::hasMethod(message, u"Message"))
        xb::callMethod(message, u"Message", {Value(done)});
}

void TWQAbout::ReleaseMembers()
{
    // Read before the base class releases its members, while the list is still there. LoadList
    // takes this value as the first column's width the next time.
    if (oList && oList->header()->count() > 0)
        setRegistryKeyValue(QStringLiteral("Column"), QString::number(oList->header()->sectionSize(0)));
    TWModalDialog::ReleaseMembers();
}

bool TWQAbout::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    // Escape closes the box as OK does and is reported as handled; other keys go to the base
    // class.
    if (tnKeyCode == twkey::Escape) {
        Release();
        return true;
    }
    return TWModalDialog::KeyPress(tnKeyCode, tnShiftAltCtrl);
}
