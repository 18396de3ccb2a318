#include "twqueryframework/twqrepwizard.h"

#include "platform/runtime/object.h"

XB_REGISTER_CLASS(TWQRepWizard, "TWQFramework");

TWQRepWizard::TWQRepWizard(QObject* parent) : TWRWizard(parent)
{
    // The edition's engine when its library is there; the framework's
    // otherwise (TWRWizard falls back to it).
    m_cReportEngineClass = QStringLiteral("GoldMineReportEngine");
    m_cReportEngineLibrary = QStringLiteral("GoldMine");
    m_cQueryClass = QStringLiteral("TWQQueryEngine");
    m_cQueryClassLibrary = QStringLiteral("TWQFramework");
}
