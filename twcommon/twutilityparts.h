#pragma once
// Helpers TWUtility's source files share (twutility.cpp, twutilitytables.cpp,
// twutilitynames.cpp, twutilityfiles.cpp).

#include "platform/runtime/value.h"
#include "platform/table/session.h"

#include <QString>

class TWCustom;
class TWUtility;

namespace twutility {

QString textOr(const xb::Value& v, const QString& fallback = QString());
bool isNonEmptyText(const xb::Value& v);

// Works in the data session that an argument names (error 11 for one that
// does not exist), and returns to the previous one, also when the work fails.
class SessionSwitch {
public:
    explicit SessionSwitch(const xb::Value& session) : m_scope(checked(session)) {}

private:
    static int checked(const xb::Value& session)
    {
        if (!session.isNumeric())
            return 0;
        return xb::dataSession(int(session.toInt())).id();
    }
    xb::SessionScope m_scope;
};

// Word delimiters of FieldsInExpr and WordStrTran, and the characters that
// make a name need delimiters or a replacement.
extern const QString kExprDelimiters;
extern const QString kWordDelimiters;
extern const QString kNameCharacters;
bool isNameChar(QChar c);
// The work area of an alias argument: the selected one for no alias; null
// (after error 13 through the object's error chain) for one not in use.
xb::WorkArea* areaOf(TWCustom* self, const QString& method, const xb::Value& alias, bool* raised = nullptr);
QString validName(QString name);
// A name as the first thing before a "." that the expression language
// reaches as an object (oApp, oUtility, a variable holding one).
bool namesObject(const QString& prefix);
QString replaceAliases(TWUtility* self, const QString& expression, const QString* alias);

} // namespace twutility
