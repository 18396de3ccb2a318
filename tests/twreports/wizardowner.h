#pragma once
// The reports window as the owner of a wizard under test: set up over the
// sample program's report engine, and released after the wizard (the
// engine stays the fixture's).

#include "twreports/twrengine.h"
#include "twreports/twrwizard.h"

#include <QCoreApplication>
#include <QPointer>

namespace twtest {

inline TWRWizard* makeWizardOwner(TWReportEngine* engine)
{
    TWRWizard* owner = TWCreateForm<TWRWizard>();
    if (!owner)
        return nullptr;
    owner->m_oReportEngine = xb::Value(engine);
    owner->m_cReportsTable = engine->m_cReportsTable;
    owner->m_cWizardsTable = engine->m_cWizardsTable;
    owner->m_cUserName = QStringLiteral("MASTER");
    owner->m_cMetaDataTable = engine->m_cMetaDataTable;
    owner->m_cMetaDataFilter = engine->m_cMetaDataFilter;
    return owner;
}

inline void releaseWizardAndOwner(QWidget* wizard, TWRWizard* owner)
{
    if (auto* form = qobject_cast<TWForm*>(wizard))
        form->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (owner) {
        owner->m_oReportEngine = xb::Value::null();
        owner->Release();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace twtest
