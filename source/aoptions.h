#pragma once
// The GoldMine edition's Options dialog (form file "Options", frmOptions):
// the framework's dialog with GoldMine's program folder, the DuzuvovOdiz
// settings file, the QuoteWerks data file and whether the customised data
// dictionary stays on disk. A changed GoldMine folder reconnects at once,
// and falls back to the previous folder and database when that fails.

#include "twqueryframework/twqoptions.h"

class TWDirectory;
class TWFile;

class MyOptionsForm : public TWQOptionsForm {
    Q_OBJECT
    Q_PROPERTY(QString cGoldMineDir MEMBER m_cGoldMineDir)
    Q_PROPERTY(QString cDuzuvovOdizFile MEMBER m_cDuzuvovOdizFile)
    Q_PROPERTY(QString cQuoteWerksFile MEMBER m_cQuoteWerksFile)
    Q_PROPERTY(bool lPersist MEMBER m_lPersist)

public:
    explicit MyOptionsForm(QWidget* parent = nullptr);
    void GetSettings() override;
    void SaveSettings() override;

    // QuoteWerks' data file beside the program its open command names;
    // empty when QuoteWerks is not registered.
    static QString quoteWerksDefaultFile();

    QString m_cGoldMineDir;
    QString m_cDuzuvovOdizFile;
    QString m_cQuoteWerksFile;
    bool m_lPersist = false;

    TWDirectory* oDirectory;
    TWFile* oDuzuvovOdiz;
    TWFile* oQuoteWerks;
    TWCheckBox* chkPersist;

protected:
    void showSettings() override;
    void takeControls() override;

private:
    // The folder change of SaveSettings: false when even the previous folder
    // could not be connected again (the program then ends).
    bool changeGoldMineFolder();
};
