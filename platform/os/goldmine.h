#pragma once
// The two ways a running GoldMine is reached: its DDE conversation (service
// "GoldMine", topic "Data"; requests only, a text answer or none) and its
// API library (database layer, business functions over name-value
// containers). Neither exists on this system: the defaults answer that
// GoldMine is not running and that the API is not available. A link that
// answers GoldMine's folder and user items from settings lets the program
// work with a GoldMine folder mounted here; tests install their own.

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace xb {

class GoldMineLink {
public:
    virtual ~GoldMineLink() = default;
    // False when no GoldMine answers (the caller does without).
    virtual bool open() = 0;
    // The answer to a request ("&UserName", "[Expr(\"CONTACT1->COMPANY\")]");
    // none when the request failed.
    virtual std::optional<QString> request(const QString& item) = 0;
    virtual void close() = 0;
};

// Name-value container of the API's business functions.
using GoldMineValues = QMap<QString, QString>;

class GoldMineApi {
public:
    virtual ~GoldMineApi() = default;
    virtual bool available() const = 0; // the library is there
    virtual void setSqlUserPass(const QString& user, const QString& password) = 0;
    virtual bool loadBde(const QString& sysDir, const QString& goldDir, const QString& contactDir,
                         const QString& user, const QString& password) = 0;
    // Runs a business function with its input values; true when it ran and
    // filled the output values.
    virtual bool execute(const QString& function, const GoldMineValues& input, GoldMineValues* output) = 0;
    virtual void unloadBde() = 0;
};

// A new link for one conversation, and the API. Replaceable (tests, a
// mounted GoldMine); the defaults are described above.
using GoldMineLinkFactory = std::function<std::unique_ptr<GoldMineLink>()>;
void setGoldMineLinkFactory(GoldMineLinkFactory factory); // empty: the default again
std::unique_ptr<GoldMineLink> makeGoldMineLink();
void setGoldMineApi(std::shared_ptr<GoldMineApi> api); // null: the default again
std::shared_ptr<GoldMineApi> goldMineApi();

// The registry key (current user) whose values SysDir, UserName, GoldDir
// and CommonDir the default link answers as "&SysDir" and the others; a
// key without values means no GoldMine.
QString goldMineLinkSettingsKey();

} // namespace xb
