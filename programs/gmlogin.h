#pragma once
// Sign-on beside a running GoldMine: the contact set it has open becomes
// the data source, its user's name is offered for the login, the user
// groups are read through GoldMine's API into the cursor GROUPUSERS, and
// the add-on settings file named in the user's File menu is remembered.
// GetCurrentGMField reads a field of GoldMine's current record.

#include "platform/runtime/value.h"

#include <QString>

void GetGMLogin();
xb::Value GetCurrentGMField(const QString& tcField);

// Dotted version numbers compared part by part as numbers ("10.0" is newer
// than "5.70.20222"); <0, 0 or >0.
int TWCompareVersions(const QString& a, const QString& b);
