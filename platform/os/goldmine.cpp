/*
 * Hands out the GoldMine conversation and API objects, each from a replaceable process-wide slot.
 * With no factory set, each caller gets a new link that loads its answers from the registry in
 * open() and serves requests from that copy until close(). The API is one shared object instead,
 * with a stand-by that declines everything.
 */
#include "platform/os/goldmine.h"

#include "platform/os/registry.h"

namespace xb {

namespace {

// Answers the folder and user items from settings; no other request.
class SettingsLink : public GoldMineLink {
public:
    bool open() override
    {
        m_values.clear();
        for (const char* name : {"SysDir", "UserName", "GoldDir", "CommonDir"}) {
            const QString v = reg::readString(reg::HKEY_CURRENT_USER, goldMineLinkSettingsKey(), QString::fromLatin1(name));
            // Stored in upper case, as "&USERNAME", so request() finds "&UserName" however it is
            // written. An empty value is left out and later answers as a failed request.
            if (!v.isEmpty())
                m_values.insert(u'&' + QString::fromLatin1(name).toUpper(), v);
        }
        return !m_values.isEmpty();
    }
    std::optional<QString> request(const QString& item) override
    {
        const auto it = m_values.constFind(item.toUpper());
        if (it == m_values.constEnd())
            return std::nullopt;
        return *it;
    }
    void close() override { m_values.clear(); }

private:
    QMap<QString, QString> m_values;
};

// Refuses every call and leaves the output values of execute() untouched.
class NoApi : public GoldMineApi {
public:
    bool available() const override { return false; }
    void setSqlUserPass(const QString&, const QString&) override {}
    bool loadBde(const QString&, const QString&, const QString&, const QString&, const QString&) override { return false; }
    bool execute(const QString&, const GoldMineValues&, GoldMineValues*) override { return false; }
    void unloadBde() override {}
};

GoldMineLinkFactory& linkFactory()
{
    static GoldMineLinkFactory f;
    return f;
}

std::shared_ptr<GoldMineApi>& api()
{
    static std::shared_ptr<GoldMineApi> a;
    return a;
}

} // namespace

QString goldMineLinkSettingsKey()
{
    return QStringLiteral("Software\\Tarnwell Systems Group Inc.\\GoldMine Link");
}

void setGoldMineLinkFactory(GoldMineLinkFactory factory) { linkFactory() = std::move(factory); }

std::unique_ptr<GoldMineLink> makeGoldMineLink()
{
    if (linkFactory())
        return linkFactory()();
    return std::make_unique<SettingsLink>();
}

void setGoldMineApi(std::shared_ptr<GoldMineApi> a) { api() = std::move(a); }

std::shared_ptr<GoldMineApi> goldMineApi()
{
    // Filled on first use and again after a null was set, so callers do not get a null pointer.
    if (!api())
        api() = std::make_shared<NoApi>();
    return api();
}

} // namespace xb
