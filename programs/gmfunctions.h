#pragma once
// The functions that GoldMine dictionary expressions call: value lists for
// the filter dialogs (each leaves its list cursor selected), conversions of
// stored codes into the texts a report shows, and the readable parts of
// GoldMine's raw mail messages. All are registered with the expression
// language, so they run in dictionary expressions and inside local SQL.

#include "platform/runtime/value.h"

#include <QString>

// Value lists.
bool GetContSupp(const QString& tcField, const QString& tcFilter);
bool GetDetailsValue(const QString& tcField, const QString& tcCode);
bool GetContSuppDate(const QString& tcType, const QString& tcFilter);
bool GetOPMgrField(const QString& tcField, const QString& tcAlias, const QString& tcFilter, const QString& tcExpr);
bool EnumCursor(const QString& tcField);
bool GetUserGroupsCursor();

// Output conversions.
QString EnumValue(const QString& tcAlias, const QString& tcField, int tnLen, const QString& tcExpression);
xb::Value GetLookup(const QString& tcField, const QString& tcFieldValue);
xb::Value GetHistLookup(const QString& tcType, const QString& tcField);
QString GetAlerts(const QString& tcNotes, bool tlCreator);
xb::Value GetReferral(const QString& tcAccount, const QString& tcField);
QString GetContact(const QString& tcRef);
QString StripHTMLCodes(const xb::Value& tcText);
QString GetUserGroups(const xb::Value& tcUser);
QString GetQWProductFolder(const QString& tcVendor, const QString& tcVendorPartNo, const QString& tcManufacturerPartNo);
QString GetFieldCaption(const QString& tcField);
QString HandleCalNotes(const QString& tcNotes, const QString& tcRecType);
QString GetCategory(const QString& tcNotes, const QString& tcRecType);

// Mailbox messages.
QString GetMessageBody(const QString& tcBody);
QString GetMessageFolder(const QString& tcFolder);
QString GetMessageAddress(const QString& tcString);

// The dictionary field of that name (oFieldsCollection of the data engine
// oData of oApp), null when there is none. The value holds the item: keep it
// while the item is used.
xb::Value TWDictionaryField(const QString& name);
// An SQL text literal: apostrophes doubled.
QString TWSqlText(const QString& text);
// A plain name (letters, digits, underscore; not beginning with a digit).
bool TWIsPlainName(const QString& name);
