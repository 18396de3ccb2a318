#pragma once
// TWQueryMenu (class library TWQueryMenu): the product's main menu, File,
// Edit, Tools and Help, as configuration of the menu object model. Each bar
// class sets its caption, key, status text, picture and action and says
// when it is available (Allow) and shown (EvaluateVisible). A bar whose
// window is not in the program yet is unavailable and says so.

#include "twcommon/twmenuobjects.h"

// The reason shown on a bar whose window is not in this version.
QString TWQMissingWindowReason();

class TWQueryMenu : public TWMenu {
    Q_OBJECT
public:
    explicit TWQueryMenu(QObject* parent = nullptr) : TWMenu(parent) {}
    void DefineMenu() override;
};

class TWQueryFilePad : public TWPad {
    Q_OBJECT
public:
    explicit TWQueryFilePad(QObject* parent = nullptr);
    void AddBars() override;
};

class TWQueryToolsPad : public TWPad {
    Q_OBJECT
public:
    explicit TWQueryToolsPad(QObject* parent = nullptr);
    void AddBars() override;
};

class TWQueryHelpPad : public TWPad {
    Q_OBJECT
public:
    explicit TWQueryHelpPad(QObject* parent = nullptr);
    void Init() override;
    void AddBars() override;
};

// The product's bars: a rule for Allow and one for EvaluateVisible, and the
// reason the bar gives while it is unavailable.
class TWQueryBar : public TWBar {
    Q_OBJECT
public:
    explicit TWQueryBar(QObject* parent = nullptr) : TWBar(parent) {}
    bool Allow() override { return allowed().isEmpty(); }
    QString DisabledReason() override { return allowed(); }

protected:
    // Empty when the bar is available, else why not.
    virtual QString allowed() { return QString(); }
};

#define TWQ_BAR_CLASS(Class)                                                                                          \
    class Class : public TWQueryBar {                                                                                \
        Q_OBJECT                                                                                                     \
    public:                                                                                                          \
        explicit Class(QObject* parent = nullptr);                                                                   \
                                                                                                                     \
    protected:                                                                                                       \
        QString allowed() override;                                                                                  \
    };

TWQ_BAR_CLASS(TWQueryNewReportBar)
TWQ_BAR_CLASS(TWQueryCopyReportBar)
TWQ_BAR_CLASS(TWQueryEditReportBar)
TWQ_BAR_CLASS(TWQueryRenameReportBar)
TWQ_BAR_CLASS(TWQueryDeleteReportBar)
TWQ_BAR_CLASS(TWQueryRefreshReportsBar)
TWQ_BAR_CLASS(TWQueryImportReportsBar)
TWQ_BAR_CLASS(TWQueryExportReportBar)
TWQ_BAR_CLASS(TWQueryPreviewReportBar)
TWQ_BAR_CLASS(TWQueryPrintReportBar)
TWQ_BAR_CLASS(TWQueryPrintSetupBar)
TWQ_BAR_CLASS(TWQueryExitBar)
TWQ_BAR_CLASS(TWQueryChangePasswordBar)
TWQ_BAR_CLASS(TWQueryOptionsBar)
TWQ_BAR_CLASS(TWQueryTechSupportBar)
TWQ_BAR_CLASS(TWQueryAboutBar)

class TWQueryFileSeparatorBar : public TWSeparatorBar {
    Q_OBJECT
public:
    explicit TWQueryFileSeparatorBar(QObject* parent = nullptr) : TWSeparatorBar(parent) {}
    bool EvaluateVisible() override;
};

class TWQueryToolsSeparatorBar : public TWSeparatorBar {
    Q_OBJECT
public:
    explicit TWQueryToolsSeparatorBar(QObject* parent = nullptr) : TWSeparatorBar(parent) {}
};

class TWQueryOpenDatabaseBar : public TWQueryBar {
    Q_OBJECT
public:
    explicit TWQueryOpenDatabaseBar(QObject* parent = nullptr);
    bool EvaluateVisible() override;

protected:
    QString allowed() override;
};

class TWQueryMaintainUsersBar : public TWQueryBar {
    Q_OBJECT
public:
    explicit TWQueryMaintainUsersBar(QObject* parent = nullptr);
    bool EvaluateVisible() override;

protected:
    QString allowed() override;
};

class TWQueryManageDatabasesBar : public TWQueryBar {
    Q_OBJECT
public:
    explicit TWQueryManageDatabasesBar(QObject* parent = nullptr);
    bool EvaluateVisible() override;

protected:
    QString allowed() override;
};

class TWQueryScheduleReportBar : public TWQueryBar {
    Q_OBJECT
public:
    explicit TWQueryScheduleReportBar(QObject* parent = nullptr);
    void Init(const xb::Value& tnBarNumber, const xb::Value& tcPopupName, const xb::Value& tlSpecified) override;

protected:
    QString allowed() override;
};

// Helpers the rules share (the GoldMine edition's bars use them too).
namespace twqmenu {
// The member at a path of names below an object ("pgfWizard.TWPage1.cmdNew").
QObject* member(QObject* root, const QString& path);
// The active form's control at that path exists and is enabled.
bool activeControlEnabled(const QString& path);
// The main reports window is the active form (it alone has cmdPrint).
bool reportsWindowActive();
// A text property of an object, empty when it has none.
QString text(QObject* o, const char16_t* name);
// The reasons the rules give.
QString needsReportsWindow();
QString needsSelectedReport();
} // namespace twqmenu
