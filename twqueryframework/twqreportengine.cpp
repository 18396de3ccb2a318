/*
 * Registers the report engine and names the field collection class and library that its base will
 * use.
 */
#include "twqueryframework/twqreportengine.h"

#include "platform/runtime/object.h"

XB_REGISTER_CLASS(TWQReportEngine, "TWQFramework");

TWQReportEngine::TWQReportEngine(QObject* parent) : TWReportEngine(parent)
{
    m_cFieldCollectionClass = QStringLiteral("TWQFieldCollection");
    m_cFieldCollectionLibrary = QStringLiteral("TWQFramework");
}
