/*
 * Shows the connection object's data sources in a list and connects the one picked. Init fills the
 * list and marks the current source, choose() turns each change of selection into m_cDataSource
 * and the state of the Open button, and SelectDataSource connects that value. The list rows and
 * m_values must keep the same order, because a row number is the only link between a description
 * and its value.
 */
#include "twqueryframework/twqopendata.h"

#include "libs/twloginform.h"
#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twformfile.h"
#include "twcommon/twlists.h"
#include "twcommon/twmessage.h"

#include "platform/runtime/array.h"

#include <QBoxLayout>
#include <QListWidget>

using xb::Value;

TW_REGISTER_FORM(TWQOpenDataForm, "TWQFramework");
TW_REGISTER_FORM_FILE(OPENDATA, TWQOpenDataForm, "TWQFramework");

TWQOpenDataForm::TWQOpenDataForm(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("frmOpenData"));
    setWindowTitle(QStringLiteral("Open Data Source"));
    lstDataSources = new QListWidget(this);
    lstDataSources->setObjectName(QStringLiteral("lstDataSources"));
    cmdOpen = new TWCommandButton(this);
    cmdOpen->setObjectName(QStringLiteral("cmdOpen"));
    cmdOpen->setText(TWCaptionForDisplay(QStringLiteral("\\<Open")));
    TWSetAccessibleName(cmdOpen, QStringLiteral("Open"));
    cmdOpen->setDefault(true);
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOpen->m_nTabIndex = 2;
    cmdCancel->m_nTabIndex = 3;
    connect(lstDataSources, &QListWidget::itemSelectionChanged, this, [this] { choose(); });
    // A double click and the Open button both end in SelectDataSource, each run as an event of its
    // own control.
    connect(lstDataSources, &QListWidget::itemDoubleClicked, this,
            [this] { TWRunEvent(lstDataSources, QStringLiteral("DblClick"), [this] { SelectDataSource(); }); });
    connect(cmdOpen, &QPushButton::clicked, this,
            [this] { TWRunEvent(cmdOpen, QStringLiteral("Click"), [this] { SelectDataSource(); }); });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOpen);
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    auto* main = new QHBoxLayout(this);
    main->addWidget(lstDataSources, 1);
    main->addLayout(buttons);
}

bool TWQOpenDataForm::Init()
{
    // QList::value gives a default Value for an index past the end, so a missing argument is
    // treated like one that is not text.
    const QList<Value>& args = creationArguments();
    m_cDataSource = args.value(0).isText() ? args.value(0).toString() : QString();
    const QString word = args.value(1).isText() && !args.value(1).toString().trimmed().isEmpty()
                             ? args.value(1).toString().trimmed()
                             : QStringLiteral("Data Source");
    setWindowTitle(QStringLiteral("Open ") + word);
    TWSetAccessibleName(lstDataSources, word);
    lstDataSources->clear();
    m_values.clear();
    QObject* connection = TWPublicObject(QStringLiteral("oConnection"));
    const xb::ArrayPtr a = connection && xb::hasProperty(connection, u"aDataSources")
                               ? xb::getProperty(connection, u"aDataSources").toArray()
                               : xb::ArrayPtr();
    if (a && a->isTwoDimensional() && a->cols() >= 2)
        for (int r = 1; r <= a->rows(); ++r) {
            // Rows without a value cannot be connected and are left out. The check comes before
            // both appends, so the list and m_values stay the same length.
            if (a->get(r, 2).toString().trimmed().isEmpty())
                continue;
            lstDataSources->addItem(a->get(r, 1).toString());
            m_values << a->get(r, 2).toString();
        }
    // The copy is needed because a change of selection runs choose(), which overwrites
    // m_cDataSource while the loop is still comparing against it.
    const QString wanted = m_cDataSource;
    lstDataSources->clearSelection();
    for (int i = 0; i < m_values.size(); ++i)
        if (!wanted.isEmpty() && m_values[i].compare(wanted, Qt::CaseInsensitive) == 0)
            lstDataSources->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
    // With no match there may have been no selection change to run this. Called here, it empties
    // m_cDataSource and disables Open until a row is picked.
    choose();
    // Set before the resize so that the size hint takes the longest description into account, with
    // 40 pixels to spare.
    lstDataSources->setMinimumWidth(lstDataSources->sizeHintForColumn(0) + 40);
    resize(sizeHint());
    return TWModalDialog::Init();
}

void TWQOpenDataForm::showEvent(QShowEvent* e)
{
    QWidget::setTabOrder(lstDataSources, cmdOpen);
    TWModalDialog::showEvent(e);
    lstDataSources->setFocus();
}

void TWQOpenDataForm::choose()
{
    // A row chosen, not merely the place the keyboard focus starts at.
    const QList<QListWidgetItem*> chosen = lstDataSources->selectedItems();
    // No selection gives row -1, hence empty text and a disabled Open button.
    const int row = chosen.isEmpty() ? -1 : lstDataSources->row(chosen.first());
    m_cDataSource = row >= 0 && row < m_values.size() ? m_values[row] : QString();
    cmdOpen->setEnabled(!m_cDataSource.isEmpty());
}

bool TWQOpenDataForm::SelectDataSource()
{
    // A double click does not pass through the Open button, so its disabled state is no protection
    // here.
    if (m_cDataSource.isEmpty())
        return false;
    QObject* connection = TWPublicObject(QStringLiteral("oConnection"));
    // A missing connection object counts as a failure; it has no error text, so the method returns
    // false without a message.
    const bool ok = connection
                    && xb::callMethod(connection, u"SelectDataSource", {Value(m_cDataSource), Value(true)}).toBool();
    if (ok) {
        // Hidden, not released: the caller reads cDataSource, then releases it.
        Hide();
        return true;
    }
    // A failed connection has been reported by the manager already.
    const QString why = connection && xb::hasProperty(connection, u"cErrorMessage")
                            ? xb::getProperty(connection, u"cErrorMessage").toString()
                            : QString();
    // Nothing hides the dialog on this path, so the user can choose another source after the
    // message.
    if (!why.isEmpty())
        TWShowErrorMessage(why);
    return false;
}
