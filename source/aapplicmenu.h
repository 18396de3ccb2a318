#pragma once
// The GoldMine edition's bars of the Tools pad: the GoldMine File-menu
// entries, the GoldMine group and the refresh of the saved dictionary.

#include "twqueryframework/twquerymenu.h"

// (moc reads Q_OBJECT only where it is written out.)
class MyAddToGoldMineBar : public TWQueryBar {
    Q_OBJECT
public:
    explicit MyAddToGoldMineBar(QObject* parent = nullptr);

protected:
    QString allowed() override;
};

class MyAddReportToGoldMineBar : public TWQueryBar {
    Q_OBJECT
public:
    explicit MyAddReportToGoldMineBar(QObject* parent = nullptr);

protected:
    QString allowed() override;
};

class MyGoldMineGroupBar : public TWQueryBar {
    Q_OBJECT
public:
    explicit MyGoldMineGroupBar(QObject* parent = nullptr);

protected:
    QString allowed() override;
};

class MyRefreshMetaDataBar : public TWQueryBar {
    Q_OBJECT
public:
    explicit MyRefreshMetaDataBar(QObject* parent = nullptr);

protected:
    QString allowed() override;
};
