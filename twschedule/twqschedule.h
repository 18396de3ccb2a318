#pragma once
// The report scheduler (class library TWQSchedule): the four-step wizard
// that registers a saved report as a scheduled task of this machine (name,
// frequency and start time; the days; the output; the account), its daily,
// weekly and monthly panels and their day and month boxes. The tasks are
// those of xb::sched::Agent; the task's command line is the program's
// unattended report run.

#include "platform/schedule/schedagent.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twwizard.h"

#include <memory>

class TWQScheduleWizard;

// A check box for one bit of a wizard's bit set (days of the week, months).
class TWQScheduleBitBox : public TWWizardCheckBox {
    Q_OBJECT
public:
    TWQScheduleBitBox(QWidget* parent, const QString& name, int bit);
    void InteractiveChange() override;
    Q_INVOKABLE void Refresh();

protected:
    virtual int* bits(TWQScheduleWizard* w) const = 0;
    int bit() const { return m_bit; }

private:
    int m_bit;
};

// A weekday box of the weekly panel: its bit nDay of nDaysOfWeek.
class TWQScheduleDay : public TWQScheduleBitBox {
    Q_OBJECT
    Q_PROPERTY(QString cDay MEMBER m_cDay)
    Q_PROPERTY(int nDay MEMBER m_nDay)
public:
    TWQScheduleDay(QWidget* parent, const QString& day, int bit) : TWQScheduleBitBox(parent, day, bit), m_cDay(day), m_nDay(bit) {}
    QString m_cDay;
    int m_nDay = 0;

protected:
    int* bits(TWQScheduleWizard* w) const override;
};

// A month box of the monthly panel: its bit nMonth of nMonths.
class TWQScheduleMonth : public TWQScheduleBitBox {
    Q_OBJECT
    Q_PROPERTY(QString cMonth MEMBER m_cMonth)
    Q_PROPERTY(int nMonth MEMBER m_nMonth)
public:
    TWQScheduleMonth(QWidget* parent, const QString& month, int bit)
        : TWQScheduleBitBox(parent, month, bit), m_cMonth(month), m_nMonth(bit)
    {
    }
    QString m_cMonth;
    int m_nMonth = 0;

protected:
    int* bits(TWQScheduleWizard* w) const override;
};

class TWQScheduleDaily : public TWWizardContainer {
    Q_OBJECT
public:
    explicit TWQScheduleDaily(QWidget* parent);
    Q_INVOKABLE void Refresh();
    TWWizardOptionGroup* opgDayType;
    TWWizardSpinner* spnDays;
    TWWizardLabel* lblDays;
    TWWizardLabel* lblStartDate;
    TWDatePicker* dtpBeginDate;
};

class TWQScheduleWeekly : public TWWizardContainer {
    Q_OBJECT
public:
    explicit TWQScheduleWeekly(QWidget* parent);
    Q_INVOKABLE void Refresh();
    TWWizardSpinner* spnWeeks;
    QList<TWQScheduleDay*> days; // Monday ... Saturday, Sunday
};

class TWQScheduleMonthly : public TWWizardContainer {
    Q_OBJECT
public:
    explicit TWQScheduleMonthly(QWidget* parent);
    Q_INVOKABLE void Refresh();
    TWWizardOptionGroup* opgMonthType;
    TWWizardSpinner* spnDay;
    TWWizardComboBox* cboWeek;
    TWWizardComboBox* cboDays;
    TWWizardLabel* lblDayOfMonth;
    QList<TWQScheduleMonth*> months; // January ... December
};

class TWQScheduleWizard : public TWWizardForm {
    Q_OBJECT
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(QString cScheduleName MEMBER m_cScheduleName)
    Q_PROPERTY(int nSchedule MEMBER m_nSchedule)
    Q_PROPERTY(QString cTime MEMBER m_cTime)
    Q_PROPERTY(int nAMPM MEMBER m_nAMPM)
    Q_PROPERTY(int nDayType MEMBER m_nDayType)
    Q_PROPERTY(xb::Value dBeginDate MEMBER m_dBeginDate)
    Q_PROPERTY(int nDaysInterval MEMBER m_nDaysInterval)
    Q_PROPERTY(int nWeeksInterval MEMBER m_nWeeksInterval)
    Q_PROPERTY(int nDaysOfWeek MEMBER m_nDaysOfWeek)
    Q_PROPERTY(int nMonthType MEMBER m_nMonthType)
    Q_PROPERTY(int nDay MEMBER m_nDay)
    Q_PROPERTY(int nWeek MEMBER m_nWeek)
    Q_PROPERTY(int nMonths MEMBER m_nMonths)
    Q_PROPERTY(QString cOutput MEMBER m_cOutput)
    Q_PROPERTY(QString cOutputFileName MEMBER m_cOutputFileName)
    Q_PROPERTY(QString cOutputType MEMBER m_cOutputType)
    Q_PROPERTY(bool lShowFileAfterCreation MEMBER m_lShowFileAfterCreation)
    Q_PROPERTY(QString cEmailAddress MEMBER m_cEmailAddress)
    Q_PROPERTY(QString cEmailSubject MEMBER m_cEmailSubject)
    Q_PROPERTY(QString cEmailBody MEMBER m_cEmailBody)
    Q_PROPERTY(QString cAccount MEMBER m_cAccount)
    Q_PROPERTY(bool lShowAdvanced MEMBER m_lShowAdvanced)
    // The program user the run logs in as (oUser's at creation).
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    // The data source the run opens (oConnection's at creation; empty: the
    // program's own choice).
    Q_PROPERTY(QString cDatabase MEMBER m_cDatabase)

public:
    explicit TWQScheduleWizard(QWidget* parent = nullptr);
    ~TWQScheduleWizard() override;

    bool Init() override;
    void SetupSteps() override;
    void StepSelected(int tnStep) override;
    bool Finish() override;
    Q_INVOKABLE QString GetFileName();
    // Finds the task of this schedule name (and, unless by name only, one
    // that runs this report) and reads it into the properties.
    Q_INVOKABLE bool GetTaskSettings(bool tlFindTaskByNameOnly = false);
    Q_INVOKABLE void ReleaseMembers();
    Q_INVOKABLE void EditEmail();
    // The completion rule of step n.
    Q_INVOKABLE bool StepRule(int n) const;
    // Brings every control in line with the properties.
    void refreshControls();

    // The settings of the agent: the registry values under the key's
    // "Scheduler" subkey (Backend, Crontab, Systemctl, TaskProgram, Program).
    static xb::sched::AgentSettings agentSettings(const QString& registryKey, QString* program);
    // The scheduled command line of these settings; empty, with the reason,
    // when a value cannot stand in it.
    QString commandLine(QString* why) const;
    // The first trigger of these settings, over what the task had.
    xb::sched::Trigger trigger(const xb::sched::Trigger& former) const;
    // Reads a trigger's settings into the properties.
    void readTrigger(const xb::sched::Trigger& t);
    // The 24-hour start time of cTime and nAMPM.
    static bool startTime(const QString& time, int ampm, int* hour, int* minute);
    // The task the wizard edits (empty id: a new one).
    const xb::sched::Task& editedTask() const { return m_task; }
    xb::sched::Agent* agent() const { return m_agent.get(); }

    QString m_cReportName;
    QString m_cScheduleName;
    int m_nSchedule = 1;
    QString m_cTime = QStringLiteral("03:00");
    int m_nAMPM = 1;
    int m_nDayType = 1;
    xb::Value m_dBeginDate;
    int m_nDaysInterval = 1;
    int m_nWeeksInterval = 1;
    int m_nDaysOfWeek = 0;
    int m_nMonthType = 1;
    int m_nDay = 1;
    int m_nWeek = 1;
    int m_nMonths = 4095;
    QString m_cOutput = QStringLiteral("PRINTER");
    QString m_cOutputFileName;
    QString m_cOutputType;
    bool m_lShowFileAfterCreation = false;
    QString m_cEmailAddress, m_cEmailSubject, m_cEmailBody;
    QString m_cAccount;
    bool m_lShowAdvanced = false;
    QString m_cUserName;
    QString m_cDatabase;

    TWWizardLabel* lblReportName;
    TWWizardTextBox* txtScheduleName;
    TWWizardOptionGroup* opgSchedule;
    TWWizardTextBox* txtTime;
    TWWizardOptionGroup* opgAMPM;
    TWQScheduleDaily* oDaily;
    TWQScheduleWeekly* oWeekly;
    TWQScheduleMonthly* oMonthly;
    TWWizardOptionGroup* opgOutput;
    TWWizardTextBox* txtFileName;
    TWWizardCommandButton* cmdFile;
    TWWizardCommandButton* cmdEmail;
    TWWizardLabel* lblEmail;
    TWWizardTextBox* txtAccount;
    TWWizardCheckBox* chkShowAdvanced;

private:
    void showPanels();
    void showProperties(const xb::sched::Task& task);
    QString registryKey() const;

    std::unique_ptr<xb::sched::Agent> m_agent;
    xb::sched::Task m_task;
    bool m_haveTask = false;
    QString m_program;
};
