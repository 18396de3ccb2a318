#pragma once
// The data-source manager: the table DSN of the common-files folder keeps,
// for each of the computer's ODBC data sources, whether the product may use
// it and the database user name and password to connect with (the password
// enciphered with the data-source password key). TWQDBManager is the
// container that lists, edits and tests the rows; TWQDBManagerForm (form
// file "DBManager", "Manage Databases") is the modal dialog that hosts it.
//
// A data source ticked as available is stored as available only once its
// connection was tested successfully since the dialog opened (or it was
// stored as available before). A data source that the ODBC settings no
// longer list is dropped at the next refresh, with its user name and
// password.

#include "twcommon/twcontainers.h"
#include "twcommon/twform.h"

#include "platform/runtime/array.h"
#include "platform/runtime/object.h"

class QListWidget;
class TWCheckBox;
class TWCommandButton;
class TWCancelButton;
class TWHelpButton;
class TWLabel;
class TWPassword;
class TWTextBox;
class TWQConnectionMgr;

namespace xb {
class WorkArea;
}

class TWQDBManager : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(QString cTableToTest MEMBER m_cTableToTest)
    Q_PROPERTY(xb::ArrayPtr aDrivers MEMBER m_aDrivers)
    Q_PROPERTY(xb::Value oConnection MEMBER m_oConnection)

public:
    explicit TWQDBManager(QWidget* parent = nullptr);
    ~TWQDBManager() override;

    // Rebuilds DSN from the ODBC settings (a read-only table is only
    // listed) and requeries the list.
    Q_INVOKABLE virtual bool GetDataSources();
    // Stores the availability of the current row; true when at least one
    // row may be used (or the ticked current row was confirmed).
    Q_INVOKABLE virtual bool Validate();
    Q_INVOKABLE virtual bool TestConnection();
    // "select * from <table> where 0=1" on the connection: true when it ran.
    Q_INVOKABLE virtual bool TestTable(const xb::Value& tcTable, const xb::Value& tnHandle);
    // Starts the ODBC administrator, or says that there is none.
    Q_INVOKABLE virtual void StartAdministrator();
    Q_INVOKABLE virtual void RefreshControls();

    // A row of the list: name, availability as the box shows it, confirmed
    // (stored as available, or tested since the dialog opened).
    struct Row {
        QString name;
        bool available = false;
        bool confirmed = false;
    };
    const QList<Row>& rows() const { return m_rows; }
    int currentRow() const;
    // The table's own data session and file.
    int dataSession() const { return m_session; }
    QString tableFile() const { return m_tableFile; }

    QString m_cTableToTest;
    xb::ArrayPtr m_aDrivers;
    xb::Value m_oConnection = xb::Value::null();

    QListWidget* lstDataSources;
    TWCheckBox* chkAvailable;
    TWLabel* lblUsername;
    TWTextBox* txtUsername;
    TWLabel* lblPassword;
    TWPassword* txtPassword;
    TWCommandButton* cmdNew;
    TWCommandButton* cmdRefresh;
    TWCommandButton* cmdTest;
    TWLabel* lblHelpUser;

protected:
    void initHook() override;
    void destroyHook() override;

private:
    bool openTable();
    xb::WorkArea* area() const;
    bool readOnly() const;
    void requery();
    void positionOn(int row);
    void availabilityClicked(bool on);
    void userNameLeft();
    void passwordLeft();
    QString storedPassword() const;
    TWQConnectionMgr* connection() const;
    bool hostedByForm() const;

    QList<Row> m_rows;
    QString m_error;
    int m_session = 0;
    QString m_tableFile;
    xb::ObjectRef m_ownConnection;
};

class TWQDBManagerForm : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cDBManagerClass MEMBER m_cDBManagerClass)
    Q_PROPERTY(QString cDBManagerLibrary MEMBER m_cDBManagerLibrary)
    Q_PROPERTY(xb::Value oDBManager READ oDBManager)

public:
    explicit TWQDBManagerForm(QWidget* parent = nullptr);

    bool Init() override;
    void ReleaseMembers() override;

    xb::Value oDBManager() const { return m_manager ? xb::Value(static_cast<QObject*>(m_manager)) : xb::Value::null(); }
    TWQDBManager* manager() const { return m_manager; }

    QString m_cDBManagerClass = QStringLiteral("TWQDBManager");
    QString m_cDBManagerLibrary = QStringLiteral("TWQFramework");
    TWHelpButton* cmdHelp;
    TWCancelButton* cmdClose;

private:
    TWQDBManager* m_manager = nullptr;
    xb::ObjectRef m_managerRef;
};

// The caption of the Manage dialog for the word the connection manager
// uses for a data source: "Manage " + the word with an initial capital + "s".
QString TWQDBManagerCaption(const QString& description);
